/*
 * Turns a typed slash line into an action. RunCommand splits it into an upper-case word and an
 * argument, then tries the sysop table for sysops, the callers' table, and finally a whisper with
 * the word as addressee. Handlers share one signature and work through the session: they write
 * replies, send control messages to other nodes and update the caller's own tables, time and exit
 * flag. Replies and refusals are printed by the handlers themselves, so nothing is returned to the
 * caller of RunCommand.
 */
#include "chat/commands.h"

#include <cmath>
#include <limits>

#include "chat/sysop_commands.h"
#include "features/actions.h"
#include "features/config_menu.h"
#include "features/handle_colours.h"
#include "features/net_whisper.h"
#include "features/paging.h"
#include "features/room_talk.h"
#include "features/rooms.h"
#include "features/user_lists.h"
#include "files/config.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/text_table.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

std::string dataFile(const Session& s, std::string_view name) {
    return DirPrefix(s.board.Cfg.DataPath) + std::string(name);
}

// A typed number as a node number: the nearest integer, and -1 for a value no node can have
// (a number too large for a node number, or none).
int nodeNumberOf(double value) {
    // Rounding comes first, so 2.6 selects node 3. The range test must precede the cast, because
    // converting an out-of-range double to int is undefined; written in negated form it also turns
    // away NaN, for which every comparison is false. 70000 gives -1.
    double r = std::nearbyint(value);
    if (!(r >= 0 && r <= std::numeric_limits<int16_t>::max())) return -1;
    return static_cast<int>(r);
}

// ---- IGNORE ----------------------------------------------------------------------------

void ignoreCmd(Session& s, const std::string&, const std::string& arg) {
    WriteLine(s);
    // A caller of another board ("Bob@BETA"); an IRC user by nick where no caller here has it.
    if (arg.find_first_of("@/") != std::string::npos && NetIgnore(s, arg)) return;
    // Local handles are tried before numbers, so a handle made of digits wins over the node with
    // that number. When both fail, n is 0 or -1 and the KnownNode test below decides whether the
    // network gets a try.
    int n = FindNode(s.board, "", arg);
    if (!ValidNode(s.board, n)) {
        // A node number of up to three characters where no handle matches.
        n = !arg.empty() && arg.size() <= 3 ? nodeNumberOf(LeadingNumber(arg)) : 0;
    }
    if (n == s.board.Node) {
        WriteText(s, Text::IgnoreSelf);
        return;
    }
    if (!KnownNode(s, n)) {
        if (!NetIgnore(s, arg)) WriteText(s, Text::IgnoreNoSuchUser);
        return;
    }
    // A known node may have nobody in chat at the moment, so the record is read afresh and the
    // name is offered to the network before the caller is told there is no such user.
    const NodeRecord other = ReadNode(s.board, n);
    if (!other.InChat()) {
        if (!NetIgnore(s, arg)) WriteText(s, Text::IgnoreNoSuchUser);
        return;
    }
    // The table entry, not the word typed, picks the direction: 0 means not ignored yet, so this
    // command starts ignoring, and the next one for the same node ends it.
    bool ignoring = s.caller.IgnoreTable[n] == 0;
    WriteText(s, ignoring ? Text::NowIgnoring : Text::NoLongerIgnoring, ColoredHandle(s, n));
    SendControl(s, ignoring ? Control::Ignore : Control::Unignore, {}, static_cast<int16_t>(n),
                s.MyNode.Room);
    s.caller.IgnoreTable[n] = ignoring ? 1 : 0;
}

// ---- GIVETIME --------------------------------------------------------------------------

