// Who is on the network as the link learns it: the channel's names, the peers' answers and
// notices, and what a board's link leaving or an impostor does to the lists.
#include "link/presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/remote_whisper.h"

namespace mx {
namespace {

struct Net {
    std::vector<std::string> ours = {"Ann", "Abe"};
    NetworkPresence presence{PresenceSettings{
        "ALPHA",
        "#mx",
        [](std::string_view nick) { return nick == "BETA" || nick == "GAMMA" || nick == "beta"; },
        [this] { return ours; },
        {},
        {}}};
    std::vector<std::string> sent;
    std::vector<PresenceNotice> notices;

    void take(const std::string& line) {
        sent.clear();
        notices.clear();
        presence.Take(*ParseIrcLine(line), "ALPHA", sent, notices);
    }
    // "TAG:name" for callers, "IRC:nick" for IRC users.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const NetPresent& p : presence.Snapshot().Present)
            out.push_back((p.Kind == NetKind::IrcUser ? std::string("IRC") : p.Tag) + ":" + p.Name);
        return out;
    }
    void joinWith(const std::string& names) {
        take(":ALPHA!m@h JOIN #mx");
        take(":srv 353 ALPHA = #mx :ALPHA " + names);
        take(":srv 366 ALPHA #mx :End of /NAMES list.");
    }
};

using Lines = std::vector<std::string>;

TEST(Presence, ALateJoinerAsksThePeersItFindsAndListsWhatTheyAnswer) {
    Net n;
    n.joinWith("@BETA +carol dave!d@host");
    // Only the peer is asked, privately.
    EXPECT_EQ((Lines{"PRIVMSG BETA \x01MXWHO\x01\r\n"}), n.sent);
    EXPECT_EQ((Lines{"IRC:carol", "IRC:dave"}), n.listed());
    // Its answer in two parts: nothing shows until the last one.
    n.take(":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 1/2 Bea Bob\x01");
    EXPECT_EQ((Lines{"IRC:carol", "IRC:dave"}), n.listed());
    n.take(":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 2/2 Bo@0C@\x01");
    EXPECT_EQ((Lines{"BETA:Bea", "BETA:Bob", "BETA:Bo(at)0C(at)", "IRC:carol", "IRC:dave"}),
              n.listed());
    EXPECT_TRUE(n.presence.TakeChanged());
    EXPECT_FALSE(n.presence.TakeChanged());

    // The peer's notices in the channel keep the list, and MAIN hears of them.
    n.take(":BETA!l@h NOTICE #mx :Bud@BETA entered MAIN");
    ASSERT_EQ(1u, n.notices.size());
    EXPECT_EQ(PresenceNotice::Kind::Entered, n.notices[0].kind);
    EXPECT_EQ("Bud/BETA", n.notices[0].name);
    n.take(":BETA!l@h NOTICE #mx :Bea@BETA left MAIN");
    n.take(":BETA!l@h NOTICE #mx :Bob@BETA lost the connection");
    EXPECT_EQ(PresenceNotice::Kind::LostConnection, n.notices[0].kind);
    EXPECT_EQ((Lines{"BETA:Bo(at)0C(at)", "BETA:Bud", "IRC:carol", "IRC:dave"}), n.listed());

    // An IRC user who says the same is nobody's caller; nor is a peer speaking for our tag.
    n.take(":carol!c@h NOTICE #mx :Eve@BETA entered MAIN");
    n.take(":carol!c@h NOTICE ALPHA :\x01MXHERE BETA 1/1 Eve\x01");
    n.take(":BETA!l@h NOTICE #mx :Ann@ALPHA left MAIN");
    EXPECT_EQ((Lines{"BETA:Bo(at)0C(at)", "BETA:Bud", "IRC:carol", "IRC:dave"}), n.listed());

    // The board whose link leaves drops out; an IRC user's part is told.
    n.take(":BETA!l@h QUIT :gone");
    EXPECT_TRUE(n.notices.empty());
    n.take(":dave!d@h PART #mx");
    ASSERT_EQ(1u, n.notices.size());
    EXPECT_EQ(PresenceNotice::Kind::IrcLeft, n.notices[0].kind);
    EXPECT_EQ("dave/IRC", n.notices[0].name);
    EXPECT_EQ((Lines{"IRC:carol"}), n.listed());

    // Losing the server empties everything.
    n.presence.Reset();
    EXPECT_TRUE(n.listed().empty());
}

TEST(Presence, APeerThatJoinsLaterIsAskedAndOurListGoesToPeersOnly) {
    Net n;
    n.joinWith("carol");
    EXPECT_TRUE(n.sent.empty());
    n.take(":GAMMA!l@h JOIN #mx");
    EXPECT_EQ((Lines{"PRIVMSG GAMMA \x01MXWHO\x01\r\n"}), n.sent);
    EXPECT_TRUE(n.notices.empty());  // a board's link is not an IRC user coming
    n.take(":GAMMA!l@h PRIVMSG ALPHA :\x01MXWHO\x01");
    EXPECT_EQ((Lines{"NOTICE GAMMA :\x01MXHERE ALPHA 1/1 Ann Abe\x01\r\n"}), n.sent);
    n.take(":carol!c@h PRIVMSG ALPHA :\x01MXWHO\x01");
    EXPECT_TRUE(n.sent.empty());
    // A board with nobody in MAIN is still listed; an empty answer is one part.
    n.take(":GAMMA!l@h NOTICE ALPHA :\x01MXHERE GAMMA 1/1\x01");
    EXPECT_EQ((Lines{"GAMMA:-", "IRC:carol"}), n.listed());
    // An IRC user taking a name, a peer's nick given up.
    n.take(":carol!c@h NICK :karen");
    n.take(":GAMMA!l@h NICK :gammaX");
    EXPECT_EQ((Lines{"IRC:karen", "IRC:gammaX"}), n.listed());
    EXPECT_EQ("", n.presence.PeerNickOf("GAMMA"));
}

TEST(Presence, ANickThatProvesItselfLaterIsAskedThen) {
    bool proven = false;
    NetworkPresence presence{
        PresenceSettings{"ALPHA",
                         "#mx",
                         [&](std::string_view nick) { return proven && nick == "BETA"; },
                         [] { return std::vector<std::string>{}; },
                         {},
                         {}}};
    std::vector<std::string> sent;
    std::vector<PresenceNotice> notices;
    for (const char* line :
         {":ALPHA!m@h JOIN #mx", ":srv 353 ALPHA = #mx :ALPHA BETA", ":srv 366 ALPHA #mx :End"})
        presence.Take(*ParseIrcLine(line), "ALPHA", sent, notices);
    EXPECT_TRUE(sent.empty());
    proven = true;
    presence.Proven("BETA", sent);
    EXPECT_EQ((Lines{"PRIVMSG BETA \x01MXWHO\x01\r\n"}), sent);
}

// A board's link joins the channel before it has proven itself: MAIN is not told that an IRC
// user of that nick joined (nor left, should it go before the proof), as it is for others.
TEST(Presence, ALinkStillProvingItselfIsNoIrcUserJoiningOrLeaving) {
    bool proven = false;
    NetworkPresence presence{
        PresenceSettings{"ALPHA",
                         "#mx",
                         [&](std::string_view nick) { return proven && nick == "BETA"; },
                         [] { return std::vector<std::string>{}; },
                         {},
                         [](std::string_view nick) { return nick == "BETA" || nick == "GAMMA"; }}};
    std::vector<std::string> sent;
    std::vector<PresenceNotice> notices;
    const auto take = [&](const char* line) {
        notices.clear();
        presence.Take(*ParseIrcLine(line), "ALPHA", sent, notices);
    };
    for (const char* line :
         {":ALPHA!m@h JOIN #mx", ":srv 353 ALPHA = #mx :ALPHA", ":srv 366 ALPHA #mx :End"})
        take(line);
    take(":BETA!l@h JOIN #mx");
    EXPECT_TRUE(notices.empty());
    take(":GAMMA!l@h JOIN #mx");
    take(":GAMMA!l@h PART #mx");
    EXPECT_TRUE(notices.empty());
    take(":carol!c@h JOIN #mx");
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(PresenceNotice::Kind::IrcJoined, notices[0].kind);
    proven = true;
    presence.Proven("BETA", sent);
    take(":BETA!l@h QUIT :gone");
    EXPECT_TRUE(notices.empty());
}

TEST(Presence, APeerAnswersForTheBoardItProvedOnly) {
    Net n;
    n.presence = NetworkPresence{PresenceSettings{
        "ALPHA",
        "#mx",
        [](std::string_view nick) { return nick == "BETA"; },
        [] { return std::vector<std::string>{}; },
        [](std::string_view nick) { return nick == "BETA" ? std::string("beta") : std::string(); },
        {}}};
    n.joinWith("BETA");
    n.take(":BETA!l@h NOTICE ALPHA :\x01MXHERE GAMMA 1/1 Gus\x01");
    EXPECT_TRUE(n.listed().empty());
    n.take(":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 1/1 Bea\x01");
    EXPECT_EQ((Lines{"BETA:Bea"}), n.listed());
}

TEST(Presence, TheTopicIsKeptOnTheJoinAndAChangeIsTold) {
    Net n;
    n.take(":ALPHA!m@h JOIN #mx");
    n.take(":srv 332 ALPHA #mx :Boards @ night\x02!");
    EXPECT_TRUE(n.notices.empty());  // callers entering MAIN read it; those there are not told
    EXPECT_EQ("Boards (at) night!", n.presence.Snapshot().Topic);
    n.take(":carol!c@h TOPIC #mx :New topic");
    ASSERT_EQ(1u, n.notices.size());
    EXPECT_EQ(PresenceNotice::Kind::Topic, n.notices[0].kind);
    EXPECT_EQ("New topic", n.notices[0].text);
    EXPECT_EQ("New topic", n.presence.Snapshot().Topic);
}

TEST(Presence, GarbageAndACrowdCostLittleAndBreakNothing) {
    Net n;
    n.joinWith("BETA");
    const char* garbage[] = {
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 0/0 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 2/1 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 1/99 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE beta 1/1 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE IRC 1/1 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE ALPHA 1/1 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 1/\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 99999999999999999999999/1 x\x01",
        ":BETA!l@h NOTICE ALPHA :\x01MXHERE BETA 1/-1 x\x01",
        ":srv 353 ALPHA = #mx :\x02\x03",
        ":BETA!l@h NOTICE ALPHA :MXHERE BETA 1/1 x",
        ":BETA!l@h NOTICE #mx :@BETA entered MAIN",
        ":BETA!l@h NOTICE #mx :Bob@beta entered MAIN",
        ":BETA!l@h NOTICE #mx :Bob@TOOLONGTAG entered MAIN",
        ":srv 353 ALPHA = #mx :",
        ":srv 353 ALPHA = #mx :@ + +@",
        ":x JOIN",
        ":x PART",
        ":x KICK #mx",
        ":x NICK",
    };
    for (const char* line : garbage) n.take(line);
    EXPECT_TRUE(n.listed().empty()) << n.listed().front();

    // A flood of joins: the first thousand by name, the rest counted, peers still known.
    for (int i = 0; i < 3000; ++i) n.take(":u" + std::to_string(i) + "!u@h JOIN #mx");
    n.take(":GAMMA!l@h JOIN #mx");
    EXPECT_EQ((Lines{"PRIVMSG GAMMA \x01MXWHO\x01\r\n"}), n.sent);
    const NetPresence p = n.presence.Snapshot();
    EXPECT_EQ(kNetPresentMax, Encode(p)[2] | (Encode(p)[3] << 8));
    // BETA is one of the thousand kept; 2001 are counted only.
    EXPECT_EQ(2001u + (p.Present.size() - kNetPresentMax), DecodeNetPresence(Encode(p)).Omitted);
    n.take(":u2999!u@h QUIT :bye");
    EXPECT_EQ(2000u, n.presence.Snapshot().Omitted);
}

TEST(Presence, AnswersOfManyCallersComeInParts) {
    std::vector<std::string> names;
    for (int i = 0; i < 45; ++i) names.push_back("caller" + std::to_string(i));
    const std::vector<std::string> parts = PresenceAnswer("ALPHA", names);
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ(0u, parts[2].find("\x01MXHERE ALPHA 3/3 caller40 "));
    for (const std::string& part : parts) EXPECT_LT(part.size(), 400u);
}

TEST(RemoteWhisper, WireFormsReadBackAndBadOnesAreRefused) {
    const auto w = ReadNetWhisper(NetWhisperText({"Bob", "Ann", "hi there"}));
    ASSERT_TRUE(w);
    EXPECT_EQ("Bob", w->to);
    EXPECT_EQ("Ann", w->from);
    EXPECT_EQ("hi there", w->text);
    for (const char* bad : {"\x01MXPRIV Bob Ann\x01", "MXPRIV Bob Ann hi", "\x01MXPRIVX a b c\x01",
                            "\x01MXPRIV B@b Ann hi\x01"})
        EXPECT_FALSE(ReadNetWhisper(bad)) << bad;
    const auto refusal = ReadNetRefusal(NetRefusalText("Ann", "Bob"));
    ASSERT_TRUE(refusal);
    EXPECT_EQ("Ann", refusal->first);
    EXPECT_EQ("Bob", refusal->second);

    const auto order = ReadNetWhisperOrder("Bob@beta  hello you");
    ASSERT_TRUE(order);
    EXPECT_EQ("Bob", order->name);
    EXPECT_EQ("BETA", order->tag);
    EXPECT_EQ("hello you", order->text);
    for (const char* bad : {"Bob hello", "@BETA hi", "Bob@ hi", "Bob@BETA"})
        EXPECT_FALSE(ReadNetWhisperOrder(bad)) << bad;
}

}  // namespace
}  // namespace mx
