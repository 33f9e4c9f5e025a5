// The public page: a private room is shown by whose room it is, never by its title, which the
// room's callers wrote for each other and not for the board's website.
#include "web/board_view.h"

#include <gtest/gtest.h>

#include "util/strings.h"

namespace mx {
namespace {

TEST(PublicPage, APrivateRoomIsNamedByItsOwnerNotItsTitle) {
    BoardSnapshot s;
    NodeView ann;
    ann.node = 2;
    ann.record.Handle = PadTo("Ann", 16);
    ann.record.Room = 2;
    NodeView bob;
    bob.node = 3;
    bob.record.Handle = PadTo("Bob", 16);
    bob.record.Room = 0;
    s.nodes = {ann, bob};
    RoomView main;
    RoomView room;
    room.room = 2;
    room.record.Title = PadTo("secret plans", 28);
    room.members = {2};
    main.members = {3};
    s.rooms = {main, room};

    const std::string json = PublicJson(s), html = PublicHtml(s);
    EXPECT_NE(std::string::npos, json.find("{\"handle\":\"Ann\",\"room\":\"Ann's room\"}")) << json;
    EXPECT_NE(std::string::npos, json.find("{\"handle\":\"Bob\",\"room\":\"MAIN\"}")) << json;
    EXPECT_NE(std::string::npos, html.find(">Ann&#39;s room<")) << html;
    for (const std::string& page : {json, html}) EXPECT_EQ(std::string::npos, page.find("secret"));
    // The sysop's page names it by its title, as /SCAN does.
    EXPECT_NE(std::string::npos, SysopJson(s).find("secret plans"));
}

}  // namespace
}  // namespace mx
