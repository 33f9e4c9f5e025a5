#pragma once
// The program's error model: a failing operation throws a numbered run-time error that the
// one trap of the run handles; ending the program throws ProgramExit, which only main() turns
// into the process exit code.  Every error number the program uses is in the table below.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace mx {

/// Run-time error numbers, each with the meaning the trap and the log give it.
enum ErrorCode : int {
    kErrOverflow = 6,     // a number too large for its field
    kErrOutOfMemory = 7,  // an allocation failed
    // "type mismatch": a text-table source line that is not "number text", a drop-file line
    // that holds no number where one is read
    kErrBadSource = 13,
    kErrInternal = 51,       // a failure that did not arrive as a numbered error
    kErrBadPortChoice = 52,  // "bad file name or number": MXPORT names no usable back end
    kErrFileNotFound = 53,
    kErrInputPastEnd = 62,  // a text file ended before the line that was needed
    kErrSharing = 70,       // a lock held by another node past the wait limit
    kErrFileAccess = 75,    // "path/file access error": any other failure to open, read or write
    kErrAbort = 255,        // the program's own clean abort
};

/// A run-time error with the number the trap acts on.  `detail` says, for the sysop, what
/// went wrong and where (file, line, value); it is never shown to the caller.
struct RunError : std::runtime_error {
    int code;
    /// The system's error number behind a failed file operation (ENOSPC, EFBIG, ...); 0 when
    /// the error did not come from the system.
    int osError = 0;
    explicit RunError(int c, const std::string& detail = {})
        : std::runtime_error(detail.empty() ? "run-time error " + std::to_string(c) : detail),
          code(c) {}
};

/// A burst of sharing violations too long to retry: the operation is given up and the run
/// ends through the trap, which tells the caller first.  Thrown by the retry of shared-file
/// operations; carries the violation that ended the burst.
struct ObnoxiousSharing : RunError {
    explicit ObnoxiousSharing(const RunError& last) : RunError(last.code, last.what()) {
        osError = last.osError;
    }
};

/// Ending the program: carries the process exit code up to main().
struct ProgramExit {
    int code = 0;
};

/// The clean abort: raises error 255.  `why`, in plain words, is what the log says of this
/// way out when nothing more particular was noted (a signal the platform saw, for example).
[[noreturn]] inline void RaiseAbort(const std::string& why = {}) {
    throw RunError(kErrAbort, why.empty() ? "clean abort" : why);
}

}  // namespace mx
