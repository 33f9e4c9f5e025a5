/*
 * Builds a node's handle for display: ColoredHandle checks the number, reads gender and handle
 * from the node table and puts the colour text chosen by GenderColorCode in front.
 */
#include "features/handle_colours.h"

#include "files/node_table.h"
#include "files/text_table.h"
#include "visit/session.h"

namespace mx {

std::string GenderColorCode(Session& s, char gender) {
    if (s.board.Cfg.GenderColor == 0)
        return GetText(s.board, Text::ActionColor);  // no gender colours
    return GetText(s.board, gender == 'F' ? Text::FemaleNameColor : Text::MaleNameColor);
}

std::string ColoredHandle(Session& s, int n) {
    if (!ValidNode(s.board, n)) return {};
    return GenderColorCode(s, NodeGender(s.board, n)) + NodeHandle(s.board, n);
}

}  // namespace mx
