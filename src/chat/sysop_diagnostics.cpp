#include "chat/sysop_diagnostics.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ground/session.h"
#include "terminal/output.h"
#include "util/strings.h"

namespace mx {

namespace {

void writeLine(Session& s, std::string_view text) { OutText(s, text, LineEnd::NewLine); }

struct ConfigRow {
    const char* label;
    std::string (*value)(const Config& c);
};

// In the order the sysop has always seen them.  Directories are shown as the program uses
// them (trimmed, upper case); numbers and flags as they are held, so a CussBuffer switched off
// at start-up for a missing bad-word list shows 0 whatever the file says.
const std::array<ConfigRow, 19> kConfigRows = {{
    {"Cfg.RamPath..........", [](const Config& c) { return TrimUpper(c.RamPath); }},
    {"Cfg.MaxNodes.........", [](const Config& c) { return Dec(c.MaxNodes); }},
    {"Cfg.MaxMsg...........", [](const Config& c) { return Dec(c.MaxMsg); }},
    {"Cfg.SimpleTimeOut....", [](const Config& c) { return Dec(c.SimpleTimeOut); }},
    {"Cfg.ComplexTimeOut...", [](const Config& c) { return Dec(c.ComplexTimeOut); }},
    {"Cfg.DataPath.........", [](const Config& c) { return TrimUpper(c.DataPath); }},
    {"Cfg.MXPath...........", [](const Config& c) { return TrimUpper(c.MXPath); }},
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
}};

/// The first whole number in a text (a figure of a /proc or cgroup file); -1 when none.
int64_t firstNumber(std::string_view text) {
    size_t i = text.find_first_of("0123456789");
    if (i == std::string_view::npos) return -1;
    int64_t value = -1;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : -1;
}

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
int64_t systemAvailable() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            int64_t kib = firstNumber(line);
            return kib < 0 ? -1 : kib * 1024;
        }
    }
    return -1;
}

/// What is left under the cgroup (v2) memory limit of this process; -1 when unlimited or
/// unknown.
int64_t cgroupAvailable() {
    std::string dir = "/sys/fs/cgroup";
    std::istringstream groups(readSmallFile("/proc/self/cgroup"));
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) == 0) {
            std::string sub = line.substr(3);
            if (sub != "/" && !readSmallFile(dir + sub + "/memory.max").empty()) dir += sub;
            break;
        }
    }
    std::string max = readSmallFile(dir + "/memory.max");
    if (max.empty() || max.rfind("max", 0) == 0) return -1;
    int64_t limit = firstNumber(max);
    int64_t used = firstNumber(readSmallFile(dir + "/memory.current"));
    if (limit < 0 || used < 0) return -1;
    return limit > used ? limit - used : 0;
}

}  // namespace

MemoryFigures QueryMemory() {
    MemoryFigures figures;
    int64_t available = systemAvailable();
    int64_t group = cgroupAvailable();
    if (group >= 0 && (available < 0 || group < available)) available = group;
    figures.largestBlock = available < 0 ? 0 : available;
#if defined(__GLIBC__)
    struct mallinfo2 info = mallinfo2();
    figures.freeHeap = static_cast<int64_t>(info.fordblks);
#endif
    return figures;
}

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
