#pragma once
// The substitution codes of action templates: one table of rows, each a code and what it
// becomes in the actor's, the target's and the others' view, applied in the table's order.
// A longer code always comes before the shorter code it begins with.
#include <string>
#include <string_view>
#include <vector>

namespace mx {

/// The three renderings of an action.
enum ActionView : int { ActorView = 0, TargetView = 1, OthersView = 2 };

/// What a code is replaced by in one view.
enum class Fill {
    Text,              // the literal text of the cell
    Actor,             // A: the actor's coloured name
    ActorPossessive,   // A + "'s"
    Target,            // T: the target's coloured name
    TargetPossessive,  // T + "'s"
    Free,              // F: the free word
    HisHerActor,       // his, her or their, by the actor's pronouns
    HimHerActor,       // him, her or them
    HisHerTarget,
    HimHerTarget,
};

/// The pronouns a person is spoken of with in actions.
enum class Pronouns { HisHim, HerHer, TheirThem };
/// A gender letter's pronouns: "F" her, kNeutralGender their and them, any other letter
/// (an unknown one too) his and him.
Pronouns PronounsOf(char gender);

struct SubstitutionCell {
    Fill fill = Fill::Text;
    const char* text = "";
};

struct SubstitutionRow {
    const char* code;
    SubstitutionCell views[3];  // ActorView, TargetView, OthersView
};

/// The names and genders one rendering is made from.
struct ActionNames {
    std::string actor;     // A
    std::string target;    // T (empty for forms without a target)
    std::string freeWord;  // F
    Pronouns actorPronouns = Pronouns::HisHim;
    Pronouns targetPronouns = Pronouns::HisHim;  // his and him also for forms without a target
};

/// The passes, in the order they run.
const std::vector<SubstitutionRow>& SubstitutionTable();

/// The replacement of one cell for these names.
std::string FillCell(const SubstitutionCell& cell, const ActionNames& names);

/// The template after every pass for the view (0, 1 or 2).
std::string Substitute(std::string_view templ, int view, const ActionNames& names);

/// Every occurrence of `find`, compared without regard to case, replaced by `replacement`;
/// inserted text is never searched again.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find,
                             std::string_view replacement);

}  // namespace mx
