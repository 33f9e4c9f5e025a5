#include "platform/key_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mx {
namespace {

using namespace std::chrono_literals;
using Time = KeyStream::Clock::time_point;

std::vector<std::string> takeAll(KeyStream& keys) {
    std::vector<std::string> out;
    while (!keys.Empty()) out.push_back(keys.TakeKey());
    return out;
}

void feed(KeyStream& keys, std::string_view bytes, Time at) {
    for (char c : bytes) keys.Feed(static_cast<uint8_t>(c), at);
}

TEST(KeyStream, ALoneEscIsTheEscapeKeyOnlyAfterTheWait) {
    KeyStream keys(100ms, 64);
    const Time t0{};
    feed(keys, "a\x1b", t0);
    EXPECT_EQ((std::vector<std::string>{"a"}), takeAll(keys));
    EXPECT_EQ(100, keys.MsUntilExpire(t0));
    keys.Expire(t0 + 99ms);
    EXPECT_TRUE(keys.Empty());
    EXPECT_EQ(1, keys.MsUntilExpire(t0 + 99ms));
    keys.Expire(t0 + 100ms);
    EXPECT_EQ((std::vector<std::string>{"\x1b"}), takeAll(keys));
    EXPECT_EQ(-1, keys.MsUntilExpire(t0 + 100ms));

    // The rest of a sequence in time makes it a key; after the wait it is a key of its own.
    feed(keys, "\x1b", t0);
    feed(keys, "[A", t0 + 50ms);
    EXPECT_EQ((std::vector<std::string>{ExtendedKey(kScanUp)}), takeAll(keys));
    feed(keys, "\x1b", t0);
    feed(keys, "x", t0 + 150ms);
    EXPECT_EQ((std::vector<std::string>{"\x1b", "x"}), takeAll(keys));
    // A sequence cut off before its end is dropped at the pause; what follows is typed.
    feed(keys, "\x1b[1", t0);
    keys.Expire(t0 + 1s);
    feed(keys, "!", t0 + 1s);
    EXPECT_EQ((std::vector<std::string>{"!"}), takeAll(keys));
}

TEST(KeyStream, ClearForgetsWhatIsUnderWay) {
    KeyStream keys(40ms, 64);
    feed(keys, "ab\x1b[1", Time{});
    keys.Clear();
    feed(keys, "~", Time{});  // the rest of the forgotten sequence is a key of its own
    EXPECT_EQ((std::vector<std::string>{"~"}), takeAll(keys));
    feed(keys, "\xc3", Time{});
    keys.Clear();
    feed(keys, "\xa9x", Time{});  // and a forgotten character's last byte a stray one
    EXPECT_EQ((std::vector<std::string>{"?", "x"}), takeAll(keys));
}

TEST(KeyStream, EnterInEveryFormIsOneCr) {
    KeyStream keys(40ms, 64, Charset::Cp437);
    feed(keys, std::string("a\rb\r\nc\r\0d\ne\n\n", 14), Time{});
    EXPECT_EQ(
        (std::vector<std::string>{"a", "\r", "b", "\r", "c", "\r", "d", "\r", "e", "\r", "\r"}),
        takeAll(keys));
}

TEST(KeyStream, TheLimitKeepsWholeKeys) {
    KeyStream keys(40ms, 3);
    feed(keys, "ab\x1b[Ac", Time{});
    // "a" and "b" fill two of three bytes: the extended key does not fit, "c" does.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), takeAll(keys));
    feed(keys, "\x1b[3~x", Time{});
    EXPECT_EQ((std::vector<std::string>{ExtendedKey(kScanDelete), "x"}), takeAll(keys));
}

}  // namespace
}  // namespace mx
