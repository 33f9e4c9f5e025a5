#include "startup/startup.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "chat/chat_loop.h"
#include "files/config.h"
#include "files/drop_file.h"
#include "files/log.h"
#include "files/open_shared.h"
#include "files/text_table.h"
#include "platform/serial.h"
#include "startup/error_trap.h"
#include "startup/local_print.h"
#include "startup/session.h"
#include "startup/shutdown.h"
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "util/strings.h"

namespace mx {
namespace {

// Lists that are missing hold this many empty entries.
constexpr size_t kMissingListEntries = 5;
constexpr uint32_t kLocalKeyboardFlag = 16;

// A line for the local screen and the log alike.
void printAndLog(Session& s, const std::string& text) {
    PrintLine(s, text);
    LogLine(s, text);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// MXHOME, or HOMEPATH when MXHOME is empty, closed with a backslash unless empty.
std::string homeDirectory(Session& s) {
    std::string dir = s.platform.getEnv("MXHOME");
    if (dir.empty()) dir = s.platform.getEnv("HOMEPATH");
    // A Linux directory (written with "/" and no "\\") is closed the Linux way.
    const bool linuxPath = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
    if (!dir.empty() && !isSeparator(dir.back())) dir += linuxPath ? '/' : '\\';
    return dir;
}

void showEnvironment(Session& s, void (*show)(Session&, const std::string&)) {
    show(s, "MXHOME: " + s.visit.HomeDir);
    show(s, "MXIRQID: " + s.visit.IrqText);
    show(s, "MXBASEID: " + s.visit.BaseText);
}

// The whole text as a number in the given base and range, or nothing.
std::optional<int> wholeNumber(std::string_view text, int base, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    if (value < 0 || value > high) return {};
    return value;
}

// The IRQ number and the UART base address from their environment texts.  The base text's
// first character is skipped whatever it is, so 2F8 is written x2F8.  A text that is not a
// number is reported and counts as 0, as an empty one does.
void portNumbersFromEnvironment(Session& s) {
    Visit& v = s.visit;
    v.IrqNumber = 0;
    v.BaseAddress = 0;
    if (!v.IrqText.empty()) {
        if (auto irq = wholeNumber(Trim(v.IrqText), 10, std::numeric_limits<int16_t>::max()))
            v.IrqNumber = static_cast<int16_t>(*irq);
        else
            printAndLog(s, "MXIRQID \"" + v.IrqText + "\" is not a number; IRQ 0 is used.");
    }
    if (!v.BaseText.empty()) {
        std::string digits = Trim(std::string_view(v.BaseText).substr(1));
        if (auto base = wholeNumber(digits, 16, std::numeric_limits<int16_t>::max()))
            v.BaseAddress = static_cast<int16_t>(*base);
        else
            printAndLog(s, "MXBASEID \"" + v.BaseText +
                               "\" is not a hexadecimal address after its first character; "
                               "base address 0 is used.");
    }
}

// HALT.!!! in the data directory stops every node before it touches anything.
void checkHaltSemaphore(Session& s) {
    if (s.files.search.FindFile(DirPrefix(s.Cfg.DataPath) + "HALT.!!!") != "HALT.!!!") return;
    printAndLog(s, "HALT semaphore present, Murmurix aborted...");
    EndProgram(s);
}

void checkNodeNumber(Session& s) {
    // Node numbers index 256-entry tables (ignoring, invitations): a node above 255 cannot
    // take part whatever the configuration says.
    if (s.drop.NodeNumber > 0 && s.drop.NodeNumber <= s.Cfg.MaxNodes &&
        s.drop.NodeNumber <= kMaxNodeNumber)
        return;
    printAndLog(s, "Invalid Node-ID, Murmurix aborted...");
    WaitOneSecond(s);
    EndProgram(s);
}

void openPort(Session& s) {
    Visit& v = s.visit;
    printAndLog(s, "Opening Port #" + Dec(v.PortNumber) + " at " + Dec(s.drop.PortBaud));
    PortSettings settings;
    settings.port = v.PortNumber;
    settings.irq = v.IrqNumber;
    settings.dataBits = s.drop.DataBits;
    settings.parity = 0;
    settings.baud = s.drop.PortBaud;
    settings.handshake = s.Cfg.HandShaking;
    settings.fossil = s.Cfg.UseFOSSIL != 0;
    PortOpen(s, settings);
    if (!v.LocalMode) {
        PortSetCarrierWatch(s, 2);
        PortFlushInput(s);
    }
    v.PortActive = true;
    // The banner names the back end actually in use, known only now that the port is open.
    v.KitId = PortNotice(s);
}

void checkBadUsers(Session& s) {
    const std::string dir = DirPrefix(s.Cfg.DataPath);
    if (s.files.search.FindFile(dir + "BADUSERS.LST") != "BADUSERS.LST") return;
    printAndLog(s, "Opening " + dir + "BADUSERS.LST...");
    LineReader reader(dir + "BADUSERS.LST");
    const std::string caller = TrimUpper(s.drop.CallerName);
    while (!reader.AtEnd()) {
        if (TrimUpper(reader.ReadLine()) == caller) {
            DisplayFile(s, dir + "BADUSER.BBS");
            RaiseAbort();
        }
    }
}

enum class ListForm { TrimUpper, AsRead };

// A list file of the data directory: true and its lines when present, false when missing.
bool loadList(Session& s, const char* name, ListForm form, std::vector<std::string>& list) {
    const std::string dir = DirPrefix(s.Cfg.DataPath);
    if (s.files.search.FindFile(dir + name) != name) {
        list.assign(kMissingListEntries, std::string());
        return false;
    }
    printAndLog(s, "Opening " + dir + name + "...");
    LineReader reader(dir + name);
    list.clear();
    while (!reader.AtEnd()) {
        std::string line = reader.ReadLine();
        if (form == ListForm::AsRead) {
            list.push_back(line);
            continue;
        }
        // A blank line is no word: as an entry it would be found in every handle and in
        // every line with two spaces.
        std::string entry = TrimUpper(line);
        if (!entry.empty()) list.push_back(std::move(entry));
    }
    return true;
}

void banner(Session& s) {
    OutText(s, std::string("@0F@Murmurix(tm) ") + kVersion, LineEnd::NewLine);
    OutText(s, "@07@" + s.visit.KitId, LineEnd::NewLine);
    OutText(s, "", LineEnd::NewLine);
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
    std::string tail;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) tail += ' ';
        tail += args[i];
    }
    size_t b = tail.find_first_not_of(' ');
    return Upper(b == std::string::npos ? std::string() : tail.substr(b));
}

bool HasSwitch(const std::string& tail, const std::string& word) {
    return tail.find(word) != std::string::npos;
}

int32_t TimeAllowance(int32_t minutesLeft, int16_t timePercent) {
    double ticks = (static_cast<double>(minutesLeft) * kTicksPerMinute) * (timePercent * 0.01);
    double rounded = std::round(ticks);
    // A board that writes a huge "unlimited" minutes count gets the longest allowance there
    // is instead of a wrapped, negative one.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

void RunStartup(Session& s) {
    Visit& v = s.visit;
    Platform& platform = s.platform;

    // The file layer's fixed one-character texts are constants here; the board's user lines
    // start empty.
    s.drop.UserInfoLines = {};
    s.drop.UserInfoValid = 0;

    v.KitId = PortNotice(s);

    const std::string tail = CommandTail(s.args);
    v.LocalMode = HasSwitch(tail, "LOCAL");
    platform.attachConsole(v.LocalMode);
    ScreenModel& screen = platform.screen();
    screen.SetColor(7, 0);
    screen.SetWindow(1, screen.rows());
    screen.ClearWindow();
    screen.GotoRC(1, 1);
    platform.present();

    v.NoErrorTrap = HasSwitch(tail, "NOERR");
    v.InitMode = HasSwitch(tail, "INIT");
    v.NoFossil = HasSwitch(tail, "NOF");
    if (!v.NoErrorTrap) InstallErrorTrap(s, 1);

    v.HomeDir = homeDirectory(s);
    v.IrqText = platform.getEnv("MXIRQID");
    v.BaseText = platform.getEnv("MXBASEID");
    showEnvironment(s, [](Session& session, const std::string& text) { PrintLine(session, text); });

    if (v.InitMode) {
        MakeTestDropFile(s);
    } else {
        ReadDropFile(s);
        ReadUserInfo(s);
    }
    ReadConfig(s);
    OpenLog(s);
    LogLine(s, "Log Opened.");

    checkHaltSemaphore(s);
    checkNodeNumber(s);

    portNumbersFromEnvironment(s);
    showEnvironment(s, [](Session& session, const std::string& text) { LogLine(session, text); });

    if (s.drop.ComPort <= 0 && !v.LocalMode) {
        v.LocalMode = true;
        platform.attachConsole(true);
    }
    v.PortNumber = v.LocalMode ? 0 : s.drop.ComPort;
    if (v.NoFossil) {
        s.Cfg.UseFOSSIL = 0;
        printAndLog(s, "FOSSIL support turned off by command line.");
    }
    // PortOpen takes any number above 4 as the UART's base address.
    if (v.PortNumber != 0 && v.BaseAddress != 0) v.PortNumber = v.BaseAddress;

    // A 7-bit caller is not served: the port stays closed and the caller sees nothing.
    if (s.drop.GraphicsMode == -1) ClosingStep(s);

    openPort(s);
    checkBadUsers(s);

    OpenSharedFiles(s);
    if (v.InitMode) ClosingStep(s);
    if (!v.NoErrorTrap) InstallErrorTrap(s, 2);

    // Without a bad-word list there is nothing to filter against.
    if (!loadList(s, "MURMURIX.BAD", ListForm::TrimUpper, v.BadWords)) s.Cfg.CussBuffer = 0;
    loadList(s, "MURMURIX.LST", ListForm::AsRead, v.Actions);

    v.IgnoreTable.fill(0);
    if (!v.LocalMode) v.CarrierHandlerInstalled = true;

    ClearScreen(s);
    banner(s);

    v.LocalKeyboard = v.LocalMode || (s.nodeInfo.NodeFlags & kLocalKeyboardFlag) != 0;
    v.DVVersion = s.Cfg.DVSupport ? DVDetect(s) : -1.0f;
    v.GivenMinutes = 0;
    v.TimeWarned = false;
    v.StartTick = platform.clock().Ticks();
    v.AllowedTicks = TimeAllowance(s.drop.MinutesLeft, s.Cfg.TimePercent);

    if (s.drop.MinutesLeft <= 1) {
        LogLine(s, Trim(s.drop.CallerName) + " out of time...");
        OutText(s, "", LineEnd::NewLine);
        OutText(s, GetText(s, Text::OutOfTimeGoodbye), LineEnd::NewLine);
        OutText(s, "", LineEnd::NewLine);
        NormalWayOut(s);
    }

    // Whole minutes, rounded down.
    int64_t minutes = v.AllowedTicks / static_cast<int64_t>(kTicksPerMinute);
    if (v.AllowedTicks < 0 && v.AllowedTicks % static_cast<int64_t>(kTicksPerMinute) != 0)
        --minutes;
    OutText(s, GetText(s, Text::MinutesLeft, Dec(minutes)), LineEnd::NewLine);
    RunChat(s);
    NormalWayOut(s);
}

int MurmurixMain(Platform& platform, const std::vector<std::string>& args) {
    Session s(platform);
    s.args = args;
    return RunTrapped(s, [](Session& session) { RunStartup(session); });
}

}  // namespace mx
