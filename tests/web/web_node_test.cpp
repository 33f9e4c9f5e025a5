// The web view and the chat-network link each hold a node of the board: the one that comes
// second is refused the other's node with a line that says what holds it.
#include "web/web_node.h"

#include <gtest/gtest.h>

#include "link/link_node.h"
#include "support/chat_node.h"

namespace mx {
namespace {

TEST(WebNode, TheLinkAndTheWebViewNameEachOtherOnTheNodeTheyShare) {
    test::Installation inst;
    test::TestBoard web(inst);
    OpenWebFiles(web.board);
    ASSERT_EQ("", EnterWebNode(web.board, 4));
    test::TestBoard link(inst, web.clock());
    OpenLinkFiles(link.board);
    EXPECT_NE(std::string::npos,
              EnterLinkNode(link.board, 4, "#mx").find("node 4 is in use (a web view)"));
    ASSERT_EQ("", EnterLinkNode(link.board, 3, "#mx"));
    test::TestBoard second(inst, web.clock());
    OpenWebFiles(second.board);
    EXPECT_NE(std::string::npos, EnterWebNode(second.board, 3).find("node 3 is in use (#mx)"));
    LeaveLinkNode(link.board, "#mx");
    LeaveWebNode(web.board);
}

}  // namespace
}  // namespace mx
