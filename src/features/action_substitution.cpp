/*
 * Turns an action template into the sentence that one viewer reads. Substitute walks the rows of
 * SubstitutionTable from first to last, has FillCell make the replacement for the wanted view, and
 * lets ReplaceAllNoCase put it in; the result of one pass is the input of the next. Nothing but
 * the constant table lives between calls, so names and pronouns must arrive complete in
 * ActionNames.
 */
#include "features/action_substitution.h"

#include "ground/records.h"
#include "util/strings.h"

namespace mx {

namespace {

constexpr SubstitutionCell text(const char* t) { return SubstitutionCell{Fill::Text, t}; }
constexpr SubstitutionCell fill(Fill f) { return SubstitutionCell{f, ""}; }

const char* possessive(Pronouns p) {
    switch (p) {
        case Pronouns::HerHer:
            return "her";
        case Pronouns::TheirThem:
            return "their";
        // HisHim leaves the switch for the return below it, which also gives a value outside the
        // enum a result.
        case Pronouns::HisHim:
            break;
    }
    return "his";
}

const char* object(Pronouns p) {
    switch (p) {
        case Pronouns::HerHer:
            return "her";
        case Pronouns::TheirThem:
            return "them";
        case Pronouns::HisHim:
            break;
    }
    return "him";
}

}  // namespace

// The letter is compared as it stands, so a lower-case "f" gives HisHim; a caller that wants case
// ignored converts it first.
Pronouns PronounsOf(char gender) {
    if (gender == 'F') return Pronouns::HerHer;
    if (gender == kNeutralGender) return Pronouns::TheirThem;
    return Pronouns::HisHim;
}

// Reordering the rows changes the output: were "`0" to run before "`0l's", the actor's view of
// "`0l's" would become "Youl's" instead of "your".
const std::vector<SubstitutionRow>& SubstitutionTable() {
    static const std::vector<SubstitutionRow> table = {
        {"`0l's", {text("your"), fill(Fill::ActorPossessive), fill(Fill::ActorPossessive)}},
        {"`0's", {text("Your"), fill(Fill::ActorPossessive), fill(Fill::ActorPossessive)}},
        {"`0l", {text("you"), fill(Fill::Actor), fill(Fill::Actor)}},
        {"`0", {text("You"), fill(Fill::Actor), fill(Fill::Actor)}},
        {"`1l's", {fill(Fill::TargetPossessive), text("your"), fill(Fill::TargetPossessive)}},
        {"`1's", {fill(Fill::TargetPossessive), text("Your"), fill(Fill::TargetPossessive)}},
        {"`1l", {fill(Fill::Target), text("you"), fill(Fill::Target)}},
        {"`1", {fill(Fill::Target), text("You"), fill(Fill::Target)}},
        {"`2", {fill(Fill::Free), fill(Fill::Free), fill(Fill::Free)}},
        {"`v", {text("ve"), text("s"), text("s")}},
        {"`s", {text(""), text("s"), text("s")}},
        {"`es", {text(""), text("es"), text("es")}},
        {"`is1", {text("is"), text("are"), text("is")}},
        {"`is", {text("are"), text("is"), text("is")}},
        {"`his1", {fill(Fill::HisHerTarget), text("your"), fill(Fill::HisHerTarget)}},
        {"`his", {text("your"), fill(Fill::HisHerActor), fill(Fill::HisHerActor)}},
        {"`him1", {fill(Fill::HimHerTarget), text("you"), fill(Fill::HimHerTarget)}},
        {"`him", {text("you"), fill(Fill::HimHerActor), fill(Fill::HimHerActor)}},
    };
    return table;
}

std::string FillCell(const SubstitutionCell& cell, const ActionNames& names) {
    switch (cell.fill) {
        case Fill::Text:
            return cell.text;
        case Fill::Actor:
            return names.actor;
        case Fill::ActorPossessive:
            return names.actor + "'s";
        case Fill::Target:
            return names.target;
        case Fill::TargetPossessive:
            return names.target + "'s";
        case Fill::Free:
            return names.freeWord;
        case Fill::HisHerActor:
            return possessive(names.actorPronouns);
        case Fill::HimHerActor:
            return object(names.actorPronouns);
        case Fill::HisHerTarget:
            return possessive(names.targetPronouns);
        case Fill::HimHerTarget:
            return object(names.targetPronouns);
    }
    // Reached only by a value outside the enum; a Fill added without its own case would come out
    // as empty text.
    return {};
}

std::string Substitute(std::string_view templ, int view, const ActionNames& names) {
    std::string out(templ);
    // Keeps the index into row.views within its three cells; for another view the template comes
    // back with its codes still in it.
    if (view < ActorView || view > OthersView) return out;
    for (const SubstitutionRow& row : SubstitutionTable())
        out = ReplaceAllNoCase(out, row.code, FillCell(row.views[view], names));
    return out;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view find,
                             std::string_view replacement) {
    // An empty `find` would match without moving pos, and the loop below would never end.
    if (find.empty() || find.size() > text.size()) return std::string(text);
    std::string out;
    size_t pos = 0;
    while (pos + find.size() <= text.size()) {
        bool match = true;
        for (size_t i = 0; i < find.size() && match; ++i)
            match = UpperChar(text[pos + i]) == UpperChar(find[i]);
        if (match) {
            out.append(replacement);
            pos += find.size();
        } else {
            out += text[pos++];
        }
    }
    // The tail is shorter than `find` and cannot match. For "hug`S" with "`s" replaced by "s", pos
    // ends at 5, the tail is empty and the result is "hugs".
    out.append(text.substr(pos));
    return out;
}

}  // namespace mx
