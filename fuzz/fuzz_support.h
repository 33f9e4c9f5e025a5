#pragma once
// Helpers shared by the fuzz targets: splitting input into the lines a text file would give,
// a node on a test installation set up once per process, and a check that fails loudly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/node_table.h"
#include "support/installation.h"

namespace mx::fuzz {

/// Aborts (a finding for libFuzzer) when a property does not hold.
#define MX_FUZZ_CHECK(condition)                                                               \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// The lines a text file of these bytes gives when read line by line: CR LF, LF or a lone CR
/// ends a line, an end-of-file byte (26) ends the file.
inline std::vector<std::string> SplitLines(std::string_view bytes) {
    if (size_t eof = bytes.find('\x1a'); eof != std::string_view::npos)
        bytes = bytes.substr(0, eof);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(pos));
            break;
        }
        lines.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return lines;
}

/// Takes bytes off the front of the input; past its end every byte is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : rest_(AsText(data, size)) {}
    uint8_t byte() {
        if (rest_.empty()) return 0;
        auto b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    bool flag() { return (byte() & 1) != 0; }
    /// Up to n bytes.
    std::string_view take(size_t n) {
        std::string_view out = rest_.substr(0, n);
        rest_.remove_prefix(out.size());
        return out;
    }
    /// The bytes up to the next LF (which is consumed), or all that is left.
    std::string_view line() {
        size_t end = rest_.find('\n');
        std::string_view out = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return out;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

/// Another caller in the node table of the installation.
inline void PutOtherNode(Session& s, int n, std::string_view handle, char gender, int16_t room) {
    NodeRecord r;
    r.Active = 1;
    r.RealName = std::string(handle) + " Test";
    r.Handle = std::string(handle);
    r.Gender = gender;
    r.Room = room;
    WriteNode(s.board, n, r);
}

/// One node with its shared files open and its caller on a fake port, on an installation of
/// four nodes made once per process (the per-iteration work stays in memory where it can).
/// Node 1 is Ann (F, MAIN), 3 is Cat (M, in its own room), 4 is Dan (no gender, MAIN); the
/// fuzzed node is 2, Bob.
struct FuzzNode {
    FuzzNode() : node(inst, 2, "Bob Jones") {
        node.open();
        node.platform.portOpened = true;
        node.s.connection.PortActive = true;
        node.s.board.Cfg.SimpleTimeOut = 60;
        node.s.board.Cfg.ComplexTimeOut = 600;
        node.s.board.Cfg.MaxGiveTime = 10;
        node.s.drop.PageLength = 24;
        PutOtherNode(node.s, 1, "Ann", 'F', 0);
        PutOtherNode(node.s, 3, "Cat", 'M', 3);
        PutOtherNode(node.s, 4, "Dan", ' ', 0);
        PutOtherNode(node.s, 2, "Bob", 'M', 0);
        node.s.MyNode.Handle = "Bob";
        node.s.MyNode.Gender = 'M';
        node.s.MyNode.Active = 1;
        node.s.MyUser.Handle = "Bob";
        node.s.MyUser.Gender = 'M';
    }
    Session& s() { return node.s; }
    test::FakePort& port() { return node.platform.fakePort; }

    /// The time allowance starts afresh, so no iteration runs out of time because of the
    /// clock moves of the ones before.
    void freshVisit() {
        s().time.StartTick = node.platform.fakeClock().ticks;
        s().time.AllowedTicks = 60 * 1092;
        s().time.TimeWarned = false;
        s().output.StopFlag = 0;
        s().chat.exit = ChatExit::None;
        port().input.clear();
        port().sent.clear();
        port().lost = false;
        node.platform.model = ScreenModel();
    }

    test::Installation inst;
    test::TestNode node;
};

/// The one node of a fuzz process, set up on first use and given a fresh visit for each
/// input; removed with its directory when the run ends.
inline FuzzNode& FreshNode() {
    static FuzzNode node;
    node.freshVisit();
    return node;
}

}  // namespace mx::fuzz
