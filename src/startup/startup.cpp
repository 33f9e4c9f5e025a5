#include "startup/startup.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "chat/chat_loop.h"
#include "files/config.h"
#include "files/log.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "files/text_table.h"
#include "ground/version.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "startup/caller_port.h"
#include "startup/command_line.h"
#include "startup/error_trap.h"
#include "startup/local_print.h"
#include "startup/open_shared.h"
#include "startup/shutdown.h"
#include "startup/start_failure.h"
#include "startup/start_files.h"
#include "terminal/connection.h"
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

// Lists that are missing hold this many empty entries.
constexpr size_t kMissingListEntries = 5;

// A line for the local screen and the log alike.
void printAndLog(Session& s, const std::string& text) {
    PrintLine(s, text);
    LogLine(s.board, text);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// MXHOME, or HOMEPATH when MXHOME is empty, closed with a backslash unless empty.
std::string homeDirectory(Session& s) {
    std::string dir = s.platform.getEnv("MXHOME");
    if (dir.empty()) dir = s.platform.getEnv("HOMEPATH");
    // A Linux directory (written with "/" and no "\\") is closed the Linux way.
    const bool linuxPath =
        dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
    if (!dir.empty() && !isSeparator(dir.back())) dir += linuxPath ? '/' : '\\';
    return dir;
}

void showEnvironment(Session& s, void (*show)(Session&, const std::string&)) {
    show(s, "MXHOME: " + s.env.HomeDir);
    show(s, "MXIRQID: " + s.env.IrqText);
    show(s, "MXBASEID: " + s.env.BaseText);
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
    s.env.IrqNumber = 0;
    s.env.BaseAddress = 0;
    if (!s.env.IrqText.empty()) {
        if (auto irq = wholeNumber(Trim(s.env.IrqText), 10, std::numeric_limits<int16_t>::max()))
            s.env.IrqNumber = static_cast<int16_t>(*irq);
        else
            printAndLog(s, "MXIRQID \"" + s.env.IrqText + "\" is not a number; IRQ 0 is used.");
    }
    if (!s.env.BaseText.empty()) {
        std::string digits = Trim(std::string_view(s.env.BaseText).substr(1));
        if (auto base = wholeNumber(digits, 16, std::numeric_limits<int16_t>::max()))
            s.env.BaseAddress = static_cast<int16_t>(*base);
        else
            printAndLog(s, "MXBASEID \"" + s.env.BaseText +
                               "\" is not a hexadecimal address after its first character; "
                               "base address 0 is used.");
    }
}

// HALT.!!! in the data directory stops every node before it touches anything.
void checkHaltSemaphore(Session& s) {
    const std::string halt = DirPrefix(s.board.Cfg.DataPath) + "HALT.!!!";
    if (!FileExists(halt)) return;
    printAndLog(s, "HALT semaphore present, Murmurix aborted...");
    ReportStartFailure(
        s, ResolvePath(halt) + " is present: the chat is closed; the caller goes back to the board",
        Refusal::BoardClosing, false);
    EndProgram(s);
}

void checkNodeNumber(Session& s) {
    // Node numbers index 256-entry tables (ignoring, invitations): a node above 255 cannot
    // take part whatever the configuration says.
    if (s.board.Node > 0 && s.board.Node <= s.board.Cfg.MaxNodes && s.board.Node <= kMaxNodeNumber)
        return;
    printAndLog(s, "Invalid Node-ID, Murmurix aborted...");
    ReportStartFailure(s,
                       "not a node of this installation (MURMURIX.CFG has nodes 1 to " +
                           Dec(std::min<int>(s.board.Cfg.MaxNodes, kMaxNodeNumber)) +
                           "); the caller goes back to the board",
                       Refusal::NodeNotSetUp, false);
    WaitOneSecond(s);
    EndProgram(s);
}

void openPort(Session& s) {
    printAndLog(s, "Opening Port #" + Dec(s.connection.PortNumber) + " at " + Dec(s.drop.PortBaud));
    std::vector<std::string> notes;
    const PortSettings settings = CallerPortSettings(s, notes);
    for (const std::string& note : notes) TellSysop(s, note);
    PortOpen(s, settings);
    PortSetOutputTimeout(s);
    if (!s.switches.LocalMode) {
        PortSetCarrierWatch(s, 2);
        PortFlushInput(s);
    }
    s.connection.PortActive = true;
    // The banner names the back end actually in use, known only now that the port is open.
    s.connection.KitId = PortNotice(s);
    s.connection.CallerWords = s.platform.port().CallerWords();
    LogLine(s.board, "Caller's connection: " + s.connection.KitId);
    if (!s.switches.LocalMode) {
        const Port& port = s.platform.port();
        const std::string note = port.CharsetNote();
        LogLine(s.board, std::string("Caller's character set: ") +
                             (port.CallerCharset() == Charset::Utf8 ? "utf8" : "cp437") +
                             (note.empty() ? "" : " (--charset auto: " + note + ")"));
    }
}

void checkBadUsers(Session& s) {
    const std::string dir = DirPrefix(s.board.Cfg.DataPath);
    if (!FileExists(dir + "BADUSERS.LST")) return;
    printAndLog(s, "Opening " + ResolvePath(dir + "BADUSERS.LST") + "...");
    LineReader reader(dir + "BADUSERS.LST");
    const std::string caller = TrimUpper(s.drop.CallerName);
    while (!reader.AtEnd()) {
        // A blank line is no entry (it would refuse a caller without a name).
        const std::string entry = TrimUpper(reader.ReadLine());
        if (!entry.empty() && entry == caller) {
            NoteWayOut(s, "the caller is listed in BADUSERS.LST");
            DisplayFile(s, dir + "BADUSER.BBS");
            ReportStartFailure(s,
                               Trim(s.drop.CallerName) + " is listed in " +
                                   ResolvePath(dir + "BADUSERS.LST") +
                                   "; the caller goes back to the board",
                               Refusal::Barred);
            RaiseAbort();
        }
    }
}

enum class ListForm { TrimUpper, AsRead };

// A list file of the data directory: true and its lines when present, false when missing.
bool loadList(Session& s, const char* name, ListForm form, std::vector<std::string>& list) {
    const std::string dir = DirPrefix(s.board.Cfg.DataPath);
    if (!FileExists(dir + name)) {
        list.assign(kMissingListEntries, std::string());
        return false;
    }
    printAndLog(s, "Opening " + ResolvePath(dir + name) + "...");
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
    // The connection as the caller knows it; the back end's own name is for the log.
    if (!s.connection.CallerWords.empty())
        OutText(s, "@07@" + s.connection.CallerWords, LineEnd::NewLine);
    WriteLine(s);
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

void RunStartup(Session& s) {
    Platform& platform = s.platform;
    s.board.BusyLine = [&s] { ShowChatBusy(s); };

    // The file layer's fixed one-character texts are constants here; the board's user lines
    // start empty.
    s.drop.UserInfoLines = {};
    s.drop.UserInfoValid = 0;

    s.connection.KitId = PortNotice(s);

    const std::string tail = CommandTail(s.args);
    s.switches.LocalMode = HasSwitch(tail, "LOCAL");
    platform.attachConsole(s.switches.LocalMode);
    ScreenModel& screen = platform.screen();
    screen.SetColor(7, 0);
    screen.SetWindow(1, screen.Rows());
    screen.ClearWindow();
    screen.GotoRC(1, 1);
    platform.present();

    s.board.retry.TrapOff = HasSwitch(tail, "NOERR");
    s.switches.InitMode = HasSwitch(tail, "INIT");
    s.switches.NoFossil = HasSwitch(tail, "NOF");
    if (!s.board.retry.TrapOff) InstallErrorTrap(s, 1);

    s.env.HomeDir = homeDirectory(s);
    s.env.IrqText = platform.getEnv("MXIRQID");
    s.env.BaseText = platform.getEnv("MXBASEID");
    s.env.LineRateText = platform.getEnv("MXLINERATE");
    showEnvironment(s, [](Session& session, const std::string& text) { PrintLine(session, text); });

    if (s.switches.InitMode) {
        MakeTestDropFile(s);
    } else {
        ReadDropFile(s);
        ReadUserInfo(s);
    }
    ReadConfig(s);
    StartLog(s);
    LogLine(s.board, "Log Opened.");

    checkHaltSemaphore(s);
    checkNodeNumber(s);

    portNumbersFromEnvironment(s);
    showEnvironment(
        s, [](Session& session, const std::string& text) { LogLine(session.board, text); });

    if (s.drop.ComPort <= 0 && !s.switches.LocalMode) {
        s.switches.LocalMode = true;
        platform.attachConsole(true);
    }
    s.connection.PortNumber = s.switches.LocalMode ? 0 : s.drop.ComPort;
    if (s.switches.NoFossil) {
        s.board.Cfg.UseFOSSIL = 0;
        printAndLog(s, "FOSSIL support turned off by command line.");
    }
    // PortOpen takes any number above 4 as the UART's base address.
    if (s.connection.PortNumber != 0 && s.env.BaseAddress != 0)
        s.connection.PortNumber = s.env.BaseAddress;

    // A 7-bit caller is not served: the port stays closed and the caller sees nothing.
    if (s.drop.GraphicsMode == -1) {
        ReportStartFailure(s,
                           "the drop file names a 7-bit caller (7E), whom the chat does not serve",
                           Refusal::Quiet, false);
        NoteWayOut(s, "a 7-bit caller (7E in DOOR.SYS) is not served");
        ClosingStep(s);
    }

    openPort(s);
    checkBadUsers(s);

    OpenSharedFiles(s);
    if (s.switches.InitMode) {
        NoteWayOut(s, "the INIT test run is complete");
        ClosingStep(s);
    }
    if (!s.board.retry.TrapOff) InstallErrorTrap(s, 2);

    // Without a bad-word list there is nothing to filter against.
    if (!loadList(s, "MURMURIX.BAD", ListForm::TrimUpper, s.lists.BadWords))
        s.board.Cfg.CussBuffer = 0;
    loadList(s, "MURMURIX.LST", ListForm::AsRead, s.lists.Actions);

    s.caller.IgnoreTable.fill(0);
    if (!s.switches.LocalMode) s.connection.CarrierWatched = true;

    ClearScreen(s);
    banner(s);

    // The local keyboard is read for a local caller, when the board's node flags ask for it,
    // and whenever the sysop has named a console (MXCONSOLE) to watch the node on.
    s.connection.LocalKeyboard = s.switches.LocalMode ||
                                 (s.board.nodeInfo.NodeFlags & kLocalKeyboardFlag) != 0 ||
                                 platform.localConsole();
    s.time.GivenMinutes = 0;
    s.time.TimeWarned = false;
    s.time.StartTick = platform.clock().Ticks();
    s.time.AllowedTicks = TimeAllowance(s.drop.MinutesLeft, s.board.Cfg.TimePercent);

    if (s.drop.MinutesLeft <= 1) {
        LogLine(s.board, Trim(s.drop.CallerName) + " out of time...");
        NoteWayOut(s, "out of time: one minute or less left on the board");
        WriteLine(s);
        WriteText(s, Text::OutOfTimeGoodbye);
        WriteLine(s);
        NormalWayOut(s);
    }

    WriteText(s, Text::MinutesLeft, Dec(WholeMinutes(s.time.AllowedTicks)));
    RunChat(s);
    NormalWayOut(s);
}

int MurmurixMain(Platform& platform, const std::vector<std::string>& args) {
    const CommandLine line = ParseCommandLine(args);
    switch (line.action) {
        case CommandLine::Action::Refuse:
            platform.reportError("murmurix: " + line.error +
                                 " (murmurix --help lists the options)");
            return 2;
        case CommandLine::Action::Help:
            platform.writeOut(UsageText());
            return 0;
        case CommandLine::Action::Version:
            platform.writeOut(std::string("murmurix ") + kVersion + "\n");
            return 0;
        case CommandLine::Action::Run:
            break;
    }
    Session s(platform);
    s.args = line.words;
    s.options.DropFile = line.dropFile;
    s.options.Node = static_cast<int16_t>(line.node);
    s.options.Charset = line.charset;
    return RunTrapped(s, [](Session& session) { RunStartup(session); });
}

}  // namespace mx
