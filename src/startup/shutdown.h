#pragma once
// Every way a run ends.  Each ends the process by throwing ProgramExit, so the whole run can
// be observed inside a test; main() turns it into the exit code.
namespace mx {

struct Session;

/// The orderly way out after a visit: room and node cleared, node information restored, then
/// the closing step.
[[noreturn]] void NormalWayOut(Session& s);
/// Port closed, local colour reset, "Closing Log." logged, exit code 0.
[[noreturn]] void ClosingStep(Session& s);
/// Ends the process at once with exit code 0, undoing nothing.
[[noreturn]] void EndProgram(Session& s);

}  // namespace mx
