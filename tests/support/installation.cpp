/*
 * Builds a board's directory tree for a test and points sessions and boards at it. The constructor
 * writes the text table and the optional files; the configure overloads later copy paths and
 * limits from the same stored options into a Board or Session. TestNode and TestBoard call
 * configure while being constructed, so the Installation comes first, and a node's shared files
 * are opened only by its open().
 */
#include "support/installation.h"

#include <filesystem>

#include "files/text_source.h"
#include "files/text_table.h"
#include "startup/error_trap.h"
#include "startup/open_shared.h"
#include "util/strings.h"

namespace mx::test {

Installation::Installation() : Installation(Options{}) {}

Installation::Installation(Options options) : options_(std::move(options)) {
    for (const char* sub : {"DATA", "RAM", "BOARD"})
        std::filesystem::create_directories(dir_.file(sub));

    std::map<int, std::string> texts;
    for (int n = 1; n <= options_.generatedTexts; ++n)
        texts[n] = std::string("[").append(Dec(n)).append("]@SUB@");
    // Applied after the generated texts, so an entry replaces the one with its number; a number
    // above generatedTexts adds a text.
    for (const auto& [n, text] : options_.texts) texts[n] = text;
    dir_.write("DATA/MURMURIX.DAT", CompileTextTable(texts));

    if (!options_.sysops.empty()) {
        std::string lines;
        for (const std::string& line : options_.sysops) lines += line + "\r\n";
        dir_.write("DATA/SYSOPS.LST", lines);
    }
    // Zero writes an empty file, which is not the same as no file; the cast never sees a negative
    // size.
    if (options_.nodeInfoBytes >= 0)
        dir_.write("BOARD/NODEINFO.DAT",
                   std::string(static_cast<size_t>(options_.nodeInfoBytes), '\0'));
}

std::string Installation::dataPath() const { return dir_.file("DATA") + "/"; }
std::string Installation::ramPath() const { return dir_.file("RAM") + "/"; }
std::string Installation::boardPath() const { return dir_.file("BOARD") + "/"; }

void Installation::configure(Board& b) const {
    b.Cfg.DataPath = dataPath();
    b.Cfg.RamPath = ramPath();
    b.Cfg.MXPath = boardPath();
    b.Cfg.MaxNodes = options_.maxNodes;
    b.Cfg.MaxMsg = options_.maxMsg;
    b.Cfg.FileLocking = options_.fileLocking ? 1 : 0;
    b.Cfg.FileLogging = 1;
}

void Installation::configure(Session& s, int node, std::string_view callerName) const {
    configure(s.board);
    s.drop.NodeNumber = static_cast<int16_t>(node);
    s.board.Node = s.drop.NodeNumber;
    s.drop.CallerName = PadTo(callerName, 25);
    s.drop.ComPort = 0;
    s.drop.MinutesLeft = 60;
    s.drop.GraphicsMode = 1;
    s.switches.LocalMode = true;
}

// The platform member is declared before the board, so it exists when the board is constructed
// from it and outlives it.
TestBoard::TestBoard(const Installation& inst, std::shared_ptr<FakeClock> clock)
    : platform(clock), board(platform) {
    inst.configure(board);
}

TestNode::TestNode(const Installation& inst, int node, std::string_view callerName,
                   std::shared_ptr<FakeClock> clock)
    : platform(clock), s(platform) {
    inst.configure(s, node, callerName);
}

void TestNode::open() {
    OpenSharedFiles(s);
    InstallErrorTrap(s, 2);
}

}  // namespace mx::test
