#pragma once
// The program's error model: a failing operation throws a numbered run-time error that the
// one trap of the run handles; ending the program throws ProgramExit, which only main() turns
// into the process exit code.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace mx {

/// Run-time error numbers used across the program.
enum ErrorCode : int {
    kErrOverflow = 6,         // a number too large for its field
    kErrFileNotFound = 53,
    kErrInputPastEnd = 62,    // a text file ended before the line that was needed
    kErrSharing = 70,         // a lock held by another node past the wait limit
    kErrAbort = 255,          // the program's own clean abort
};

/// A run-time error with the number the trap acts on.  `detail` says, for the sysop, what
/// went wrong and where (file, line, value); it is never shown to the caller.
struct RunError : std::runtime_error {
    int code;
    explicit RunError(int c, const std::string& detail = {})
        : std::runtime_error(detail.empty() ? "run-time error " + std::to_string(c) : detail),
          code(c) {}
};

/// Ending the program: carries the process exit code up to main().
struct ProgramExit {
    int code = 0;
};

/// The clean abort: raises error 255.
[[noreturn]] inline void RaiseAbort() { throw RunError(kErrAbort, "clean abort"); }

}  // namespace mx
