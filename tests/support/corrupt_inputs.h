#pragma once
// Broken copies of a valid line-based file (MURMURIX.CFG, DOOR.SYS), for the tests that prove
// a reader names what is wrong and never fails otherwise, whatever a board or another node
// left in the file.
//
//   ExpectLineFaults(validLines(), {{24, 0, "", kErrInputPastEnd, "line 25"}},
//                    [](const std::vector<std::string>& lines) { ParseConfig(lines, "X"); });
//   for (const std::string& bytes : CorruptInputs(JoinedLines(validLines(), "\r\n"), {}))
//       ...  // read it: a value or a numbered error
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/config.h"
#include "ground/errors.h"

namespace mx::test {

/// The lines as a file, each followed by `end`.
inline std::string JoinedLines(const std::vector<std::string>& lines, const char* end) {
    std::string out;
    for (const std::string& line : lines) out += line + end;
    return out;
}

/// One fault in an otherwise valid file: line `line` (1-based; 0 for none) replaced by
/// `text`, then the file cut to its first `keep` lines.  Reading it must raise a RunError
/// with `code` whose message holds `message`.
struct LineFault {
    size_t keep;
    size_t line;
    std::string text;
    int code;
    std::string message;
};

/// Applies each fault to `valid` and checks that `parse` raises the error it names.
inline void ExpectLineFaults(const std::vector<std::string>& valid,
                             const std::vector<LineFault>& faults,
                             const std::function<void(const std::vector<std::string>&)>& parse) {
    for (const LineFault& f : faults) {
        SCOPED_TRACE(f.message);
        std::vector<std::string> lines = valid;
        if (f.line) lines[f.line - 1] = f.text;
        lines.resize(f.keep);
        try {
            parse(lines);
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_EQ(f.code, e.code);
            EXPECT_NE(std::string::npos, std::string(e.what()).find(f.message)) << e.what();
        }
    }
}

struct CorruptInputOptions {
    size_t cutStep = 1;  // the valid file cut at every cutStep-th length from 0
    uint32_t seed = 7;   // of the random files
    int randomFiles = 200;
    size_t randomSizeBelow = 400;
    uint32_t lineEndOneIn = 7;  // about one random byte in this many is a '\n'
};

/// The valid file cut short at lengths 0, cutStep, 2 cutStep ... below its size, then files
/// of random bytes with line ends among them; the same inputs on every run.
inline std::vector<std::string> CorruptInputs(std::string_view valid,
                                              const CorruptInputOptions& options) {
    std::vector<std::string> inputs;
    for (size_t n = 0; n < valid.size(); n += options.cutStep)
        inputs.emplace_back(valid.substr(0, n));
    std::mt19937 random(options.seed);
    for (int i = 0; i < options.randomFiles; ++i) {
        std::string bytes(random() % options.randomSizeBelow, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % options.lineEndOneIn == 0 ? '\n' : random() % 256);
        inputs.push_back(bytes);
    }
    return inputs;
}

}  // namespace mx::test
