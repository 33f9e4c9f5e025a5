/*
 * Checks how a stream of terminal bytes becomes keys, covering plain characters, escape sequences,
 * UTF-8 letters and cursor position reports. The helpers feed a decoder one byte at a time, join
 * what Feed returns, add what Expire gives for a pause, and cut the result into keys. A key is
 * either one byte or a zero byte followed by a scan code, so the tables compare lists of keys and
 * not raw text. Cursor reports stay out of the keys and are fetched with TakeCursorReport.
 */
#include "platform/keyboard_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace mx {
namespace {

// The keys of a text of keys, one by one.
std::vector<std::string> split(std::string_view keys) {
    std::vector<std::string> out;
    while (!keys.empty()) {
        // One for an ordinary key, two for an extended one: "a", zero, 72 splits into "a" and the
        // up arrow. The loop relies on a length of at least one for text that is not empty.
        const size_t n = FirstKeyLength(keys);
        out.emplace_back(keys.substr(0, n));
        keys.remove_prefix(n);
    }
    return out;
}

// All keys a byte string gives, with Expire at the end as after a pause.
std::vector<std::string> decode(std::string_view bytes, bool pauseAtEnd = true,
                                Charset charset = Charset::Utf8) {
    // A new decoder for each call, so nothing half-read in one case reaches the next.
    KeyboardDecoder d(charset);
    std::string keys;
    for (char c : bytes) keys += d.Feed(static_cast<uint8_t>(c));
    // A lone ESC stays undecided until this call, which makes it the Escape key; a sequence that
    // was cut off is dropped here instead.
    if (pauseAtEnd) keys += d.Expire();
    return split(keys);
}

std::string ext(int scan) { return ExtendedKey(static_cast<uint8_t>(scan)); }

}  // namespace

TEST(KeyboardDecoder, SequencesOfCommonTerminals) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> keys;
    };
    // Several forms lead to one scan code: F1 is 59 from both "\x1bOP" and "\x1b[11~", and
    // modifiers are ignored, so "\x1b[21;2~" is the same F10 as "\x1b[21~". The tilde numbers have
    // gaps (15 is F5, 17 is F6), so a scan code is not the number plus a fixed offset.
    const Case cases[] = {
        {"plain", "aZ \r", {"a", "Z", " ", "\r"}},
        {"NUL is no key", std::string("a\0b", 3), {"a", "b"}},
        {"DEL is backspace", "\x7f", {"\b"}},
        {"F10 xterm", "\x1b[21~", {ext(68)}},
        {"F10 with shift", "\x1b[21;2~", {ext(68)}},
        {"F1 SS3", "\x1bOP", {ext(59)}},
        {"F4 SS3", "\x1bOS", {ext(62)}},
        {"F1 vt220", "\x1b[11~", {ext(59)}},
        {"F5", "\x1b[15~", {ext(63)}},
        {"F6", "\x1b[17~", {ext(64)}},
        {"F12", "\x1b[24~", {ext(134)}},
        {"F3 Linux console", "\x1b[[C", {ext(61)}},
        {"modified F2", "\x1b[1;5Q", {ext(60)}},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
        {"ctrl-arrow", "\x1b[1;5C", {ext(77)}},
        {"home end SS3", "\x1bOH\x1bOF", {ext(71), ext(79)}},
        {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
        {"keypad enter", "\x1bOM", {"\r"}},
        {"shift-tab", "\x1b[Z", {ext(15)}},
        {"UTF-8 to CP437", "\xc3\xa9\xc2\xa3\xe2\x94\x82", {"\x82", "\x9c", "\xb3"}},
        {"typographic UTF-8", "\xe2\x80\x99\xe2\x80\xa6", {"'", ".", ".", "."}},
        {"UTF-8 without a PC glyph", "\xe4\xb8\xad", {"?"}},
        {"stray continuation bytes", "\x80\xbf", {"?", "?"}},
        {"lone ESC after a pause", "\x1b", {"\x1b"}},
        {"ESC ESC", "\x1b\x1b", {"\x1b", "\x1b"}},
        // Escape and a key typed at once (or Alt with it): the key is not lost.
        {"ESC then a letter",
         "\x1b"
         "after",
         {"\x1b", "a", "f", "t", "e", "r"}},
        {"ESC then a UTF-8 letter", "\x1b\xc3\xa9", {"\x1b", "\x82"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.keys, decode(c.bytes));
    }
}

TEST(KeyboardDecoder, UnknownSequencesAreDroppedWhole) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"unknown tilde number", "\x1b[99~"},
        {"mouse report", "\x1b[<0;12;5M"},
        {"focus in", "\x1b[I"},
        {"private mode", "\x1b[?1;2c"},
        {"intermediate", "\x1b[1 q"},
        {"bracketed paste start", "\x1b[200~"},
        {"SS3 unknown", "\x1bOx"},
        {"linux unknown", "\x1b[[Z"},
        {"overlong parameters", "\x1b[1111111111111111111111111111111111~"},
        {"tilde number past 32 bits", "\x1b[4294967298~"},  // 2 (Insert) modulo 2^32
        {"cancelled", "\x1b[12\x18"},
        {"a cursor position report", "\x1b[12;40R"},
        {"cut-off sequence at a pause", "\x1b[1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing of the sequence leaks, and the key after it still arrives.
        std::string bytes = c.bytes;
        // No pause comes between the sequence and "k", so the sequence has to end by its own last
        // byte, or by the cancel byte 0x18, for the key to get through.
        std::vector<std::string> after = decode(bytes + "k");
        std::vector<std::string> want = {"k"};
        // The case's name selects the check, so renaming that case changes what is tested. Its
        // "\x1b[1" is still open, and a "k" right behind it would be taken as the final byte of
        // the sequence; only the pause can end it, and no key may result.
        if (std::string(c.name).find("at a pause") != std::string::npos) {
            EXPECT_TRUE(decode(bytes).empty());
        } else {
            EXPECT_EQ(want, after);
        }
    }
}

