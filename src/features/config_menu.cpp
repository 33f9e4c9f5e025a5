/*
 * Lets the caller edit the handle, the actions setting and the gender, and makes the result known
 * to the other nodes. ConfigMenu draws the menu, reads one key and applies it to s.MyUser, over
 * and over until the caller leaves. Both exits first settle s.MyUser, by restoring or storing it,
 * and then go through finish, where PublishIdentity copies it to the node record. ConfigCommand
 * puts log lines and control messages around this.
 */
#include "features/config_menu.h"

#include <string>

#include "features/handle_rules.h"
#include "features/paging.h"
#include "features/user_lists.h"
#include "files/config.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "terminal/display_file.h"
#include "terminal/key_input.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

std::string genderWord(Session& s, char g) {
    if (g == 'M') return "Male";
    if (g == 'F') return "Female";
    if (g == kNeutralGender) return GetText(s.board, Text::TheyGenderWord);
    return "Unknown";
}

// Option 3 goes round the choices: male, female, and "they" where the sysop offers it; any
// other letter starts again at male.
char nextGender(const Session& s, char g) {
    if (g == 'M') return 'F';
    if (g == 'F' && s.board.Cfg.NeutralPronouns != 0) return kNeutralGender;
    return 'M';
}

// Reads the record afresh before changing the one byte, so that writing it back does not undo what
// was stored in the table since s.MyNode was last read.
void setConfiguring(Session& s, uint8_t value) {
    s.MyNode = ReadNode(s.board, s.board.Node);
    s.MyNode.Configuring = value;
    WriteNode(s.board, s.board.Node, s.MyNode);
}

std::string drawMenu(Session& s) {
    ClearScreen(s);
    setConfiguring(s, 1);
    WriteText(s, Text::ConfigTitle);
    WriteText(s, Text::ConfigTitleRule);
    WriteText(s, Text::ConfigHandleItem, ShownName(s.MyUser.Handle));
    WriteText(s, Text::ConfigActionsItem, std::string(1, s.MyUser.ActionsOn));
    WriteText(s, Text::ConfigGenderItem, genderWord(s, s.MyUser.Gender));
    WriteLine(s);
    WriteText(s, Text::ConfigHelpItem);
    WriteText(s, Text::ConfigQuitAbortItems);
    WriteLine(s);
    WriteText(s, Text::ConfigChoicePrompt, {}, LineEnd::None);
    std::string key = GetKey(s, s.board.Cfg.SimpleTimeOut);
    WriteLine(s, GetText(s.board, Text::NormalColor) + Upper(key));
    return key;
}

void changeHandle(Session& s) {
    WriteLine(s);
    WriteText(s, Text::ConfigHandlePrompt, {}, LineEnd::None);
    std::string typed = InputLine(s, "@1F@", 16, 1);
    WriteLine(s);
    // InputLine also ends when the time is used up; what it holds then was never entered.
    if (TimeUsedUp(s)) return;
    // A refusal returns with s.MyUser.Handle untouched, and the menu comes round again.
    if (const HandleFault fault = FindHandleFault(s, typed); fault != HandleFault::None) {
        WriteText(s, Text::ConfigHandleRefused);
        return ExplainHandleFault(s, fault);
    }
    const std::string old = s.MyUser.Handle;
    LogLine(s.board, "Changed ID..." + Trim(old) + " is now " + Trim(typed));
    // Padding the old handle to 16 makes the new one start at offset 16: "Bob", 13 spaces, then
    // "Rob".
    SendControl(s, Control::IdChange, PadTo(old, 16) + typed, 0, s.MyNode.Room);
    s.MyUser.Handle = typed;
}

// Record numbers start at 1. Below that there is no stored record, so Q writes none and the
// changes live in s.MyUser alone.
bool userIndexValid(const Session& s) { return s.caller.MyUserIndex >= 1; }

// Call it only once s.MyUser is final, because PublishIdentity copies from it. The read in
// setConfiguring then picks up the record just written, so the new identity stays in place.
void finish(Session& s, Text farewell) {
    ClearScreen(s);
    WriteText(s, farewell);
    WriteText(s, Text::BackToChat);
    PublishIdentity(s);
    setConfiguring(s, 0);
}

}  // namespace

// Writes the whole of s.MyNode without reading the table first, unlike setConfiguring. Moving the
// reader to the head passes over messages still unread at that point.
void PublishIdentity(Session& s) {
    s.MyNode.Active = 1;
    s.MyNode.Configuring = 0;
    s.MyNode.RealName = s.drop.CallerName;
    s.MyNode.Handle = s.MyUser.Handle;
    s.MyNode.Gender = s.MyUser.Gender;
    WriteNode(s.board, s.board.Node, s.MyNode);
    s.ring.SkipToHead();
}

void ConfigMenu(Session& s) {
    // Needed for A when the caller has no stored record to read back.
    const UserRecord onEntry = s.MyUser;
    while (true) {
        const std::string key = drawMenu(s);
        const std::string choice = Upper(key);
        if (choice == "A" || key.empty()) {
            // The empty key: the time is used up, so the menu closes as A does and the chat
            // loop ends the visit.
            LogLine(s.board, "Changes ABORTED...");
            if (userIndexValid(s))
                s.MyUser = ReadUser(s.board, s.caller.MyUserIndex);
            else
                s.MyUser = onEntry;
            return finish(s, Text::ChangesDiscarded);
        }
        if (choice == "Q") {
            LogLine(s.board, "Changes SAVED...");
            if (userIndexValid(s)) WriteUser(s.board, s.caller.MyUserIndex, s.MyUser);
            return finish(s, Text::ChangesSaved);
        }
        if (choice == "1") {
            changeHandle(s);
        } else if (choice == "2") {
            WriteLine(s);
            WriteText(s, Text::ActionsSwitched);
            WriteLine(s);
            // Any value other than 'Y' counts as off, so the first switch turns it to 'Y'.
            s.MyUser.ActionsOn = s.MyUser.ActionsOn == 'Y' ? 'N' : 'Y';
        } else if (choice == "3") {
            WriteLine(s);
            WriteText(s, Text::GenderSwitched);
            WriteLine(s);
            s.MyUser.Gender = nextGender(s, s.MyUser.Gender);
        } else if (choice == "?") {
            WriteLine(s);
            DisplayFile(s, DirPrefix(s.board.Cfg.DataPath) + "CFGHELP.BBS");
        }
        WriteText(s, Text::PressAnyKey);
        // Holds the outcome on the screen, which drawMenu clears next. The key itself is ignored;
        // if the time ran out here, the next drawMenu returns the empty key and the menu closes.
        GetKey(s, s.board.Cfg.SimpleTimeOut);
    }
}

void ConfigCommand(Session& s) {
    LogLine(s.board, "Entering User-Configuration Menu...");
    SendControl(s, Control::Config, {}, 0, s.MyNode.Room);
    ConfigMenu(s);
    // Sent after ConfigMenu has published the identity, so a node that reads the table on this
    // notice finds the new handle.
    SendControl(s, Control::ReturnConfig, {}, 0, s.MyNode.Room);
    LogLine(s.board, "Returned from User-Configuration Menu...");
    WhoIsHere(s);
}

}  // namespace mx
