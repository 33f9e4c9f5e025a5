// The web view's place on the board: it opens the shared files as every node does, so that a
// ring made for another ring size is refused rather than read by the wrong size, and a number
// another web view holds is refused naming what holds it.  The link and the web view, each on
// a node of the board, name each other when one is refused the other's node.
#include "web/web_node.h"

#include <gtest/gtest.h>

#include <string>

#include "files/board.h"
#include "files/node_table.h"
#include "ground/errors.h"
#include "link/link_node.h"
#include "support/installation.h"

namespace mx {
namespace {

using test::Installation;
using test::TestBoard;

TEST(WebNode, RefusesARingOfAnotherSizeAndANumberInUse) {
    Installation inst(Installation::Options{.maxMsg = 10});
    {
        TestBoard first(inst);
        OpenWebFiles(first.board);
        ASSERT_EQ("", EnterWebNode(first.board, 4));
        EXPECT_EQ(0, ReadNode(first.board, 4).Active);  // in nobody's list of callers
        TestBoard second(inst, first.clock());
        OpenWebFiles(second.board);
        EXPECT_EQ("node 4 is in use (a web view); name a free one with --node",
                  EnterWebNode(second.board, 4));
        EXPECT_NE(std::string::npos, EnterWebNode(second.board, 9).find("not a node"));
        LeaveWebNode(first.board);
        EXPECT_EQ(std::string::npos, ReadNode(first.board, 4).Spare.find("MXWEB"));  // cleared
    }
    TestBoard other(inst);
    other.board.Cfg.MaxMsg = 4094;
    try {
        OpenWebFiles(other.board);
        FAIL() << "a ring of 10 records must be refused to a web view configured for 4094";
    } catch (const RunError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("holds 10 records")) << e.what();
    }
}

TEST(WebNode, TheLinkAndTheWebViewNameEachOtherOnTheNodeTheyShare) {
    Installation inst;
    TestBoard web(inst);
    OpenWebFiles(web.board);
    ASSERT_EQ("", EnterWebNode(web.board, 4));
    TestBoard link(inst, web.clock());
    OpenLinkFiles(link.board);
    EXPECT_NE(std::string::npos,
              EnterLinkNode(link.board, 4, "#mx").find("node 4 is in use (a web view)"));
    ASSERT_EQ("", EnterLinkNode(link.board, 3, "#mx"));
    TestBoard second(inst, web.clock());
    OpenWebFiles(second.board);
    EXPECT_NE(std::string::npos, EnterWebNode(second.board, 3).find("node 3 is in use (#mx)"));
    LeaveLinkNode(link.board, "#mx");
    LeaveWebNode(web.board);
}

}  // namespace
}  // namespace mx
