#include "files/message_ring.h"

#include <gtest/gtest.h>

#include "files/codec.h"
#include "files/control_message.h"
#include "ground/errors.h"
#include "platform/dos_files.h"
#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;

int32_t headInFile(const Installation& inst) {
    const std::string ring = inst.read("RAM/MURMURIX.MSG");
    return getI32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ring.data()), 4), 0);
}

std::string slotText(const Installation& inst, int k) {
    return Trim(inst.read("RAM/MURMURIX.MSG").substr((k - 1) * 128 + 6, 80));
}

TEST(MessageRecordCodec, GoldenBytes) {
    MessageRecord m;
    m.Text = std::string("JOIN") + kControlMark + "3";
    m.SenderNode = 2;
    m.SenderRoom = 0x0103;
    m.SenderHandle = "Annie";
    m.SenderGender = 'F';
    m.TargetNode = -1;
    m.TargetRoom = 7;
    m.SentAt = 0x6A2F1B0C;
    const std::string want = std::string(6, '\0') +
                             "JOIN\x80"
                             "3" +
                             std::string(74, ' ') + std::string("\x02\x00\x03\x01", 4) + "Annie" +
                             std::string(11, ' ') + "F" + std::string("\xFF\xFF\x07\x00", 4) +
                             "\x0C\x1B\x2F\x6A" + std::string(13, '\0');
    ASSERT_EQ(128u, want.size());
    const MessageBytes b = Encode(m);
    EXPECT_EQ(want, std::string(b.begin(), b.end()));
    const MessageRecord back = DecodeMessage(b);
    EXPECT_EQ(PadTo(m.Text, 80), back.Text);
    EXPECT_EQ(0x0103, back.SenderRoom);
    EXPECT_EQ(-1, back.TargetNode);
    EXPECT_EQ('F', back.SenderGender);
    EXPECT_EQ(0x6A2F1B0Cu, back.SentAt);
}

TEST(MessageRing, InitialisedFileAndWrapAtMaxMsg) {
    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1);
    a.open();
    ASSERT_EQ(10u * 128, inst.read("RAM/MURMURIX.MSG").size());
    EXPECT_EQ(2, headInFile(inst));
    EXPECT_EQ(2, a.s.ring.CurrMsg());

    std::vector<int32_t> heads;
    for (int i = 1; i <= 9; ++i) {
        SendMessage(a.s, std::string("m").append(Dec(i)), 0, 0);
        heads.push_back(headInFile(inst));
    }
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 3}), heads);
    EXPECT_EQ("m9", slotText(inst, 2));  // the ninth went round to record 2
    EXPECT_EQ("m8", slotText(inst, 9));
    EXPECT_EQ(std::string(128, '\0'), inst.read("RAM/MURMURIX.MSG").substr(9 * 128));  // record 10
    EXPECT_EQ(10u * 128, inst.read("RAM/MURMURIX.MSG").size());
}

// A reader on another node follows the writer across the wrap, one message per call.
TEST(MessageRing, ReaderFollowsWriterAcrossTheWrap) {
    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1), b(inst, 2);
    a.open();
    b.open();
    std::vector<std::string> got;
    for (int i = 1; i <= 20; ++i) {
        SendMessage(a.s, "line " + Dec(i), 0, 0);
        ASSERT_NE(0, b.s.ring.MessagePending());
        MessageRecord m;
        m = *b.s.ring.ReadNextMessage();
        got.push_back(Trim(m.Text));
        EXPECT_EQ(0, b.s.ring.MessagePending());
    }
    EXPECT_EQ("line 1", got.front());
    EXPECT_EQ("line 20", got.back());
    EXPECT_EQ(20u, got.size());
}

TEST(MessageRing, LateStarterSeesOnlyWhatFollows) {
    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1);
    a.open();
    for (int i = 0; i < 5; ++i) SendMessage(a.s, "old", 0, 0);
    ASSERT_EQ(7, headInFile(inst));

    TestNode b(inst, 2);
    b.open();
    EXPECT_EQ(7, b.s.ring.CurrMsg());
    EXPECT_EQ(0, b.s.ring.MessagePending());
    EXPECT_FALSE(b.s.ring.ReadNextMessage());  // nothing pending: nothing read
    EXPECT_EQ(7, b.s.ring.CurrMsg());

    SendMessage(a.s, "new", 0, 0);
    EXPECT_EQ(8, b.s.ring.MessagePending());
    EXPECT_EQ("new", Trim(b.s.ring.ReadNextMessage()->Text));
    EXPECT_EQ(8, b.s.ring.CurrMsg());
}

