#include "chat/sysop_diagnostics.h"

#include <array>
#include <charconv>
#include <string_view>

#include "ground/session.h"
#include "platform/memory_figures.h"
#include "terminal/output.h"
#include "util/strings.h"

namespace mx {

namespace {

void writeLine(Session& s, std::string_view text) { OutText(s, text, LineEnd::NewLine); }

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
    writeLine(s, "@0F@Configuration");
    writeLine(s, "@07@~~~~~~~~~~~~~@03@");
    for (const ConfigRow& row : kConfigRows)
        writeLine(s, std::string(row.label) + row.value(s.Cfg));
    writeLine(s, "");
}

void ShowMemory(Session& s) {
    MemoryFigures figures = QueryMemory();
    writeLine(s, "@0F@Free Space");
    writeLine(s, "@07@~~~~~~~~~~@03@");
    writeLine(s, "Largest..." + Dec(figures.largestBlock));
    writeLine(s, "Heap......" + Dec(figures.freeHeap));
    writeLine(s, "");
    writeLine(s, "@0F@Messaging");
    writeLine(s, "@07@~~~~~~~~~@03@");
    writeLine(s, "CurrMsg......." + Dec(s.CurrMsg));
    // No operation counts index time-outs any more; the line stays for sysops who read it.
    writeLine(s, "IdxTimeOuts..." + Dec(0));
    writeLine(s, "");
    writeLine(s, "@0F@Error Handler");
    writeLine(s, "@07@~~~~~~~~~~~~~@03@");
    writeLine(s, "Error Handler......" + Dec(s.trap.ErrorLevel));
    writeLine(s, "Sharing Errors....." + Dec(s.trap.ShareErrors));
    writeLine(s, "Last Share Error..." + s.trap.LastShareDate + " " + s.trap.LastShareTime);
    writeLine(s, "");
}

void ShowDesqView(Session& s) {
    writeLine(s, "DesqView Version: " + VersionText(s.connection.DVVersion));
}

}  // namespace mx
