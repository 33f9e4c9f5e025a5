/*
 * Carries a chat line that starts with an action's name to the sentences the actor, the target and
 * the others read. ActionLine finds the action's first list line with FindAction, has
 * ComposeAction render each view, shows the actor's text and sends the other texts as control
 * messages. ComposeAction picks a form from the arguments and the actor's gender, finds the list
 * line for it and fills in its template through Substitute. ListActions prints the names from the
 * same list, s.lists.Actions.
 */
#include "features/actions.h"

#include <array>
#include <cmath>

#include "features/action_substitution.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

constexpr int kWindow = 10;  // lines after an action's first line that still belong to it
// As ComposeAction chooses them: -1 free words, 0 no target, 1 a target, 2 a target and a further
// word; 3 and 4 are form 0 for a male and a female actor, 5 and 6 are form 1 for the same.
constexpr int kMinForm = -1, kMaxForm = 6;

std::string nameColumn(std::string_view line) { return std::string(line.substr(0, 9)); }

std::string actionName(std::string_view line) { return TrimUpper(nameColumn(line)); }

/// Whether actionName(line) is `word` (upper case), without making the name: every chat line
/// is looked up in the whole list before it is sent.
bool nameIs(std::string_view line, std::string_view word) {
    std::string_view column = line.substr(0, 9);
    while (!column.empty() && column.front() == ' ') column.remove_prefix(1);
    while (!column.empty() && column.back() == ' ') column.remove_suffix(1);
    // The equal sizes are what allow the loop to index both strings by i.
    if (column.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (UpperChar(column[i]) != word[i]) return false;
    return true;
}

/// The name inserted for a node: its colour, its trimmed handle, the colour that ends a name.
std::string coloredName(Session& s, bool female, std::string_view handle) {
    return GetText(s.board, female ? Text::FemaleNameColor : Text::MaleNameColor) +
           ShownName(handle) + GetText(s.board, Text::ActionColor);
}

bool hasTarget(int form) { return form == 1 || form == 2 || form == 5 || form == 6; }

int formByGender(char gender, int male, int female, int other) {
    if (gender == 'M') return male;
    if (gender == 'F') return female;
    return other;
}

}  // namespace

ActionListLine ParseActionListLine(std::string_view line) {
    ActionListLine out;
    out.name = nameColumn(line);
    // The length tests keep substr within the line, so a short line leaves form at 0 and text
    // empty. Columns 12 and 13 are read by neither field.
    if (line.size() > 9) out.form = static_cast<int>(LeadingNumber(line.substr(9, 2)));
    if (line.size() > 13) out.text = std::string(line.substr(13));
    return out;
}

int FindAction(Session& s, std::string_view line) {
    std::string word = TrimUpper(GetWord(line, 1));
    // An empty first word would match the blank lines of a missing list.
    if (word.empty() || word.size() > 9) return -1;
    // The first line with the name wins, and its 1-based number is the firstLine that
    // ComposeAction expects.
    const auto& list = s.lists.Actions;
    for (size_t i = 0; i < list.size(); ++i)
        if (nameIs(list[i], word)) return static_cast<int>(i) + 1;
    return -1;
}

std::string ActionArguments(std::string_view line) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    return Trim(line.substr(space + 1));
}