TEST(SendMessage, FillsTheSenderAndCutsTheText) {
    Installation inst;
    TestNode a(inst, 3), b(inst, 1);
    a.open();
    b.open();
    a.s.MyNode.Room = 2;
    a.s.MyUser.Handle = "  Annie  ";
    a.s.MyUser.Gender = 'F';
    SendMessage(a.s, std::string(100, 'x') + "tail", 4, 2);
    SendMessage(a.s, "  spaced   ", 0, 0);
    MessageRecord m;
    m = *b.s.ring.ReadNextMessage();
    EXPECT_EQ(std::string(80, 'x'), m.Text);
    EXPECT_EQ(3, m.SenderNode);
    EXPECT_EQ(2, m.SenderRoom);
    EXPECT_EQ("Annie           ", m.SenderHandle);
    EXPECT_EQ('F', m.SenderGender);
    EXPECT_EQ(4, m.TargetNode);
    EXPECT_EQ(2, m.TargetRoom);
    m = *b.s.ring.ReadNextMessage();
    EXPECT_EQ("spaced", Trim(m.Text));
}

// Every record carries the time it was written: SendMessage stamps it with the time now,
// AppendMessage keeps a writer's own time and stamps a record that has none.
// A record of an older node (zero there) reads as no time.
TEST(MessageRing, TimeOfSending) {
    Installation inst;
    TestNode a(inst, 1), b(inst, 2, "Bob", a.clock());
    a.open();
    b.open();
    a.clock()->unixSeconds = 1781524800;
    SendMessage(a.s, "sent", 0, 0);
    MessageRecord own;
    own.Text = "appended";
    own.SentAt = 1781524000;
    AppendMessage(a.s.board, own);
    own.SentAt = 0;
    a.clock()->unixSeconds = 1781524900;
    AppendMessage(a.s.board, own);
    a.clock()->unixSeconds = -1;  // a clock before 1970 says nothing
    SendMessage(a.s, "unknown", 0, 0);

    std::vector<uint32_t> times;
    MessageRecord m;
    while (b.s.ring.MessagePending() != 0) {
        m = *b.s.ring.ReadNextMessage();
        times.push_back(m.SentAt);
    }
    EXPECT_EQ((std::vector<uint32_t>{1781524800, 1781524000, 1781524900, 0}), times);

    MessageBytes old = Encode(m);
    for (size_t i = 111; i < 128; ++i) old[i] = 0;
    EXPECT_EQ(0u, DecodeMessage(old).SentAt);
}

// A header another program damaged, and a ring file cut short.
TEST(MessageRing, DamagedHeaderAndShortFile) {
    for (int32_t bad : {0, 1, -5, 11, 999999}) {
        SCOPED_TRACE(bad);
        Installation inst(Installation::Options{.maxMsg = 10});
        TestNode a(inst, 1), b(inst, 2);
        a.open();
        b.open();
        std::string ring = inst.read("RAM/MURMURIX.MSG");
        std::array<uint8_t, 4> head{};
        putI32(head, 0, bad);
        ring.replace(0, 4, std::string(head.begin(), head.end()));
        inst.write("RAM/MURMURIX.MSG", ring);

        // The reader runs to the end of the ring and stops there instead of circling.
        MessageRecord m;
        for (int i = 0; i < 20 && b.s.ring.MessagePending() != 0; ++i)
            m = *b.s.ring.ReadNextMessage();
        EXPECT_EQ(0, b.s.ring.MessagePending());
        // The next append goes to record 2 and writes a sound head.
        SendMessage(a.s, "repaired", 0, 0);
        EXPECT_EQ(3, headInFile(inst));
        m = *b.s.ring.ReadNextMessage();
        EXPECT_EQ("repaired", Trim(m.Text));
    }

    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1);
    a.open();
    a.s.ring.MoveTo(5);
    inst.write("RAM/MURMURIX.MSG", inst.read("RAM/MURMURIX.MSG").substr(0, 300));
    MessageRecord m;
    m.Text = "x";
    m = *a.s.ring.ReadNextMessage();  // record 5 lies past the end: an empty text
    EXPECT_EQ("", Trim(m.Text));
    EXPECT_EQ(6, a.s.ring.CurrMsg());
}

// A ring file made for another ring size (a second installation on the same RAM directory,
// or line 3 changed) is refused at start-up, naming both sizes; a cut file is refused too.
TEST(MessageRing, RingOfAnotherSizeIsRefusedNamingBoth) {
    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1);
    a.open();
    TestNode b(inst, 2);
    b.s.board.Cfg.MaxMsg = 4094;
    try {
        b.open();
        FAIL() << "a ring of 10 records must be refused to a node configured for 4094";
    } catch (const RunError& e) {
        const std::string what = e.what();
        EXPECT_NE(std::string::npos, what.find("holds 10 records")) << what;
        EXPECT_NE(std::string::npos, what.find("says 4094")) << what;
        EXPECT_NE(std::string::npos, what.find("MURMURIX.MSG")) << what;
    }
    inst.write("RAM/MURMURIX.MSG", inst.read("RAM/MURMURIX.MSG").substr(0, 1000));
    TestNode c(inst, 3);
    try {
        c.open();
        FAIL() << "a cut ring must be refused";
    } catch (const RunError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("1000 bytes")) << e.what();
    }
}

