#include "chat/sysop_diagnostics.h"

#include <array>
#include <charconv>
#include <string_view>

#include "platform/memory_figures.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

namespace {

struct ConfigRow {
    const char* label;
    std::string (*value)(const Config& c);
};

// In the order the sysop has always seen them, the settings of the once reserved lines last.
// Directories are shown as the program uses them (trimmed, upper case); numbers and flags as
// they are held, so a CussBuffer switched off at start-up for a missing bad-word list shows 0
// whatever the file says.
const std::array<ConfigRow, 21> kConfigRows = {{
    {"Cfg.RamPath..........", [](const Config& c) { return Trim(c.RamPath); }},
    {"Cfg.MaxNodes.........", [](const Config& c) { return Dec(c.MaxNodes); }},
    {"Cfg.MaxMsg...........", [](const Config& c) { return Dec(c.MaxMsg); }},
    {"Cfg.SimpleTimeOut....", [](const Config& c) { return Dec(c.SimpleTimeOut); }},
    {"Cfg.ComplexTimeOut...", [](const Config& c) { return Dec(c.ComplexTimeOut); }},
    {"Cfg.DataPath.........", [](const Config& c) { return Trim(c.DataPath); }},
    {"Cfg.MXPath...........", [](const Config& c) { return Trim(c.MXPath); }},
    {"Cfg.CussBuffer.......", [](const Config& c) { return Dec(c.CussBuffer); }},
    {"Cfg.TimePercent......", [](const Config& c) { return Dec(c.TimePercent); }},
    {"Cfg.HandShaking......", [](const Config& c) { return Dec(c.HandShaking); }},
    {"Cfg.StatusLine.......", [](const Config& c) { return Dec(c.StatusLine); }},
    {"Cfg.MaxGiveTime......", [](const Config& c) { return Dec(c.MaxGiveTime); }},
    {"Cfg.FileLocking......", [](const Config& c) { return Dec(c.FileLocking); }},
    {"Cfg.FileLogging......", [](const Config& c) { return Dec(c.FileLogging); }},
    {"Cfg.UseFOSSIL........", [](const Config& c) { return Dec(c.UseFOSSIL); }},
    {"Cfg.GenderColor......", [](const Config& c) { return Dec(c.GenderColor); }},
    {"Cfg.DVSupport........", [](const Config& c) { return Dec(c.DVSupport); }},
    {"Cfg.HideReals........", [](const Config& c) { return Dec(c.HideReals); }},
    {"Cfg.UseAlias.........", [](const Config& c) { return Dec(c.UseAlias); }},
    {"Cfg.RecentLines......", [](const Config& c) { return Dec(c.RecentLines); }},
    {"Cfg.NeutralPronouns..", [](const Config& c) { return Dec(c.NeutralPronouns); }},
}};

}  // namespace

std::string VersionText(float version) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), version);
    if (ec != std::errc()) return "-1";
    return std::string(buffer.data(), end);
}

void ShowConfig(Session& s) {
    WriteLine(s, "@0F@Configuration");
    WriteLine(s, "@07@~~~~~~~~~~~~~@03@");
    for (const ConfigRow& row : kConfigRows)
        WriteLine(s, std::string(row.label) + row.value(s.board.Cfg));
    WriteLine(s);
}

void ShowMemory(Session& s) {
    MemoryFigures figures = QueryMemory();
    WriteLine(s, "@0F@Free Space");
    WriteLine(s, "@07@~~~~~~~~~~@03@");
    WriteLine(s, "Largest..." + Dec(figures.largestBlock));
    WriteLine(s, "Heap......" + Dec(figures.freeHeap));
    WriteLine(s);
    WriteLine(s, "@0F@Messaging");
    WriteLine(s, "@07@~~~~~~~~~@03@");
    WriteLine(s, "CurrMsg......." + Dec(s.ring.CurrMsg()));
    // Nothing here times out on an index: the line stays, with its zero, for sysops who read it.
    WriteLine(s, "IdxTimeOuts...0");
    WriteLine(s);
    WriteLine(s, "@0F@Error Handler");
    WriteLine(s, "@07@~~~~~~~~~~~~~@03@");
    WriteLine(s, "Error Handler......" + Dec(s.trap.ErrorLevel));
    WriteLine(s, "Sharing Errors....." + Dec(s.board.retry.ShareErrors));
    WriteLine(
        s, "Last Share Error..." + s.board.retry.LastShareDate + " " + s.board.retry.LastShareTime);
    WriteLine(s);
}

void ShowDesqView(Session& s) {
    // There is no multitasker to ask on this system: the display says so as it always has.
    WriteLine(s, "DesqView Version: " + VersionText(kNoMultitasker));
}

}  // namespace mx