// Two results carry no text: NoForm says the action has no line for this use, while an empty text
// without NoForm says that the target's view has nobody to address.
ComposedAction ComposeAction(Session& s, int firstLine, std::string_view arguments, int view) {
    ComposedAction result;
    const auto& list = s.lists.Actions;
    if (firstLine < 1 || firstLine > static_cast<int>(list.size())) {
        result.NoForm = true;
        return result;
    }
    const char gender = s.MyUser.Gender;
    const std::string w1 = Trim(GetWord(arguments, 1));
    const std::string w2 = Trim(GetWord(arguments, 2));

    // For a male actor "hug" gives form 3, "hug Bob" 5 and "hug Bob hard" 2 when Bob is found;
    // when no node is found for the first word, all the arguments count as free words, form -1.
    int form;
    if (w1.empty()) {
        form = formByGender(gender, 3, 4, 0);
    } else if (FindNode(s.board, "", w1) < 0) {
        form = -1;
    } else if (w2.empty()) {
        form = formByGender(gender, 5, 6, 1);
    } else {
        form = 2;
    }
    // Tested before the fall-backs below, so an action that has only form 0 still yields a text
    // for a target who was named.
    if (view == TargetView && !hasTarget(form)) return result;

    // Line numbers by form, index form + 1; 0 when the action has no line for it.
    std::array<int, kMaxForm - kMinForm + 1> lines{};
    const std::string name = actionName(list[firstLine - 1]);
    const int last = std::min(firstLine + kWindow, static_cast<int>(list.size()));
    for (int n = firstLine; n <= last; ++n) {
        if (!nameIs(list[n - 1], name)) continue;
        int f = ParseActionListLine(list[n - 1]).form;
        if (f >= kMinForm && f <= kMaxForm) lines[f + 1] = n;
    }
    auto has = [&](int f) { return lines[f + 1] != 0; };
    // The order matters: 6 and 5 may fall to 1, so the test of form 1 has to come last. With only
    // form 0 in the list, 5 becomes 1 and then 0. Forms -1 and 0 have no substitute and end in
    // NoForm.
    if (form == 6 && !has(6)) form = 1;
    if (form == 5 && !has(5)) form = 1;
    if (form == 4 && !has(4)) form = 0;
    if (form == 3 && !has(3)) form = 0;
    if (form == 2 && !has(2)) form = 0;
    if (form == 1 && !has(1)) form = 0;
    if (!has(form)) {
        result.NoForm = true;
        return result;
    }
    const std::string templ = ParseActionListLine(list[lines[form + 1] - 1]).text;

    // The actor's letter is compared upper-cased, the target's as the node table holds it.
    ActionNames names;
    names.actorPronouns = PronounsOf(UpperChar(gender));
    names.actor = coloredName(s, names.actorPronouns == Pronouns::HerHer, s.MyUser.Handle);
    // The second word is kept even when form 2 has fallen back to 0, so that template can still
    // use it.
    names.freeWord = form == -1 ? std::string(arguments) : w2;
    if (hasTarget(form)) {
        int target = FindNode(s.board, "", w1);
        if (ValidNode(s.board, target)) {
            const NodeRecord other = ReadNode(s.board, target);
            names.targetPronouns = PronounsOf(other.Gender);
            names.target = coloredName(s, names.targetPronouns == Pronouns::HerHer, other.Handle);
        } else {
            // The target left between the choice of the form and now.
            names.target = w1 + GetText(s.board, Text::ActionColor);
        }
    }
    result.text = Substitute(templ, view, names);
    return result;
}

void ActionLine(Session& s, std::string_view line) {
    const int first = FindAction(s, line);
    if (first < 0) return;
    if (line.find('^') != std::string_view::npos) {
        WriteLine(s);
        WriteText(s, Text::CaretRefused);
        return;
    }
    const std::string arguments = ActionArguments(line);
    // All three views are made before anything is shown or sent, so a misused action leaves no
    // half-finished output.
    ComposedAction actor = ComposeAction(s, first, arguments, ActorView);
    ComposedAction target = ComposeAction(s, first, arguments, TargetView);
    ComposedAction others = ComposeAction(s, first, arguments, OthersView);
    if (actor.NoForm || others.NoForm) {
        WriteLine(s);
        WriteText(s, Text::ActionMisused);
        return;
    }
    WriteLine(s);
    WriteText(s, Text::ActionColor, {}, LineEnd::None);
    OutText(s, actor.text, LineEnd::NewLine);

    const int16_t room = s.MyNode.Room;
    // A target text means somebody was named: that node's number goes with both messages, one
    // holding the target's wording and one the others'. Otherwise a single message serves the
    // room.
    if (!target.text.empty()) {
        int16_t node = FindNode(s.board, "", GetWord(arguments, 1));
        SendControl(s, Control::ActionToOne, target.text, node, room);
        SendControl(s, Control::ActionAbout, others.text, node, room);
    } else {
        SendControl(s, Control::ActionToAll, others.text, 0, room);
    }
}

void ListActions(Session& s) {
    WriteLine(s);
    WriteLine(s);
    WriteText(s, Text::ActionListTitle);
    WriteText(s, Text::ActionListRule);
    WriteLine(s);

    // Starting at 1 puts the first pause after 19 rows; the reset to 0 puts each later one after
    // 20.
    int rows = 1;
    std::string row;
    int inRow = 0;
    auto endRow = [&] {
        OutText(s, "    " + row, LineEnd::NewLine);
        row.clear();
        inRow = 0;
        if (++rows > 19) {
            OutText(s, "@PAUSE@@07@", LineEnd::None);
            rows = 0;
        }
    };
    // Only neighbouring lines are compared, so the forms of one action print its name once if they
    // stand together in the list.
    std::string previous;
    bool first = true;
    for (const std::string& line : s.lists.Actions) {
        std::string column = PadTo(nameColumn(line), 9);
        bool differs = first || column != previous;
        first = false;
        previous = column;
        // A blank name column is no action (FindAction never finds it).
        if (!differs || Trim(column).empty()) continue;
        row += column;
        // Eight names of nine columns and the indent of four make a row of 76 characters.
        if (++inRow == 8) endRow();
    }
    if (inRow > 0) endRow();
    WriteLine(s);
}

}  // namespace mx