TEST(KeyboardDecoder, InterruptedSequenceGivesWayToTheNextByte) {
    // A sequence cut by a control key or a new ESC: the sequence is dropped, the rest counts.
    EXPECT_EQ((std::vector<std::string>{"\r"}), decode("\x1b[1\r"));
    EXPECT_EQ((std::vector<std::string>{ext(72)}), decode("\x1b[1\x1b[A"));
    // A UTF-8 character cut short is one "?"; a pause does not cut it.
    EXPECT_EQ((std::vector<std::string>{"?", "x"}), decode("\xc3x"));
    // ESC cannot continue the character, so the half-read 0xC3 becomes "?" and the ESC still
    // starts a sequence of its own.
    EXPECT_EQ((std::vector<std::string>{"?", ext(72)}), decode("\xc3\x1b[A"));
    KeyboardDecoder d;
    EXPECT_EQ("", d.Feed(0xC3));
    // Expire drops half an escape sequence but keeps half a character: 0xC3 waits here, and 0xA9
    // then completes it to 0x82.
    EXPECT_EQ("", d.Expire());
    EXPECT_EQ("\x82", d.Feed(0xA9));
}

// In this charset 0xC3 0xA9 are two keys, where UTF-8 would make them the single key 0x82. Escape
// sequences and DEL are treated the same in both.
TEST(KeyboardDecoder, Cp437TerminalsSendThePcBytes) {
    // A BBS terminal sends the PC's own bytes; its keys are decoded as any terminal's.
    EXPECT_EQ((std::vector<std::string>{"\x82", "\xc3", "\xa9", "\xff", ext(83), "\b"}),
              decode("\x82\xc3\xa9\xff\x1b[3~\x7f", true, Charset::Cp437));
}

// A report ends in R, as some forms of F3 do. The row and column, here 3 and 17, tell it apart
// from the bare "\x1b[R", which is the key.
TEST(KeyboardDecoder, CursorReportsAreAnswersNotKeys) {
    KeyboardDecoder d;
    std::string keys;
    for (char c : std::string("a\x1b[3;17Rb")) keys += d.Feed(static_cast<uint8_t>(c));
    EXPECT_EQ("ab", keys);
    std::optional<CursorReport> report = d.TakeCursorReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(3, report->row);
    EXPECT_EQ(17, report->col);
    // Taking a report removes it, so the same answer is not handed out twice.
    EXPECT_FALSE(d.TakeCursorReport());
    // F3 in its plain forms is still F3.
    EXPECT_EQ((std::vector<std::string>{ext(61), ext(61)}), decode("\x1bOR\x1b[R"));
}

TEST(KeyboardDecoder, RandomBytesNeverLeakEscapeOrUnknownScanCodes) {
    // The scan codes the decoder may produce. A key added to the decoder must be added here too,
    // or this test fails once the random bytes happen to form it.
    const std::set<int> scans = {15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68, 71,
                                 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
    // Fragments of real sequences, used for about three draws in four, since evenly random bytes
    // would seldom get far into a sequence.
    const std::string pieces[] = {"\x1b", "[",    "O",    "1", ";",  "2", "~",    "A", "P", "[",
                                  "\xc3", "\xa9", "\x7f", "x", "\r", "?", "\xe2", "M", "<"};
    // The fixed seed gives the same byte strings on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i) {
            if (rng() % 4 == 0)
                bytes += static_cast<char>(rng() % 256);
            else
                bytes += pieces[rng() % std::size(pieces)];
        }
        for (Charset charset : {Charset::Utf8, Charset::Cp437}) {
            for (const std::string& key : decode(bytes, true, charset)) {
                ASSERT_FALSE(key.empty());
                // A typed NUL gives no key, so a leading zero can only mark an extended key.
                if (key[0] == '\0') {
                    ASSERT_EQ(2u, key.size());
                    EXPECT_TRUE(scans.count(static_cast<uint8_t>(key[1]))) << int(key[1]);
                } else {
                    ASSERT_EQ(1u, key.size());
                }
            }
        }
        KeyboardDecoder d;
        for (char c : bytes) d.Feed(static_cast<uint8_t>(c));
        d.Expire();
        // Expire must settle any half-read sequence. A round may end in a lone 0xC3, which Expire
        // keeps, so Pending must not count a half-read character.
        EXPECT_FALSE(d.Pending());
    }
}

}  // namespace mx
