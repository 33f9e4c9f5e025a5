#pragma once
// Where a path of the configuration is on disk.  Paths come DOS-style (C:\BBS\RAM\MURMURIX.DTA)
// or as Linux paths: a drive letter maps through MXDRIVE_<letter> (the root when unset), "\"
// and "/" both separate.  A directory is used as written when it exists so; only a component
// that is not there as written is looked for without regard to case, and the directories found
// are kept, so a node's files cost one call each once their directory is known.  A file name
// is tried as written first and then matched without regard to case (MURMURIX.DTA finds
// murmurix.dta).  What cannot be found keeps the real path of the part that exists and the
// rest as written, which is what every message names.
//
// The directories kept are the file system's state, not any visit's: one table per process
// for every Session in it.  A kept directory is checked again whenever a lookup through it
// finds nothing, so a directory renamed since is found anew, never answered from the table.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

/// The Linux path of a DOS-style or plain path, with the real case of every component that
/// exists; missing ones are kept as written.  A trailing separator is kept.
std::string ResolvePath(std::string_view path);

/// What one attempt at a path told: it settles the lookup, or nothing is there.
enum class Probe : uint8_t { Settled, NotThere };

/// A file looked up by FindPath.
struct FoundPath {
    enum class How : uint8_t {
        AsWritten,  // the attempt at the name as written settled it
        OtherCase,  // not there as written; `path` is the entry whose name matches in another case
        Absent,     // no such entry (or no such directory); `path` is where it would be
    };
    How how = How::Absent;
    std::string path;
};

/// Looks up the file a path names: its directory is found (as written, else without regard
/// to case, and kept), then `asWritten` is called with that directory and the name as
/// written.  Unless it answers NotThere that settles it; otherwise the directory is searched
/// for the name in another case.  When the directory came from the table and cannot be read
/// any more, it is found anew and the lookup made once more.
FoundPath FindPath(std::string_view path,
                   const std::function<Probe(const std::string&)>& asWritten);

/// The entries of a directory, found as FindPath finds directories.
struct DirectoryListing {
    struct Entry {
        std::string name;
        unsigned char type =
            0;  // the d_type of the entry (DT_UNKNOWN when the system does not say)
    };
    std::string path;  // the directory's real path; "" for the current directory
    std::vector<Entry> entries;
};
/// Every entry of a directory but "." and ".."; none when it cannot be read.
std::optional<DirectoryListing> ListDirectory(std::string_view directory);

}  // namespace mx
