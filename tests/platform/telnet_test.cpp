/*
 * Checks the telnet decoder and encoder and the folding of Enter, purely on byte strings with no
 * socket. Wire bytes go into a decoder one at a time; data comes back from each call, while
 * answers to negotiation pile up inside the decoder until TakeReplies collects them. Most decoder
 * tests call Start first, because its opening requests decide whether a later command from the
 * peer counts as an acknowledgement or as a new request. The encoder and CR cases are plain tables
 * of input and expected output.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/cr_folding.h"

namespace mx {
namespace {

using namespace telnet;

std::string cmd(uint8_t command, uint8_t option) {
    return {static_cast<char>(kIAC), static_cast<char>(command), static_cast<char>(option)};
}

// A byte that belongs to a command yields no value from Feed, so the result holds only the
// caller's data; any answers stay in the decoder for TakeReplies.
std::string feedAll(TelnetDecoder& d, std::string_view wire) {
    std::string data;
    for (char c : wire)
        if (auto b = d.Feed(static_cast<uint8_t>(c))) data += static_cast<char>(*b);
    return data;
}

constexpr uint8_t kTerminalType = 24, kLineMode = 34;

}  // namespace

TEST(TelnetDecoder, OpensWithEchoGoAheadAndBinary) {
    TelnetDecoder d;
    EXPECT_EQ(cmd(kWILL, kEcho) + cmd(kWILL, kSuppressGoAhead) + cmd(kWILL, kBinary) +
                  cmd(kDO, kBinary) + cmd(kDO, kSuppressGoAhead) + cmd(kDO, kWindowSize),
              d.Start());
    EXPECT_EQ("", d.Start());  // asked once only
}

TEST(TelnetDecoder, AnswersNegotiationWithoutLooping) {
    struct Case {
        const char* name;
        std::string wire;
        std::string replies;
    };
    // An answer is owed only when the peer asks for something new or changes a state in force. DO
    // echo after Start turns echo on silently, so a following DONT changes it and gets WONT; a
    // DONT with echo never agreed changes nothing and gets silence.
    const Case cases[] = {
        // Acknowledgements of what the server asked for are not answered again.
        {"acks", cmd(kDO, kEcho) + cmd(kDO, kSuppressGoAhead) + cmd(kWILL, kBinary), ""},
        {"repeated ack", cmd(kDO, kEcho) + cmd(kDO, kEcho), ""},
        {"unknown option asked of us", cmd(kDO, kTerminalType), cmd(kWONT, kTerminalType)},
        {"unknown option offered", cmd(kWILL, kLineMode), cmd(kDONT, kLineMode)},
        {"window size acknowledged", cmd(kWILL, kWindowSize), ""},
        {"window size asked of us", cmd(kDO, kWindowSize), cmd(kWONT, kWindowSize)},
        // Two ends both echoing would loop every character: the peer's echo is refused.
        {"peer offers echo", cmd(kWILL, kEcho), cmd(kDONT, kEcho)},
        {"echo turned off after ack", cmd(kDO, kEcho) + cmd(kDONT, kEcho), cmd(kWONT, kEcho)},
        {"refusal of a request", cmd(kDONT, kEcho) + cmd(kDONT, kEcho), ""},
        {"peer stops binary", cmd(kWILL, kBinary) + cmd(kWONT, kBinary), cmd(kDONT, kBinary)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetDecoder d;
        // The opening bytes are dropped here, so the replies compared below are answers alone.
        d.Start();
        EXPECT_EQ("", feedAll(d, c.wire));
        EXPECT_EQ(c.replies, d.TakeReplies());
    }
}

TEST(TelnetDecoder, OptionStateFollowsTheAnswers) {
    TelnetDecoder d;
    d.Start();
    EXPECT_FALSE(d.BinaryOut());
    // DO binary lets this end send binary and WILL binary says the peer will, so each direction is
    // agreed on its own.
    feedAll(d, cmd(kDO, kBinary) + cmd(kWILL, kBinary) + cmd(kDONT, kSuppressGoAhead));
    EXPECT_TRUE(d.BinaryOut());
    EXPECT_TRUE(d.BinaryIn());
    EXPECT_FALSE(d.EnabledHere(kSuppressGoAhead));
    EXPECT_FALSE(d.EnabledHere(kEcho));  // still waiting for the peer's answer
}

TEST(TelnetDecoder, TwoEndsConverge) {
    // Two servers talking to each other: every exchange must die out.
    TelnetDecoder a, b;
    std::string toB = a.Start(), toA = b.Start();
    // The bound keeps an endless exchange from hanging the test; the checks after the loop would
    // then find bytes still in transit.
    for (int round = 0; round < 10 && !(toA.empty() && toB.empty()); ++round) {
        EXPECT_EQ("", feedAll(b, toB));
        EXPECT_EQ("", feedAll(a, toA));
        toB = a.TakeReplies();
        toA = b.TakeReplies();
    }
    EXPECT_EQ("", toA);
    EXPECT_EQ("", toB);
    // These are the two ends of one direction: what a may send as binary, b must expect as binary.
    EXPECT_TRUE(a.BinaryOut());
    EXPECT_TRUE(b.BinaryIn());
}

TEST(TelnetDecoder, PeerThatKeepsFlippingAnOptionIsIgnoredInTheEnd) {
    TelnetDecoder d;
    d.Start();
    std::string flips;
    for (int i = 0; i < 100; ++i) flips += cmd(kWONT, kBinary) + cmd(kWILL, kBinary);
    feedAll(d, flips);
    // Each answer is three bytes, so at most 16 are allowed, where answering nearly all of the 200
    // commands would give close to 600 bytes.
    EXPECT_LE(d.TakeReplies().size(), 3u * 16);
}

TEST(TelnetDecoder, DataBytesSurviveCommands) {
    TelnetDecoder d;
    // The explicit lengths keep the zero byte in the literal. Inside the subnegotiation the
    // doubled 255 is content, so only the 255 240 after it ends the block and "e" is data again.
    std::string wire = "ab" + std::string("\xff\xff", 2) + "c" + cmd(kDO, kTerminalType) +
                       std::string("\xff\xf1", 2) /* NOP */ + "d" +
                       std::string("\xff\xfa\x18\x00xterm\xff\xff\xff\xf0", 13) /* SB .. SE */ +
                       "e" + std::string("\xff\xf9", 2) /* GA */ + "\x80";
    // The literal is split because c, d and e are hex digits and would be read as part of the
    // escape.
    EXPECT_EQ(std::string("ab\xff"
                          "cde\x80"),
              feedAll(d, wire));
    EXPECT_EQ(cmd(kWONT, kTerminalType), d.TakeReplies());
}

