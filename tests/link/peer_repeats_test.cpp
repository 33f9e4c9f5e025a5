// Which of a peer's lines are shown and which are passed over as the lines it sent again
// after its return, on a clock the test steps.
#include "link/peer_repeats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/outbox.h"

namespace mx {
namespace {

// One step of a script: a line, a departure or a rename, a wait, or a look at the timer.
struct Step {
    // The kind decides which of the other fields count. The helpers below fill them by position,
    // so the order of the fields matters.
    enum Kind { Say, Gone, AllGone, Rename, Wait, Timer } kind;
    std::string nick;
    std::string text;  // Say: the line; Rename: the new nick
    int64_t ms = 0;    // Wait
};
Step say(std::string nick, std::string text) {
    return {Step::Say, std::move(nick), std::move(text)};
}
Step gone(std::string nick) { return {Step::Gone, std::move(nick), {}}; }
Step allGone() { return {Step::AllGone, {}, {}}; }
Step rename(std::string from, std::string to) {
    return {Step::Rename, std::move(from), std::move(to)};
}
Step wait(int64_t ms) { return {Step::Wait, {}, {}, ms}; }
Step timer() { return {Step::Timer, {}, {}}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string shown;  // the texts shown, in order
    // Summed over the whole script, not for one line.
    size_t passedOver;
};

// Runs a script for the board BETA: what was shown, and how many lines were passed over.
std::pair<std::string, size_t> run(const std::vector<Step>& steps) {
    // One object serves the whole script, so what it heard and what it holds carry over from step
    // to step.
    PeerRepeats repeats;
    int64_t now = 1000;
    std::string shown;
    size_t passed = 0;
    // Held lines can come out of Take, Gone, AllGone or Expired. All go through here, so shown
    // keeps the order in which they were released.
    auto add = [&](const std::vector<PeerLine>& lines) {
        for (const PeerLine& line : lines) shown += (shown.empty() ? "" : ",") + line.text;
    };
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::Say: {
                // The board is BETA throughout and only the nick varies. A verdict can show
                // several lines, because a line that breaks a match also brings out those held
                // before it.
                const PeerRepeats::Verdict v = repeats.Take("BETA", s.nick, s.text, now);
                add(v.show);
                passed += v.passedOver;
                break;
            }
            case Step::Gone:
                add(repeats.Gone(s.nick, now));
                break;
            case Step::AllGone:
                add(repeats.AllGone(now));
                break;
            case Step::Rename:
                repeats.Renamed(s.nick, s.text);
                break;
            case Step::Wait:
                now += s.ms;
                break;
            case Step::Timer:
                // Expired is asked only once the next expiry is due. In the case that waits, the
                // two looks come 80 ms before and 140 ms after kRepeatGapMs has passed since the
                // repeated line.
                if (repeats.NextExpiry() <= now) add(repeats.Expired(now));
                break;
        }
        // Every step takes 10 ms, so no two share a time; waits come on top of this.
        now += 10;
    }
    return {shown, passed};
}

TEST(PeerRepeats, OnlyTheLinesHeardLastComingFirstAgainArePassedOver) {
    // Two lines of about this size are more than is remembered. The first is forgotten, so after
    // the return it counts as new, and the second no longer comes first and is shown too.
    const std::string big(600, 'x');
    // A repeat has to run up to the last line heard: after a, b, c the lines b, c are passed over,
    // but a, b, x are all shown. No departure is needed when the board speaks through another
    // nick, as BETA1 does. In the last case the held a is released by the second departure and
    // becomes the last line heard, so the next a is passed over.
    const std::vector<Case> cases = {
        {"the tail heard last, then new lines",
         {say("BETA", "a"), say("BETA", "b"), say("BETA", "c"), gone("BETA"), say("BETA", "b"),
          say("BETA", "c"), say("BETA", "d")},
         "a,b,c,d",
         2},
        {"the server died under both links",
         {say("BETA", "a"), say("BETA", "b"), allGone(), say("BETA", "b"), say("BETA", "c")},
         "a,b,c",
         1},
        {"the same words again without a return are a new line",
         {say("BETA", "a"), say("BETA", "b"), say("BETA", "b")},
         "a,b,b",
         0},
        {"a match that does not reach the last line heard is shown after all, in order",
         {say("BETA", "a"), say("BETA", "b"), say("BETA", "c"), gone("BETA"), say("BETA", "a"),
          say("BETA", "b"), say("BETA", "x")},
         "a,b,c,a,b,x",
         0},
        {"a repeat that does not come first is a new line",
         {say("BETA", "a"), gone("BETA"), say("BETA", "x"), say("BETA", "a")},
         "a,x,a",
         0},
        {"a held line with nothing after it is shown when its wait ends",
         {say("BETA", "a"), say("BETA", "b"), gone("BETA"), say("BETA", "a"),
          wait(kRepeatGapMs - 100), timer(), wait(200), timer()},
         "a,b,a",
         0},
        {"the same line twice heard and twice sent again",
         {say("BETA", "a"), say("BETA", "a"), gone("BETA"), say("BETA", "a"), say("BETA", "a"),
          say("BETA", "b")},
         "a,a,b",
         2},
        {"a line older than any resend is a new line",
         {say("BETA", "a"), gone("BETA"), wait(kRepeatAgeMs + 1), say("BETA", "a")},
         "a,a",
         0},
        {"another nick's departure is not the board's",
         {say("BETA", "a"), gone("GAMMA"), say("BETA", "a")},
         "a,a",
         0},
        {"the board speaking through another nick while the old one lingers",
         {say("BETA", "a"), say("BETA1", "a"), say("BETA1", "b")},
         "a,b",
         1},
        {"a rename is the same connection",
         {say("BETA1", "a"), rename("BETA1", "BETA"), say("BETA", "a")},
         "a,a",
         0},
        {"no more is remembered than a link can send again",
         {say("BETA", big), say("BETA", "y" + big), gone("BETA"), say("BETA", big),
          say("BETA", "y" + big)},
         big + ",y" + big + "," + big + ",y" + big,
         0},
        {"a departure lets held lines go",
         {say("BETA", "a"), say("BETA", "b"), gone("BETA"), say("BETA", "a"), allGone(),
          say("BETA", "a")},
         "a,b,a",
         1},
    };
    for (const Case& c : cases) {
        const auto [shown, passed] = run(c.steps);
        EXPECT_EQ(c.shown, shown) << c.name;
        // The count is checked as well because the shown text alone cannot tell a line passed over
        // from one still held when the script ends.
        EXPECT_EQ(c.passedOver, passed) << c.name;
    }
}

}  // namespace
}  // namespace mx
