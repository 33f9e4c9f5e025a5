#include "features/handle_colours.h"

#include "files/node_table.h"
#include "files/text_table.h"
#include "ground/session.h"

namespace mx {

std::string GenderColorCode(Session& s, char gender) {
    if (s.Cfg.GenderColor == 0) return GetText(s, 39);
    return GetText(s, gender == 'F' ? 38 : 37);
}

std::string ColoredHandle(Session& s, int n) {
    if (!ValidNode(s, n)) return {};
    return GenderColorCode(s, NodeGender(s, n)) + NodeHandle(s, n);
}

}  // namespace mx
