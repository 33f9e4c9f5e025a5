// The sysop's orders from the web view on a board of stepped nodes: each is the message a
// sysop's node sends, each node acts on it as on a sysop's, and each is logged with who gave
// it from where.  Orders that cannot be carried out are refused before anything is sent.
#include "web/sysop_orders.h"

#include <gtest/gtest.h>

#include "files/board.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "support/chat_node.h"
#include "util/strings.h"
#include "web/web_node.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;

Installation::Options fourNodes() {
    Installation::Options o;
    o.maxNodes = 4;
    return o;
}

OrderRequest order(SysopOrder o, int node = 0, std::string text = "") {
    return {o, node, std::move(text), "sam", "192.0.2.7"};
}

TEST(SysopOrders, EachNodeActsOnTheWebViewsOrdersAsOnASysopsNode) {
    Installation inst(fourNodes());
    ChatNode ann(inst, 1, "Ann Smith", "Ann", 'F');
    ChatNode bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock());
    ChatNode cat(inst, 3, "Cat Brown", "Cat", 'F', ann.clock());
    for (ChatNode* n : {&ann, &bob, &cat}) n->enter();
    test::TestBoard web(inst, ann.clock());
    OpenWebFiles(web.board);
    ASSERT_EQ("", EnterWebNode(web.board, 4));
    OpenLog(web.board);
    RingReader answers(web.board);
    answers.SkipToHead();

    // A hailed node answers the web view's node.
    CarryOutOrder(web.board, order(SysopOrder::Hail, 1));
    test::Settle({&ann, &bob, &cat});
    bool awake = false;
    while (answers.MessagePending() > 0)
        if (auto m = answers.ReadNextMessage()) {
            const auto c = ParseControl(Trim(m->Text));
            awake = awake ||
                    (c && c->type == Control::Awake && m->SenderNode == 1 && m->TargetNode == 4);
        }
    EXPECT_TRUE(awake);

    // Zap and drop end those visits only; an evacuation ends the rest.
    CarryOutOrder(web.board, order(SysopOrder::Zap, 2));
    EXPECT_LT(bob.passUntilLeft(200), 200);
    CarryOutOrder(web.board, order(SysopOrder::Drop, 3));
    EXPECT_LT(cat.passUntilLeft(200), 200);
    EXPECT_TRUE(ann.pass());
    CarryOutOrder(web.board, order(SysopOrder::Evac));
    EXPECT_LT(ann.passUntilLeft(200), 200);

    const std::string log = inst.read("DATA/MURMLOG!.4");
    for (const char* line :
         {"Sysop command: /HAIL 1 (sam in the web view, from 192.0.2.7)", "Sysop command: /ZAP 2",
          "Sysop command: /DROP 3", "Sysop command: /EVAC (sam"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << " in:\n" << log;
    LeaveWebNode(web.board);
}

TEST(SysopOrders, OrdersThatCannotBeCarriedOutAreRefused) {
    Installation inst(fourNodes());
    test::TestBoard web(inst);
    OpenWebFiles(web.board);
    ASSERT_EQ("", EnterWebNode(web.board, 4));
    struct Case {
        OrderRequest request;
        std::string refusal;  // a part of it; empty: carried out
    };
    const std::vector<Case> cases = {
        {order(SysopOrder::Hail, 0), "not a node"},
        {order(SysopOrder::Zap, 5), "not a node"},
        {order(SysopOrder::Drop, -1), "not a node"},
        {order(SysopOrder::Zap, 4), "web view's own"},
        {order(SysopOrder::Broadcast, 0, "   "), "needs a text"},
        {order(SysopOrder::Broadcast, 0, std::string(LongestBroadcast() + 1, 'x')), "at most"},
        {order(SysopOrder::Broadcast, 0, std::string(LongestBroadcast(), 'x')), ""},
        {order(SysopOrder::Evac), ""},
    };
    for (const Case& c : cases) {
        const std::string why = CheckOrder(web.board, c.request);
        if (c.refusal.empty())
            EXPECT_EQ("", why);
        else
            EXPECT_NE(std::string::npos, why.find(c.refusal)) << why;
    }
    EXPECT_FALSE(OrderNamed("format"));
    EXPECT_EQ(SysopOrder::Evac, OrderNamed("evac"));
    LeaveWebNode(web.board);
}

}  // namespace
}  // namespace mx
