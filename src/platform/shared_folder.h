#pragma once
// What the mount that holds a shared folder is known to lack: byte-range locks shared with
// the other machines, or reads that see their writes.  Read from the kernel's table of
// mounts; a mount it cannot tell about gives nothing to say.
#include <string>
#include <string_view>

namespace mx {

/// The mount of `path` as the table of mounts (in /proc/self/mountinfo's form) gives it.
struct MountFacts {
    std::string point;    // where it is mounted
    std::string type;     // "nfs4", "fuse.sshfs", ...
    std::string options;  // the mount's options and the file system's, comma-separated
};

/// The mount that holds `path` (an absolute, resolved path) in `mountinfo`; type empty when
/// none is found.
MountFacts MountOf(std::string_view mountinfo, std::string_view path);

/// A line for the sysop when the mount is known not to share locks or not to give coherent
/// reads between machines; empty otherwise.
std::string IncoherenceOf(const MountFacts& m);

/// IncoherenceOf the mount that holds `path`, from this process's table of mounts.
std::string SharedFolderWarning(const std::string& path);

}  // namespace mx
