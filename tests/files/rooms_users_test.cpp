/*
 * Checks the fixed 64-byte room and user records, first as bytes in memory and then in the files
 * that nodes share. The room file holds one record per node from the first open on, so rooms are
 * written and cleared in place and its size must not change. The user file starts empty and grows
 * by appending; FindUser turns a name or handle into a record number counted from 1, which
 * ReadUser and WriteUser then take. Both files are also cut short or damaged to show that
 * incomplete records read as blank or are never matched.
 */
#include "files/rooms_users.h"

#include <gtest/gtest.h>

#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;

// Copying by range keeps NUL bytes, so the comparison covers the whole record.
template <class Bytes>
std::string bytesOf(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(RoomAndUserCodecs, GoldenBytes) {
    RoomRecord room;
    room.Active = 1;
    room.Title = "Den";
    room.RoomFlags = 1;
    SetBit(room.Invited, 0, 1);
    SetBit(room.Invited, 9, 1);
    // Bit n lives in byte n/8+1 from the right: bit 0 in the last byte, bit 9 in the one before.
    const std::string invited = std::string(30, '\0') + "\x02\x01";
    // The fields take 2 + 28 + 2 + 32 = 64 bytes. Literals that contain NUL are given an explicit
    // length, since the string would otherwise end at the first one.
    const std::string wantRoom = std::string("\x00\x01", 2) + "Den" + std::string(25, ' ') +
                                 std::string("\x01\x00", 2) + invited;
    ASSERT_EQ(64u, wantRoom.size());
    EXPECT_EQ(wantRoom, bytesOf(Encode(room)));
    RoomRecord roomBack = DecodeRoom(Encode(room));
    // Bits 8 and 9 share a byte, so this pair shows that one bit is told from its neighbour.
    EXPECT_EQ(1, BitIsSet(roomBack.Invited, 9));
    EXPECT_EQ(0, BitIsSet(roomBack.Invited, 8));
    EXPECT_EQ(1, roomBack.RoomFlags);

    UserRecord user;
    user.RealName = "Ann Smith";
    user.Handle = "Annie";
    user.ActionsOn = 'N';
    user.LastDate = "06-15-2026";
    user.Gender = 'F';
    // The fields take 25 + 16 + 1 + 10 + 1 + 11 = 64 bytes, text padded with blanks on the right.
    const std::string wantUser = std::string("Ann Smith") + std::string(16, ' ') + "Annie" +
                                 std::string(11, ' ') + "N" + "06-15-2026" + "F" +
                                 std::string(11, ' ');
    ASSERT_EQ(64u, wantUser.size());
    EXPECT_EQ(wantUser, bytesOf(Encode(user)));
    UserRecord userBack = DecodeUser(Encode(user));
    EXPECT_EQ('N', userBack.ActionsOn);
    EXPECT_EQ("06-15-2026", userBack.LastDate);
    EXPECT_EQ("Annie", Trim(userBack.Handle));
}

TEST(RoomFile, InitialisedWrittenAndCleared) {
    Installation inst;  // 4 nodes
    TestNode a(inst, 3);
    a.open();
    // An empty room has a title of 28 blanks, not NULs; the numbers and the invitation bits around
    // it are zero.
    const std::string emptyRoom =
        std::string(2, '\0') + std::string(28, ' ') + std::string(34, '\0');
    const std::string file = inst.read("RAM/MURMURIX.RMS");
    ASSERT_EQ(4u * 64, file.size());
    for (int n = 0; n < 4; ++n) EXPECT_EQ(emptyRoom, file.substr(n * 64, 64)) << n + 1;

    RoomRecord r;
    r.Active = 1;
    r.Title = "Private";
    r.RoomFlags = 1;
    SetBit(r.Invited, 2, 1);
    WriteRoom(a.s.board, 3, r);
    TestNode b(inst, 2);
    // A second node opening the board must leave the rooms already in the file alone, or the read
    // below would find room 3 empty.
    b.open();
    RoomRecord seen;
    seen = ReadRoom(b.s.board, 3);
    EXPECT_EQ(1, seen.Active);
    EXPECT_EQ("Private", Trim(seen.Title));
    EXPECT_EQ(1, BitIsSet(seen.Invited, 2));

    ClearRoom(a.s.board, 3);
    // Room n starts at byte (n - 1) * 64, so room 3 is at 128.
    EXPECT_EQ(emptyRoom, inst.read("RAM/MURMURIX.RMS").substr(2 * 64, 64));
}

// Room numbers come from other nodes' records: MAIN and any number outside the file name no
// room, and nothing is written for them.
TEST(RoomFile, NoSuchRoom) {
    Installation inst;
    TestNode a(inst, 1);
    a.open();
    RoomRecord r;
    r.Active = 1;
    r.Title = "x";
    WriteRoom(a.s.board, 1, r);
    // With four nodes, 5 is the first number past the end of the file.
    for (int n : {0, -3, 5, 30000}) {
        SCOPED_TRACE(n);
        RoomRecord got;
        got.Active = 1;
        got = ReadRoom(a.s.board, n);
        EXPECT_EQ(0, got.Active);
        WriteRoom(a.s.board, n, r);
        ClearRoom(a.s.board, n);
    }
    // An unchanged size shows that writing rooms 5 and 30000 did not extend the file.
    EXPECT_EQ(4u * 64, inst.read("RAM/MURMURIX.RMS").size());

    // 70 bytes leave room 1 whole and 6 bytes of room 2.
    inst.write("RAM/MURMURIX.RMS", inst.read("RAM/MURMURIX.RMS").substr(0, 70));  // cut short
    RoomRecord got;
    got = ReadRoom(a.s.board, 1);
    EXPECT_EQ(1, got.Active);
    got = ReadRoom(a.s.board, 2);  // only 6 bytes of it left
    EXPECT_EQ(0, got.Active);
    EXPECT_EQ(32u, got.Invited.size());
}

UserRecord user(std::string name, std::string handle) {
    UserRecord u;
    u.RealName = std::move(name);
    u.Handle = std::move(handle);
    return u;
}

TEST(UserFile, FindAppendRewrite) {
    Installation inst;
    TestNode a(inst, 1);
    a.open();
    EXPECT_EQ(0u, inst.read("DATA/MURMURIX.USR").size());  // created empty
    EXPECT_EQ(-1, FindUser(a.s.board, "Ann Smith", ""));

    AppendUser(a.s.board, user("", ""));  // a blank record matches nothing
    AppendUser(a.s.board, user("Ann Smith", "Annie"));
    AppendUser(a.s.board, user("Ann Smith", "Second"));  // registered twice at the same moment
    // Record 1 is blank, so an empty or all-blank search would hit it if blanks were compared like
    // names.
    EXPECT_EQ(-1, FindUser(a.s.board, "", ""));
    EXPECT_EQ(-1, FindUser(a.s.board, " ", ""));
    // Outer blanks and letter case are ignored, and of the two records with this name the first
    // wins.
    EXPECT_EQ(2, FindUser(a.s.board, "  ann smith ", ""));
    EXPECT_EQ(3, FindUser(a.s.board, "", "SECOND"));
    // Either key is enough: the name matches nobody, yet the handle finds record 2.
    EXPECT_EQ(2, FindUser(a.s.board, "nobody", "annie"));

    UserRecord u;
    u = ReadUser(a.s.board, 3);
    u.Gender = 'F';
    WriteUser(a.s.board, 3, u);
    UserRecord back;
    back = ReadUser(a.s.board, 3);
    EXPECT_EQ('F', back.Gender);
    EXPECT_EQ(3u * 64, inst.read("DATA/MURMURIX.USR").size());

    // -1 is what FindUser gives for an unknown user, so its result can be passed on without adding
    // a record.
    WriteUser(a.s.board, -1, u);  // not registered: nothing to rewrite
    WriteUser(a.s.board, 0, u);
    EXPECT_EQ(3u * 64, inst.read("DATA/MURMURIX.USR").size());
}

TEST(UserFile, PartialTailIsNeverMatchedAndAppendGoesAfterIt) {
    Installation inst;
    TestNode a(inst, 1);
    a.open();
    AppendUser(a.s.board, user("One", "1"));
    AppendUser(a.s.board, user("Two", "2"));
    // A third record cut after two bytes: 130 bytes in all.
    inst.write("DATA/MURMURIX.USR", inst.read("DATA/MURMURIX.USR") + "Th");
    EXPECT_EQ(2, FindUser(a.s.board, "two", ""));
    EXPECT_EQ(-1, FindUser(a.s.board, "Th", ""));
    AppendUser(a.s.board, user("Three", "3"));
    const std::string file = inst.read("DATA/MURMURIX.USR");
    // The new record takes bytes 130 to 193, directly after the tail. Counted from the start,
    // record 3 is bytes 128 to 191, so its name reads "ThThree" and a search for "Three" fails.
    ASSERT_EQ(130u + 64, file.size());
    EXPECT_EQ("Three", Trim(file.substr(130, 25)));
    // Records are counted from the start, so the new one straddles records 3 and 4.
    EXPECT_EQ(-1, FindUser(a.s.board, "Three", ""));

    std::string garbage;
    // The formula gives the same bytes on each run; 300 of them make four whole records and 44
    // bytes over.
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>((i * 37 + 5) & 0xFF);
    inst.write("DATA/MURMURIX.USR", garbage);
    EXPECT_EQ(-1, FindUser(a.s.board, "Ann", "Annie"));
    UserRecord u;
    u = ReadUser(a.s.board, 99);  // past the end: a blank record
    EXPECT_EQ("", Trim(u.RealName));
}

}  // namespace
}  // namespace mx