std::vector<std::string> readAll(RingReader& r) {
    std::vector<std::string> out;
    while (r.MessagePending() != 0) out.push_back(Trim(r.ReadNextMessage()->Text));
    return out;
}

// A reader the ring overtook knows by how many records: in the middle of a lap (it reads on
// from newer records than it left), and after whole laps (the head stands where it reads).
// A reader that kept up misses nothing.
TEST(MessageRing, OvertakenReaderKnowsHowManyItMissed) {
    Installation inst(Installation::Options{.maxMsg = 10});  // 8 slots
    TestNode a(inst, 1), b(inst, 2);
    a.open();
    b.open();
    for (int i = 1; i <= 3; ++i) SendMessage(a.s, "m" + Dec(i), 0, 0);
    EXPECT_EQ((std::vector<std::string>{"m1", "m2", "m3"}), readAll(b.s.ring));
    EXPECT_EQ(0, b.s.ring.TakeMissed().count);

    for (int i = 4; i <= 23; ++i) SendMessage(a.s, "m" + Dec(i), 0, 0);
    EXPECT_EQ((std::vector<std::string>{"m20", "m21", "m22", "m23"}), readAll(b.s.ring));
    const RingReader::Missed m = b.s.ring.TakeMissed();
    EXPECT_EQ(16, m.count);  // m4 .. m19
    EXPECT_EQ(3u, m.after);
    EXPECT_EQ(19u, m.upTo);
    EXPECT_EQ(0, b.s.ring.TakeMissed().count) << "told once";

    for (int i = 24; i <= 23 + 16; ++i) SendMessage(a.s, "m" + Dec(i), 0, 0);  // two laps
    EXPECT_EQ(0, b.s.ring.MessagePending());
    EXPECT_EQ(16, b.s.ring.TakeMissed().count);
    SendMessage(a.s, "next", 0, 0);
    EXPECT_EQ((std::vector<std::string>{"next"}), readAll(b.s.ring));
    EXPECT_EQ(0, b.s.ring.TakeMissed().count);

    // A record of a writer that does not count (an older version: Serial 0 and the count
    // left alone) neither counts as missed nor hides what follows.
    MessageRecord old = MakeMessage({1, 0, "Old", 'M'}, "old", 0, 0);
    std::string ring = inst.read("RAM/MURMURIX.MSG");
    const int32_t slot = headInFile(inst) >= 10 ? 2 : headInFile(inst);  // the wrap at MaxMsg
    const MessageBytes bytes = Encode(old);
    ring.replace(static_cast<size_t>(slot - 1) * 128, 128, std::string(bytes.begin(), bytes.end()));
    std::array<uint8_t, 4> head{};
    putI32(head, 0, slot + 1);
    ring.replace(0, 4, std::string(head.begin(), head.end()));
    inst.write("RAM/MURMURIX.MSG", ring);
    SendMessage(a.s, "after", 0, 0);
    EXPECT_EQ((std::vector<std::string>{"old", "after"}), readAll(b.s.ring));
    EXPECT_EQ(0, b.s.ring.TakeMissed().count);
}

// On a network share the head is read under a shared lock on the header (the read a client
// must make to see another client's write); a writer holding the header meanwhile is not
// waited for, and the reader reads on as before.
TEST(MessageRing, OnANetworkShareTheHeadIsReadUnderASharedLock) {
    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1), b(inst, 2);
    a.open();
    b.open();
    b.platform.seesAllChanges = false;
    SendMessage(a.s, "one", 0, 0);
    EXPECT_EQ((std::vector<std::string>{"one"}), readAll(b.s.ring));

    SharedFile writer;
    writer.Open(inst.dir().file("RAM/MURMURIX.MSG"), OpenMode::ReadWrite);
    SharedFile other;
    other.Open(inst.dir().file("RAM/MURMURIX.MSG"), OpenMode::ReadWrite);
    ASSERT_TRUE(other.TryLockShared(0, 128));
    EXPECT_EQ(0, b.s.ring.MessagePending());  // readers' shared locks do not meet
    other.Unlock(0, 128);

    writer.Lock(0, 128);  // a writer in its append
    EXPECT_FALSE(other.TryLockShared(0, 128));
    EXPECT_EQ(0, b.s.ring.MessagePending());
    writer.Unlock(0, 128);
    SendMessage(a.s, "three", 0, 0);
    EXPECT_EQ((std::vector<std::string>{"three"}), readAll(b.s.ring));
}

