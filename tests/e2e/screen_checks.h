#pragma once
// Checks on what a caller's terminal shows, for the end-to-end tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/pty_node.h"
#include "support/vterm_screen.h"

namespace mx::test {

inline constexpr std::chrono::milliseconds kScreenWait{10000};

/// The chat prompt is the last thing on the screen, with the cursor behind it.
inline bool AtPrompt(const VtermScreen& s) { return s.Row(s.CursorRow()) == ">"; }

/// Lines of the history and screen that are exactly `line`.
inline int ExactLines(const VtermScreen& s, std::string_view line) {
    int count = 0;
    for (const std::string& l : s.History())
        if (l == line) ++count;
    return count;
}

/// The row of the visible screen that shows text; 0 when it is not there.
inline int RowOf(const VtermScreen& s, std::string_view text) {
    for (int r = 1; r <= s.rows(); ++r)
        if (s.FindInRow(r, text) > 0) return r;
    return 0;
}

/// Waits for text on a node's screen; the failure shows what the caller saw.
template <class Node>
::testing::AssertionResult Shows(Node& node, std::string_view text,
                                 std::chrono::milliseconds timeout = kScreenWait) {
    if (node.WaitForText(text, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n"
                                         << node.Screen().HistoryText();
}

/// The More prompt waits with the cursor behind it.
inline bool AtMore(const VtermScreen& s) {
    return s.Row(s.CursorRow()).find("- More -") != std::string::npos;
}

/// Answers the More prompt with C and waits for the screen to move on (to the next More
/// prompt, maybe, which is why the screen's change is waited for, not the prompt's end).
template <class Node>
bool ContinueAtMore(Node& node, std::chrono::milliseconds timeout = kScreenWait) {
    const std::string before = node.Screen().Text();
    const size_t lines = node.Screen().History().size();
    if constexpr (requires { node.Type("c"); })
        node.Type("c");
    else
        node.Send("c");
    return node.WaitFor(
        [&](const VtermScreen& s) { return s.Text() != before || s.History().size() != lines; },
        timeout);
}

/// Waits for the chat prompt, going on at every More prompt on the way, as a caller would.
template <class Node>
::testing::AssertionResult ReachesPrompt(Node& node,
                                         std::chrono::milliseconds timeout = kScreenWait) {
    for (int pages = 0; pages < 20; ++pages) {
        if (!node.WaitFor([](const VtermScreen& s) { return AtPrompt(s) || AtMore(s); }, timeout))
            break;
        if (AtPrompt(node.Screen())) return ::testing::AssertionSuccess();
        ContinueAtMore(node, timeout);
    }
    return ::testing::AssertionFailure() << "no chat prompt on the screen:\n"
                                         << node.Screen().HistoryText();
}

/// Waits for the program to end; its exit code, or -1 while it still runs.
inline int ExitCode(PtyNode& node, std::chrono::milliseconds timeout = kScreenWait) {
    return node.WaitExit(timeout).value_or(-1);
}

}  // namespace mx::test
