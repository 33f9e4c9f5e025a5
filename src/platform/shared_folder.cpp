/*
 * Finds the mount that holds a folder and says whether its type or options are known to break
 * locking between machines. SharedFolderWarning resolves the path and reads the mount table,
 * MountOf picks the matching entry, and IncoherenceOf turns it into a warning. An empty string
 * means there is nothing to report, which includes a path that cannot be resolved and a table that
 * cannot be opened.
 */
#include "platform/shared_folder.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace mx {
namespace {

// The table writes a space, tab, newline and backslash in a name as \040, \011, \012, \134.
std::string unescaped(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash counts as an escape only with three octal digits after it: in "a\040b" i is
        // 1, 040 becomes a space, and i moves on to the b. Anything else is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string_view oct = s.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string_view::npos) {
                out += static_cast<char>(std::strtol(std::string(oct).c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool under(std::string_view path, std::string_view point) {
    // The root needs its own case, since the character after its slash is normally not another
    // slash.
    if (point == "/") return true;
    // The match must end at a path component: /mnt/ring is under /mnt, /mntx is not.
    return path.substr(0, point.size()) == point &&
           (path.size() == point.size() || path[point.size()] == '/');
}

bool hasOption(const std::string& options, std::string_view option) {
    std::stringstream in(options);
    std::string one;
    while (std::getline(in, one, ','))
        if (one == option) return true;
    return false;
}

}  // namespace

MountFacts MountOf(std::string_view mountinfo, std::string_view path) {
    MountFacts best;
    std::stringstream in{std::string(mountinfo)};
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::vector<std::string> f;
        std::string one;
        while (fields >> one) f.push_back(one);
        // id parent dev root point options [optional...] - type source superoptions
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // The number of optional fields varies, so type and source are found from the dash; a line
        // without both is skipped.
        if (f.size() < 6 || dash + 2 >= f.size()) continue;
        const std::string point = unescaped(f[4]);
        if (!under(path, point)) continue;
        // The last mount on a point is the one in use; a longer point is nearer the path.
        if (!best.type.empty() && point.size() < best.point.size()) continue;
        best.point = point;
        best.type = f[dash + 1];
        // The file system's own options come third after the dash and may be absent. Both lists
        // are joined so that hasOption can search them together.
        best.options = f[5] + (dash + 3 < f.size() ? "," + f[dash + 3] : std::string());
    }
    return best;
}

std::string IncoherenceOf(const MountFacts& m) {
    if (m.type == "fuse.sshfs")
        return "the shared folder is on sshfs (" + m.point +
               "), which shares no byte-range locks between machines and serves stale reads: "
               "nodes on other machines may not see this node's lines nor it theirs, and "
               "liveness does not work across them";
    // rfind at position 0 is a prefix test, so it takes both nfs and nfs4.
    if (m.type.rfind("nfs", 0) == 0 &&
        (hasOption(m.options, "nolock") || hasOption(m.options, "local_lock=all") ||
         hasOption(m.options, "local_lock=posix")))
        return "the shared folder is on NFS mounted without shared locks (" + m.point +
               ": nolock or local_lock): the ring's lock does not keep nodes on other "
               "machines apart, and their reads may be stale";
    return {};
}

std::string SharedFolderWarning(const std::string& path) {
    char resolved[PATH_MAX];
    // Mount points are listed as real paths, so symbolic links must be resolved before matching.
    if (::realpath(path.c_str(), resolved) == nullptr) return {};
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    std::stringstream all;
    all << in.rdbuf();
    return IncoherenceOf(MountOf(all.str(), resolved));
}

}  // namespace mx