std::vector<std::string> texts(const std::vector<MessageRecord>& records) {
    std::vector<std::string> out;
    for (const MessageRecord& m : records) out.push_back(Trim(m.Text));
    return out;
}

bool any(const MessageRecord&) { return true; }

// Looking back: what the node has passed, oldest first, at most the count asked for; a young
// ring ends at its first record, a full one at the slot the next append takes, and what the
// node has not read yet is not looked back on.
TEST(ReadRecentMessages, LooksBackFromTheReadPositionToTheOldestRecord) {
    struct Case {
        const char* name;
        int sent;    // messages "1" .. sent
        int unread;  // of them, the last ones the reader has not read yet
        int count;   // asked for
        std::vector<std::string> want;
    };
    // maxMsg 10: slots 2-9, eight records in the ring.
    const Case cases[] = {
        {"young ring, all asked", 3, 0, 10, {"1", "2", "3"}},
        {"young ring, fewer asked", 5, 0, 2, {"4", "5"}},
        {"unread ones stay for the live reading", 5, 2, 10, {"1", "2", "3"}},
        {"full ring: the slot the next append takes is not read",
         8,
         0,
         10,
         {"2", "3", "4", "5", "6", "7", "8"}},
        {"round the ring", 19, 0, 10, {"13", "14", "15", "16", "17", "18", "19"}},
        {"round the ring, across the wrap", 13, 0, 5, {"9", "10", "11", "12", "13"}},
        {"round the ring with unread ones", 19, 3, 10, {"13", "14", "15", "16"}},
        {"nothing asked", 5, 0, 0, {}},
        {"nothing sent", 0, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst(Installation::Options{.maxMsg = 10});
        TestNode a(inst, 1), b(inst, 2);
        a.open();
        b.open();
        MessageRecord m;
        for (int i = 1; i <= c.sent; ++i) {
            SendMessage(a.s, Dec(i), 0, 0);
            if (i <= c.sent - c.unread) m = *b.s.ring.ReadNextMessage();
        }
        const int32_t before = b.s.ring.CurrMsg();
        EXPECT_EQ(c.want, texts(b.s.ring.ReadRecentMessages(c.count, any)));
        EXPECT_EQ(before, b.s.ring.CurrMsg());  // looking back moves nothing
    }
}

// The count is of the records wanted; the others are passed over on the way back.
TEST(ReadRecentMessages, CountsOnlyTheWantedOnes) {
    Installation inst(Installation::Options{.maxMsg = 200});
    TestNode a(inst, 1), b(inst, 2);
    a.open();
    for (int i = 1; i <= 150; ++i)
        SendMessage(a.s, (i % 10 == 0 ? "keep " : "skip ") + Dec(i), 0, 0);
    b.open();  // its read position is the head: it has passed everything
    int looked = 0;
    auto wanted = [&](const MessageRecord& r) {
        ++looked;
        return Trim(r.Text).rfind("keep", 0) == 0;
    };
    EXPECT_EQ((std::vector<std::string>{"keep 120", "keep 130", "keep 140", "keep 150"}),
              texts(b.s.ring.ReadRecentMessages(4, wanted)));
    EXPECT_EQ(31, looked);  // back to "keep 120" and no further
}

// A writer that goes on appending while a node looks back takes the oldest slots: what it
// wrote there is newer than everything looked at, and is never shown as old.
TEST(ReadRecentMessages, DropsWhatAWriterReplacedDuringThePass) {
    Installation inst(Installation::Options{.maxMsg = 10});
    TestNode a(inst, 1), b(inst, 2);
    a.open();
    for (int i = 1; i <= 8; ++i) SendMessage(a.s, Dec(i), 0, 0);
    b.open();
    int calls = 0;
    auto writerMeanwhile = [&](const MessageRecord&) {
        if (++calls == 1)
            for (const char* late : {"late 1", "late 2", "late 3"}) SendMessage(a.s, late, 0, 0);
        return true;
    };
    // The pass read "8" down to "2" in one read before the writer replaced "1" (the slot not
    // read), "2" and "3"; "4" lies in the slot the next append takes now, which a writer may
    // be writing at this moment, so it goes too, as the oldest slot always does.
    EXPECT_EQ((std::vector<std::string>{"5", "6", "7", "8"}),
              texts(b.s.ring.ReadRecentMessages(10, writerMeanwhile)));
}

}  // namespace
}  // namespace mx
