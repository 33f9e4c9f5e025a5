#include "platform/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/environment.h"
#include "util/strings.h"

namespace mx {
namespace {

// A board uses a handful of directories; a table grown past this many is started afresh
// rather than kept without bound.
constexpr size_t kMostKeptDirectories = 256;

// The directories found so far, by the directory as written (absolute paths only: a relative
// one means something else after a change of the working directory).
class KeptDirectories {
public:
    std::optional<std::string> Find(const std::string& written) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = real_.find(written);
        if (it == real_.end()) return std::nullopt;
        return it->second;
    }
    void Keep(const std::string& written, const std::string& real) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (real_.size() >= kMostKeptDirectories) real_.clear();
        real_[written] = real;
    }
    // Any of them may be the one that is gone, and all are found again cheaply.
    void ForgetAll() {
        std::lock_guard<std::mutex> hold(mutex_);
        real_.clear();
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> real_;
};

KeptDirectories& keptDirectories() {
    static KeptDirectories kept;
    return kept;
}

bool isSeparator(char c) { return c == '/'; }

// The path in Linux form, nothing looked up: the drive letter mapped, "\" as "/", repeated
// separators as one.
std::string linuxForm(std::string_view input) {
    std::string path = Trim(input);
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        std::string root = EnvironmentValue(std::string("MXDRIVE_") + letter);
        while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
        // "C:X" is X in the root of the drive, as "C:\X" is.
        if (path.size() == 2 || (path[2] != '\\' && path[2] != '/')) root += '/';
        path = root + path.substr(2);
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    path.erase(std::unique(path.begin(), path.end(),
                           [](char a, char b) { return isSeparator(a) && isSeparator(b); }),
               path.end());
    return path;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (name.empty()) return dir;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The directory part ("" for none, "/" for the root) and the last name of a Linux-form path.
std::pair<std::string, std::string> splitLast(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

enum class Search : uint8_t { Found, Absent, NoDirectory };

// The entry of `dir` whose name is `name` in another case.  The name as written is not
// counted: its caller has tried it already.
Search otherCase(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return Search::NoDirectory;
    const std::string want = Upper(name);
    Search result = Search::Absent;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name == name || Upper(e->d_name) != want) continue;
        found = e->d_name;
        result = Search::Found;
        break;
    }
    ::closedir(d);
    return result;
}

struct Directory {
    std::string path;     // real case where found, the rest as written
    bool exists = false;  // every component was found
    bool kept = false;    // answered from the table, not looked at now
};

// Walks the components of a directory not found as written: each is taken as written when it
// is there so, else the entry that matches in another case; from the first missing one on, the
// rest stays as written.
Directory walkComponents(const std::string& written) {
    const bool absolute = !written.empty() && written[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= written.size()) {
        size_t slash = written.find('/', start);
        if (slash == std::string::npos) slash = written.size();
        if (slash > start) parts.push_back(written.substr(start, slash - start));
        start = slash + 1;
    }
    Directory d{absolute ? "/" : "", true, false};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::string probe = joinPath(d.path, part);
        std::string found;
        if (part == "." || part == ".." || exists(probe)) {
            d.path = probe;
        } else if (otherCase(d.path, part, found) == Search::Found) {
            d.path = joinPath(d.path, found);
        } else {
            for (size_t j = i; j < parts.size(); ++j) d.path = joinPath(d.path, parts[j]);
            d.exists = false;
            return d;
        }
    }
    d.exists = isDirectory(d.path.empty() ? "." : d.path);
    return d;
}

enum class Table : uint8_t { MayAnswer, LookAgain };

Directory findDirectory(const std::string& written, Table table) {
    if (written.empty()) return {"", true, false};
    const bool absolute = written[0] == '/';
    if (absolute && table == Table::MayAnswer) {
        if (auto real = keptDirectories().Find(written)) return {*real, true, true};
    }
    Directory d;
    if (isDirectory(written))
        d = {written, true, false};
    else
        d = walkComponents(written);
    if (absolute && d.exists) keptDirectories().Keep(written, d.path);
    return d;
}

}  // namespace

FoundPath FindPath(std::string_view path,
                   const std::function<Probe(const std::string&)>& asWritten) {
    const auto [dir, name] = splitLast(linuxForm(path));
    for (Table table : {Table::MayAnswer, Table::LookAgain}) {
        const Directory d = findDirectory(dir, table);
        FoundPath found{FoundPath::How::Absent, joinPath(d.path, name)};
        if (!d.exists) return found;
        if (asWritten(found.path) == Probe::Settled) {
            found.how = FoundPath::How::AsWritten;
            return found;
        }
        std::string other;
        switch (otherCase(d.path, name, other)) {
            case Search::Found:
                return {FoundPath::How::OtherCase, joinPath(d.path, other)};
            case Search::Absent:
                return found;
            case Search::NoDirectory:
                if (!d.kept) return found;
                keptDirectories().ForgetAll();
                break;
        }
    }
    return {FoundPath::How::Absent, joinPath(dir, name)};  // not reached
}

std::optional<DirectoryListing> ListDirectory(std::string_view directory) {
    std::string written = linuxForm(directory);
    if (written.size() > 1 && written.back() == '/') written.pop_back();
    for (Table table : {Table::MayAnswer, Table::LookAgain}) {
        const Directory d = findDirectory(written, table);
        if (!d.exists) return std::nullopt;
        DIR* handle = ::opendir(d.path.empty() ? "." : d.path.c_str());
        if (!handle) {
            if (!d.kept) return std::nullopt;
            keptDirectories().ForgetAll();
            continue;
        }
        DirectoryListing listing;
        listing.path = d.path;
        while (dirent* e = ::readdir(handle)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            listing.entries.push_back({std::string(name), e->d_type});
        }
        ::closedir(handle);
        return listing;
    }
    return std::nullopt;
}

std::string ResolvePath(std::string_view input) {
    const std::string path = linuxForm(input);
    if (path.empty()) return path;
    if (path.back() == '/') {
        if (path == "/") return path;
        const std::string written = path.substr(0, path.size() - 1);
        Directory d = findDirectory(written, Table::MayAnswer);
        if (d.kept && !isDirectory(d.path)) {
            keptDirectories().ForgetAll();
            d = findDirectory(written, Table::LookAgain);
        }
        return d.path + "/";
    }
    return FindPath(
               path,
               [](const std::string& p) { return exists(p) ? Probe::Settled : Probe::NotThere; })
        .path;
}

}  // namespace mx
