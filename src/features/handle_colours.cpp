#include "features/handle_colours.h"

#include "files/node_table.h"
#include "files/text_table.h"
#include "ground/session.h"

namespace mx {

std::string GenderColorCode(Session& s, char gender) {
    if (s.Cfg.GenderColor == 0) return GetText(s, Text::ActionColor);  // no gender colours
    return GetText(s, gender == 'F' ? Text::FemaleNameColor : Text::MaleNameColor);
}

std::string ColoredHandle(Session& s, int n) {
    if (!ValidNode(s, n)) return {};
    return GenderColorCode(s, NodeGender(s, n)) + NodeHandle(s, n);
}

}  // namespace mx
