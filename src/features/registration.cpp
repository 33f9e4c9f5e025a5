#include "features/registration.h"

#include <string>

#include "features/config_menu.h"
#include "features/handle_rules.h"
#include "files/config.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/rooms_users.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "platform/dos_files.h"
#include "terminal/display_file.h"
#include "terminal/key_input.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

constexpr size_t kHandleWidth = 16;

/// The name with only what a handle may hold, spaces kept to find the surname: no "@", no
/// control character (a drop file's ESC or BEL would act on every other caller's screen), no
/// byte above 126.
std::string handleLetters(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c == ' ' || HandleCharacter(c)) out += c;
    return Trim(out);
}

/// The handle a caller types, asked until one passes the rules: used where the proposal made
/// from the board's name does not (a bad word in it).  A used-up allowance ends the asking
/// with a handle made from a word that passes.
std::string askForHandle(Session& s) {
    for (int tries = 0; tries < 3; ++tries) {
        WriteLine(s);
        WriteText(s, Text::NewHandlePrompt, {}, LineEnd::None);
        std::string chosen = InputLine(s, "@1F@", 16, 1);
        WriteLine(s);
        if (TimeUsedUp(s)) break;
        const HandleFault fault = FindHandleFault(s, chosen);
        if (fault == HandleFault::None) return chosen;
        WriteText(s, Text::HandleMustChoose);
        ExplainHandleFault(s, fault);
    }
    return MakeHandle(s, "Caller");
}

/// The handle question: the proposal, or another handle the caller chooses.
void chooseHandle(Session& s) {
    const std::string proposed = s.MyUser.Handle;
    if (!ValidateHandle(s, proposed)) {
        // The name the board gave holds a bad word: there is no proposal to keep.
        WriteLine(s);
        WriteText(s, Text::RegistrationWelcome);
        WriteLine(s);
        WriteText(s, Text::HandleIntro1);
        WriteText(s, Text::HandleNoProposal);
        s.MyUser.Handle = askForHandle(s);
        WriteText(s, Text::HandleChosen);
        return;
    }
    WriteLine(s);
    WriteText(s, Text::RegistrationWelcome);
    WriteLine(s);
    WriteText(s, Text::HandleIntro1);
    WriteText(s, Text::HandleIntro2);
    WriteLine(s);
    WriteText(s, Text::ProposedHandle, Trim(proposed));
    WriteLine(s);
    WriteText(s, Text::HandleAdvice1);
    WriteText(s, Text::HandleAdvice2);
    WriteText(s, Text::HandleAdvice3);
    WriteLine(s);
    WriteText(s, Text::AnotherHandlePrompt, {}, LineEnd::None);
    if (TrimUpper(GetKey(s, s.board.Cfg.SimpleTimeOut)) != "Y") return WriteLine(s, "No.");

    WriteLine(s, "Yes.");
    WriteLine(s);
    WriteText(s, Text::NewHandlePrompt, {}, LineEnd::None);
    std::string chosen = InputLine(s, "@1F@", 16, 1);
    WriteLine(s);
    if (TimeUsedUp(s)) return;  // InputLine gave up; nothing was entered
    const HandleFault fault = FindHandleFault(s, chosen);
    if (fault != HandleFault::None) {
        WriteText(s, Text::HandleRefused);
        return ExplainHandleFault(s, fault);
    }
    WriteText(s, Text::HandleChosen);
    SendControl(s, Control::IdChange, PadTo(proposed, kHandleWidth) + chosen, 0, s.MyNode.Room);
    s.MyUser.Handle = chosen;
}

/// The gender question, asked until M or F (or T, for "they", where the sysop offers it);
/// the empty key of a used-up allowance ends it with the gender left as it is.
void askGender(Session& s) {
    const bool neutral = s.board.Cfg.NeutralPronouns != 0;
    WriteLine(s);
    while (true) {
        WriteText(s, neutral ? Text::GenderPromptWithThey : Text::GenderPrompt, {}, LineEnd::None);
        const std::string key = GetKey(s, s.board.Cfg.SimpleTimeOut);
        if (key.empty()) return WriteLine(s);
        const std::string answer = TrimUpper(key);
        if (answer == "M") {
            s.MyUser.Gender = 'M';
            return WriteLine(s, "Male.");
        }
        if (answer == "F") {
            s.MyUser.Gender = 'F';
            return WriteLine(s, "Female.");
        }
        if (neutral && answer == "T") {
            s.MyUser.Gender = kNeutralGender;
            return WriteText(s, Text::TheyChosen);
        }
        WriteLine(s);
    }
}

void offerTutorial(Session& s) {
    const std::string tutorial = DirPrefix(s.board.Cfg.DataPath) + "TUTORIAL.BBS";
    if (!FileExists(tutorial)) return;
    WriteLine(s);
    WriteText(s, Text::TutorialPrompt, {}, LineEnd::None);
    const std::string key = GetKey(s, s.board.Cfg.SimpleTimeOut);
    // The empty key is no answer but the end of the allowance: no tutorial then.
    if (key.empty() || Upper(key) == "N") return WriteLine(s, "No.");
    WriteLine(s, "Yes.");
    DisplayFile(s, tutorial);
}

}  // namespace

std::string MakeHandle(Session& s, std::string_view name) {
    const std::string clean = handleLetters(name);
    std::string base;
    size_t space = clean.find(' ');
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the joined temporaries.
    if (space != std::string::npos) {
        base = clean.substr(0, 1);
        base += '.';
        base.append(clean, space + 1, 13);
    } else {
        base = clean.substr(0, 15);
    }
    std::erase(base, ' ');  // a handle holds no space

    for (long number = 0;; ++number) {
        std::string suffix = number == 0 ? std::string() : Dec(number);
        // Base and number must both fit the handle field: a cut number would make the stored
        // handle equal to another record's.
        std::string candidate = base.substr(0, kHandleWidth - suffix.size()) + suffix;
        const HandleFault fault = FindHandleFault(s, Trim(candidate));
        if (fault == HandleFault::None) return candidate;
        // A bad word stays in every number: the proposal fails, and the caller is asked.
        if (fault == HandleFault::BadWord) return candidate;
    }
}

void RegisterNewUser(Session& s) {
    const std::string caller = Trim(s.drop.CallerName);
    LogLine(s.board, caller + " is a new user...");

    UserRecord user;
    user.RealName = caller;
    const std::string alias = Trim(s.drop.DropAlias);
    const std::string source = (!alias.empty() && s.board.Cfg.UseAlias != 0) ? alias : caller;
    user.Handle = MakeHandle(s, Trim(source));
    user.ActionsOn = 'Y';
    user.Gender = 'M';
    s.MyUser = user;

    chooseHandle(s);
    askGender(s);

    AppendUser(s.board, s.MyUser);
    s.caller.MyUserIndex = FindUser(s.board, s.drop.CallerName, s.MyUser.Handle);
    s.caller.NewUser = false;

    offerTutorial(s);
    PublishIdentity(s);

    SendControl(s, Control::NewUser, {}, 0, s.MyNode.Room);
    SendControl(s, Control::Config, {}, 0, s.MyNode.Room);
    ConfigMenu(s);
    SendControl(s, Control::ReturnConfig, {}, 0, s.MyNode.Room);

    WriteLine(s);
    DisplayFile(s, DirPrefix(s.board.Cfg.DataPath) + "COMMANDS.BBS");
}

}  // namespace mx