void giveTimeCmd(Session& s, const std::string&, const std::string& arg) {
    WriteLine(s);
    if (s.board.Cfg.MaxGiveTime == -1) {
        WriteText(s, Text::GiveSwitchedOff);
        return;
    }
    std::string who = GetWord(arg, 1);
    std::string minutes = GetWord(arg, 2);
    int n = FindNode(s.board, "", who);
    if (n < 1 || n > s.board.Cfg.MaxNodes || n == s.board.Node) {
        WriteText(s, Text::NoOtherUserByHandle);
        return;
    }
    // The amount is checked as a number, but the typed text is what goes into the control message,
    // the log and the reply.
    double m = LeadingNumber(minutes);
    // The limit is the whole allowance, not what is left of it.
    if (m < 1 || m > s.time.AllowedTicks / static_cast<int32_t>(kTicksPerMinute)) {
        WriteText(s, Text::GiveBadAmount);
        return;
    }
    // GivenMinutes adds up over successive gifts, so the cap applies to their sum. With a cap of
    // 30 and 20 already given, 10 more passes and 11 is refused.
    if (s.time.GivenMinutes + m > s.board.Cfg.MaxGiveTime) {
        WriteText(s, Text::GiveOverLimit, Dec(s.board.Cfg.MaxGiveTime));
        return;
    }
    SendControl(s, Control::GiveTime, minutes, static_cast<int16_t>(n), s.MyNode.Room);
    LogLine(s.board, "Gave " + minutes + " minutes to " + who + " (#" + Dec(n) + ")");
    WriteText(s, Text::TimeGivenStart, minutes, LineEnd::None);
    OutText(s, NodeHandle(s.board, n), LineEnd::None);
    WriteText(s, Text::TimeGivenEnd);
    // m is at most the allowance and the sum stays within MaxGiveTime: both fit.
    s.time.AllowedTicks =
        static_cast<int32_t>(std::nearbyint(s.time.AllowedTicks - m * kTicksPerMinute));
    s.time.GivenMinutes = static_cast<int16_t>(std::nearbyint(s.time.GivenMinutes + m));
}

// ---- The thin commands -----------------------------------------------------------------

void lockCmd(Session& s, const std::string&, const std::string&) { LockCmd(s); }
// These wrappers fit the feature functions to the handler signature of CommandRow, dropping the
// parameters a feature does not need.
void titleCmd(Session& s, const std::string&, const std::string& arg) { TitleCmd(s, arg); }
void inviteCmd(Session& s, const std::string&, const std::string& arg) { InviteCmd(s, arg); }
void uninviteCmd(Session& s, const std::string&, const std::string& arg) { UninviteCmd(s, arg); }

void joinCmd(Session& s, const std::string&, const std::string& arg) {
    WriteLine(s);
    JoinCmd(s, arg);
}

void scanCmd(Session& s, const std::string&, const std::string&) {
    WriteLine(s);
    ScanRooms(s);
}

void configCmd(Session& s, const std::string&, const std::string&) { ConfigCommand(s); }

void usersCmd(Session& s, const std::string&, const std::string&) {
    WriteLine(s);
    ListUsers(s);
}

void actionsCmd(Session& s, const std::string&, const std::string&) { ListActions(s); }

void timeLeftCmd(Session& s, const std::string&, const std::string&) {
    int32_t elapsed = ElapsedTicks(s.platform.clock().Ticks(), s.time.StartTick);
    int64_t left = static_cast<int64_t>(s.time.AllowedTicks) - elapsed;
    // Rounds down on both sides of zero. Plain division would cut towards zero and show 0 for a
    // caller one tick over the allowance; this form shows -1.
    int64_t minutes =
        left >= 0 ? left / kTicksPerMinute : -((-left + kTicksPerMinute - 1) / kTicksPerMinute);
    WriteLine(s);
    WriteText(s, Text::MinutesLeft, Dec(minutes));
    WriteLine(s);
}

void pageCmd(Session& s, const std::string&, const std::string& arg) { PageCmd(s, arg); }

void commandHelp(Session& s, const std::string&, const std::string&) {
    WriteLine(s);
    DisplayFile(s, dataFile(s, "COMMANDS.BBS"));
    // A room carries the number of a node, so equality means the caller is in the room numbered
    // after their own node, and the room commands are listed too.
    if (s.MyNode.Room == s.board.Node) DisplayFile(s, dataFile(s, "ROOMCMDS.BBS"));
    if (s.caller.SysopFlag) DisplayFile(s, dataFile(s, "SYSCMDS.BBS"));
    WriteText(s, Text::NormalColor);
}

void helpCmd(Session& s, const std::string&, const std::string&) {
    WriteLine(s);
    DisplayFile(s, dataFile(s, "MAINHELP.BBS"));
}

// Only marks the way out; the chat loop does the leaving once it sees s.chat.exit. The Exit
// message carries the room the caller is still in.
void quitCmd(Session& s, const std::string&, const std::string&) {
    LogLine(s.board, "Exiting Murmurix...");
    SendControl(s, Control::Exit, {}, 0, s.MyNode.Room);
    WriteLine(s);
    WriteText(s, Text::QuitGoodbye);
    WaitOneSecond(s);
    s.chat.exit = ChatExit::Quit;
}

// ---- Whisper ---------------------------------------------------------------------------

void notInChat(Session& s) {
    WriteLine(s);
    WriteText(s, Text::WhisperNoSuchUser);
    WhoIsHere(s);
}

