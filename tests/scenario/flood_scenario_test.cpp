// Floods on one installation, the nodes' chat loops stepped pass by pass under one clock: a
// paste goes out at the sending rule's pace and arrives whole; a node the ring ran past is
// told how many messages it missed and still carries out an order or hears of a whisper that
// went by unread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/message_ring.h"
#include "support/chat_node.h"
#include "support/required_tools.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/sending_rule.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;

Installation::Options board(int16_t maxMsg) {
    Installation::Options o;
    o.maxMsg = maxMsg;
    o.generatedTexts = 290;
    o.sysops = {"ann smith"};
    return o;
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A paste of 40 lines: never more in the ring than the burst and the pace allow for the time
// gone by, every line there in order in the end, and the caller told once that lines wait.
TEST(Flood, APasteGoesOutAtThePaceAndArrivesWhole) {
    MX_REQUIRE_VTERM();
    Installation inst(board(200));
    ChatNode ann(inst, 1, "Ann Smith", "Ann", 'F');
    ChatNode bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock());
    ann.enter();
    bob.enter();
    test::Settle({&ann, &bob});
    RingReader watcher(ann.s.board);
    watcher.SkipToHead();
    std::string paste;
    for (int i = 1; i <= 40; ++i) paste += "line " + Dec(i) + "\r";
    ann.takeSent();
    ann.type(paste);
    const uint32_t start = ann.ticks();
    std::vector<std::string> got;
    for (int pass = 0; pass < 20000 && got.size() < 40; ++pass) {
        if (ann.hasWork()) ann.pass();
        if (bob.hasWork()) bob.pass();
        while (watcher.MessagePending() != 0) {
            const MessageRecord m = *watcher.ReadNextMessage();
            if (m.SenderNode == 1) got.push_back(Trim(m.Text));
        }
        const int32_t elapsed = ElapsedTicks(ann.ticks(), start);
        ASSERT_LE(static_cast<int>(got.size()),
                  SendingRule::kBurstLines + elapsed / SendingRule::kTicksPerLine)
            << "after " << elapsed << " ticks";
    }
    ASSERT_EQ(40u, got.size());
    for (int i = 1; i <= 40; ++i) EXPECT_EQ("line " + Dec(i), got[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(0, watcher.TakeMissed().count);
    EXPECT_EQ(1, countOf(ann.takeSent(), "[280]"));
    EXPECT_TRUE(bob.screen().Contains("[49]Annline 40"));
}

// Bob's node stands still while the ring goes round more than once: an order to it (DROP) or
// a whisper to it that went by is found from its mark, and it is told how many it missed.
TEST(Flood, AnOverrunNodeIsToldAndCarriesOutTheDropItMissed) {
    MX_REQUIRE_VTERM();
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "drop" : "whisper");
        Installation inst(board(20));  // 18 slots
        ChatNode ann(inst, 1, "Ann Smith", "Ann", 'F');
        ChatNode bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock());
        ChatNode cat(inst, 3, "Cat Brown", "Cat", 'M', ann.clock());
        for (ChatNode* n : {&ann, &bob, &cat}) n->enter();
        test::Settle({&ann, &bob, &cat});
        bob.takeSent();

        for (int i = 1; i <= 10; ++i) SendMessage(cat.s, "before " + Dec(i), 0, 0);
        if (drop)
            SendControl(ann.s, Control::DropUser, {}, 2, 0);
        else
            SendMessage(cat.s, "psst, Bob", 2, 0);
        for (int i = 1; i <= 30; ++i) SendMessage(cat.s, "flood " + Dec(i), 0, 0);
        test::Settle({&bob});

        const std::string seen = bob.takeSent();
        EXPECT_EQ(1, countOf(seen, "[281]")) << seen;
        // 41 appended over 18 slots: the slot Bob reads next went round twice (36 missed),
        // and the five after it are read.
        EXPECT_NE(std::string::npos, seen.find("[281]36")) << seen;
        if (drop) {
            EXPECT_TRUE(bob.aborted());
            EXPECT_FALSE(bob.inChat());
        } else {
            EXPECT_TRUE(bob.inChat());
            EXPECT_NE(std::string::npos, seen.find("[284]Cat")) << seen;
            EXPECT_NE(std::string::npos, seen.find("flood 30"));
        }
    }
}

}  // namespace
}  // namespace mx