TEST(TelnetDecoder, WindowSizeReportsGiveTheRows) {
    TelnetDecoder d;
    d.Start();
    EXPECT_EQ(0, d.WindowRows());
    // 80 columns, 24 rows; then 300 columns (a byte 255 doubled inside) and 50 rows, inside a
    // line of data.
    EXPECT_EQ("ab", feedAll(d, cmd(kWILL, kWindowSize) + "a" +
                                   std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9) + "b"));
    EXPECT_EQ(24, d.WindowRows());
    EXPECT_EQ(80, d.WindowCols());
    // Sizes are two bytes each, high byte first: 0x012C is 300 columns and 0x0032 is 50 rows.
    feedAll(d, std::string("\xff\xfa\x1f\x01\x2c\x00\x32\xff\xf0", 9));
    EXPECT_EQ(50, d.WindowRows());
    EXPECT_EQ(300, d.WindowCols());
    // The doubled 255 counts once, so five bytes on the wire are the four of a valid report:
    // 0x00FF is 255 columns, 0x0040 is 64 rows.
    feedAll(d, std::string("\xff\xfa\x1f\x00\xff\xff\x00\x40\xff\xf0", 10));
    EXPECT_EQ(64, d.WindowRows());
    EXPECT_EQ(255, d.WindowCols());
    // A report of the wrong length, or another option's subnegotiation, changes nothing.
    feedAll(d, std::string("\xff\xfa\x1f\x00\x50\x00\xff\xf0", 8));
    // This payload has the right length and would give 32 rows if the option number were not
    // checked.
    feedAll(d, std::string("\xff\xfa\x18\x00\x50\x00\x20\xff\xf0", 9));
    EXPECT_EQ(64, d.WindowRows());
    EXPECT_EQ("", d.TakeReplies());
}

TEST(TelnetDecoder, RandomWireNeverBreaksTheReplies) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(11);
    const uint8_t interesting[] = {kIAC, kWILL, kWONT, kDO, kDONT, kSB, kSE, kEcho, kBinary, 'x'};
    for (int round = 0; round < 2000; ++round) {
        TelnetDecoder d;
        d.Start();
        for (int i = 0; i < 40; ++i) {
            // Half the bytes come from the list, since evenly random ones would seldom form whole
            // commands.
            uint8_t b = rng() % 2 ? interesting[rng() % std::size(interesting)]
                                  : static_cast<uint8_t>(rng());
            d.Feed(b);
        }
        std::string replies = d.TakeReplies();
        ASSERT_EQ(0u, replies.size() % 3);
        for (size_t i = 0; i < replies.size(); i += 3) {
            EXPECT_EQ(kIAC, static_cast<uint8_t>(replies[i]));
            uint8_t c = static_cast<uint8_t>(replies[i + 1]);
            // WILL, WONT, DO and DONT are consecutive codes, so a range check covers all four.
            EXPECT_TRUE(c >= kWILL && c <= kDONT);
        }
    }
}

TEST(TelnetEncode, DoublesIacAndPadsLoneCr) {
    struct Case {
        std::string in;
        bool binary;
        std::string out;
    };
    // Without binary, a CR not followed by LF gets a NUL, even as the last byte of the text; with
    // binary it goes out bare, but 255 is still doubled.
    const Case cases[] = {
        {"a\xff"
         "b",
         true,
         "a\xff\xff"
         "b"},
        {"line\r\n", false, "line\r\n"},
        {"back\rover", false, std::string("back\r\0over", 10)},
        {"end\r", false, std::string("end\r\0", 5)},
        {"back\rover", true, "back\rover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, TelnetEncode(c.in, c.binary));
    }
}

TEST(CrFolding, EnterArrivesAsOneCr) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a\r\nb", "a\rb"},
        {std::string("a\r\0b", 4), "a\rb"},
        {"\r\r\n", "\r\r"},
        {"\n\n", "\r\r"},                                // a lone LF is Enter too
        {std::string("\0x", 2), std::string("\0x", 2)},  // NUL not after CR stays
        {"\r\n\n", "\r\r"},
        {"a\nb\r\n", "a\rb\r"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, as it remembers a CR from one byte to the next. In CR LF
        // LF the first LF is swallowed by the CR and the second is an Enter of its own, giving two
        // CRs.
        CrFolding f;
        std::string out;
        for (char ch : c.in)
            if (auto b = f.Feed(static_cast<uint8_t>(ch))) out += static_cast<char>(*b);
        EXPECT_EQ(c.out, out);
    }
}

}  // namespace mx