// cmd names the addressee (a handle prefix, N<number> or a number); arg is the private text.
void whisper(Session& s, const std::string& cmd, const std::string& arg) {
    // The network gets the first chance at the addressee; a true result means the whisper has been
    // dealt with and no local node is looked up.
    if (NetWhisper(s, cmd, arg)) return;
    int n = FindNodeByHandle(s.board, cmd);
    if (n <= 0) {
        std::string_view number = cmd;
        // cmd is already upper case, so testing for a capital N is enough: N12 and 12 both reach
        // node 12. A handle that matches N12 has been found above and takes precedence.
        if (!number.empty() && number[0] == 'N') number.remove_prefix(1);
        n = nodeNumberOf(LeadingNumber(number));
    }
    if (n <= 0) {
        notInChat(s);
        // Neither a handle nor a node number: most likely a command mistyped.
        WriteText(s, Text::CommandsHint);
        return;
    }
    if (n == s.board.Node) {
        WriteLine(s);
        WriteText(s, Text::WhisperToSelf);
        return;
    }
    if (!ValidNode(s.board, n)) {
        notInChat(s);
        return;
    }
    const NodeRecord other = ReadNode(s.board, n);
    // A node whose Configuring field is not zero is treated as absent, even though its user is in
    // chat.
    if (!other.InChat() || other.Configuring != 0x00) {
        notInChat(s);
        return;
    }
    if (other.Room != s.MyNode.Room) {
        WriteLine(s);
        WriteText(s, Text::WhisperOtherRoom);
        return;
    }
    SendMessage(s, arg, static_cast<int16_t>(n), s.MyNode.Room);
    OutText(s, "", LineEnd::Return);
    WriteText(s, Text::WhisperSent, Dec(n));
}

// Compares whole words exactly, with no prefixes or case folding, so table words must be upper
// case like cmd. The result points into the table, which has to outlive its use.
const CommandRow* findRow(const std::vector<CommandRow>& table, const std::string& cmd) {
    for (const CommandRow& row : table)
        for (const std::string& word : row.words)
            if (word == cmd) return &row;
    return nullptr;
}

}  // namespace

// Built on the first call and kept for the life of the program, so row pointers stay valid. These
// words take precedence over whispers: "/S hi" scans the rooms, while "/SA hi" goes on to look for
// an addressee SA.
const std::vector<CommandRow>& UserCommands() {
    static const std::vector<CommandRow> table = {
        {{"IGNORE", "IGN", "UNIGNORE", "UNIGN"}, ignoreCmd},
        {{"LOCK"}, lockCmd},
        {{"TITLE"}, titleCmd},
        {{"INVITE", "INV", "I"}, inviteCmd},
        {{"UNINVITE", "UNINV", "UI"}, uninviteCmd},
        {{"JOIN", "J"}, joinCmd},
        {{"SCAN", "S"}, scanCmd},
        {{"GIVETIME", "GIVE", "GT"}, giveTimeCmd},
        {{"CONFIG"}, configCmd},
        {{"USERS", "U", "#"}, usersCmd},
        {{"ACTIONS", "ACTION", "A"}, actionsCmd},
        {{"TIMELEFT", "TIME", "T"}, timeLeftCmd},
        {{"PAGE", "P"}, pageCmd},
        {{"?"}, commandHelp},
        {{"HELP", "H"}, helpCmd},
        {{"QUIT", "EXIT", "Q", "X"}, quitCmd},
    };
    return table;
}

void RunCommand(Session& s, std::string_view line) {
    // The command word runs from behind the "/" up to the first space; the argument is
    // everything after that space, as typed.
    size_t space = line.find(' ');
    size_t wordEnd = space == std::string_view::npos ? line.size() : space;
    // "/bob  hi" with two spaces gives cmd "BOB" and arg " hi", as only the first space is
    // removed. A lone "/" gives an empty word, which matches no row in the callers' table.
    std::string cmd = line.size() > 1 ? TrimUpper(line.substr(1, wordEnd - 1)) : std::string();
    std::string arg =
        space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1));

    if (s.caller.SysopFlag) {
        // Searched first, so a word in both tables runs the sysop's version for a sysop. For other
        // callers this table is not consulted, and a word found only there ends up as a whisper
        // addressee.
        if (const CommandRow* row = findRow(SysopCommands(), cmd)) {
            // The sysop's own log keeps every order given, with its argument.
            LogLine(s.board, "Sysop command: /" + cmd + (arg.empty() ? "" : " " + arg));
            row->handler(s, cmd, arg);
            return;
        }
    }
    if (const CommandRow* row = findRow(UserCommands(), cmd)) {
        row->handler(s, cmd, arg);
        return;
    }
    whisper(s, cmd, arg);
}

}  // namespace mx
