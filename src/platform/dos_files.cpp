/*
 * Opens, reads, writes, locks and finds files that several processes share, on top of POSIX calls
 * and with names matched in another case when needed. SharedFile holds one descriptor and, where
 * allowed, a mapping of the file: ReadInPlace and WriteInPlace copy through the mapping when it
 * covers the range and otherwise fall back to ReadAt and WriteAt. Failures are thrown as RunError,
 * with path_ naming the file in the message; a lock held by somebody else is an answer of the Try
 * calls and becomes an error only in Lock, after its wait. LineReader loads a text at
 * construction, and FileSearch collects its matches first and then hands them out one by one.
 */
#include "platform/dos_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "ground/errors.h"
#include "platform/file_watch.h"
#include "util/strings.h"

namespace mx {
namespace {

std::string errnoText() { return std::strerror(errno); }

// Call it straight after the failed call, while errno is still that call's. Refused permission and
// a busy resource count as kErrSharing, the rest as kErrFileAccess; osError keeps the number
// itself.
[[noreturn]] void ioFailure(const std::string& what, const std::string& path) {
    int e = errno;
    int code = (e == EACCES || e == EAGAIN || e == EPERM) ? kErrSharing : kErrFileAccess;
    RunError error(code, what + " " + path + ": " + errnoText());
    error.osError = e;
    throw error;
}

// Waits for an OFD lock for at most `wait`, without a timer or a signal: attempts that do not
// wait, first after giving up the CPU (a holder on this machine lets go within microseconds,
// once it has written its record), then after sleeps that grow from 20 us to 2 ms, so that a
// lock held for long costs a few hundred attempts a second.  Returns false (errno EAGAIN)
// when the lock is still held at the limit.
bool waitForLock(int fd, struct flock& fl, std::chrono::milliseconds wait) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + wait;
    constexpr int kYields = 4;
    constexpr long kFirstSleepNs = 20'000, kLongestSleepNs = 2'000'000;
    long sleepNs = kFirstSleepNs;
    for (int attempt = 0;; ++attempt) {
        if (attempt < kYields) {
            ::sched_yield();
        } else {
            // The limit is looked at only from the first sleep on, so even a wait of zero gets the
            // four attempts that yield.
            const auto left = deadline - steady_clock::now();
            if (left <= steady_clock::duration::zero()) break;
            const long ns = std::min<long>(
                sleepNs, static_cast<long>(
                             std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()));
            const timespec pause{0, ns};
            ::nanosleep(&pause, nullptr);
            // The sleeps run 20, 40, 80 up to 1280 us and then stay at 2000 us.
            sleepNs = std::min(sleepNs * 2, kLongestSleepNs);
        }
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        // Any other errno means the lock call itself failed; it is left as it is for Lock to
        // report.
        if (errno != EAGAIN && errno != EACCES) return false;
    }
    errno = EAGAIN;
    return false;
}

// Opens the file a path names (dos_paths.h): as written, else its name in another case; a
// missing one is made as written when `flags` has O_CREAT.  Sets `real` to the path opened,
// or to where the file was looked for, and `error` to the errno of a failure.
int openFound(std::string_view path, int flags, std::string& real, int& error) {
    // The probe opens without O_CREAT, since creating the name as written would hide a file that
    // exists in another case.
    const int existing = flags & ~O_CREAT;
    int fd = -1;
    error = 0;
    const FoundPath found = FindPath(path, [&](const std::string& p) {
        fd = ::open(p.c_str(), existing, 0664);
        error = fd < 0 ? errno : 0;
        // Only a missing name lets the search go on. A file that is there but cannot be opened
        // settles it too, with fd still -1 and its errno in `error`.
        return fd >= 0 || (error != ENOENT && error != ENOTDIR) ? Probe::Settled : Probe::NotThere;
    });
    real = found.path;
    if (found.how == FoundPath::How::AsWritten) return fd;
    if (found.how == FoundPath::How::Absent && !(flags & O_CREAT)) {
        error = ENOENT;
        return -1;
    }
    // Reached for a name found in another case, or for a missing file to be made. Without O_EXCL,
    // a file that another process makes in the meantime is simply opened.
    fd = ::open(real.c_str(), flags, 0664);
    error = fd < 0 ? errno : 0;
    return fd;
}

}  // namespace

SharedFile::~SharedFile() { Close(); }

SharedFile::SharedFile(SharedFile&& other) noexcept
    : lockWait(other.lockWait),
      fd_(other.fd_),
      path_(std::move(other.path_)),
      mapping_(other.mapping_),
      map_(other.map_),
      mapLength_(other.mapLength_),
      writable_(other.writable_) {
    // The source gives up descriptor and mapping, or its destructor would close and unmap what now
    // belongs here.
    other.fd_ = -1;
    other.mapping_ = Mapping::Unknown;
    other.map_ = nullptr;
    other.mapLength_ = 0;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        lockWait = other.lockWait;
        mapping_ = other.mapping_;
        map_ = other.map_;
        mapLength_ = other.mapLength_;
        writable_ = other.writable_;
        other.fd_ = -1;
        other.mapping_ = Mapping::Unknown;
        other.map_ = nullptr;
        other.mapLength_ = 0;
    }
    return *this;
}

// Whatever was open is closed first, and an Open that throws leaves no file open; path_ still
// names the file that was tried.
void SharedFile::Open(std::string_view path, OpenMode mode) {
    Close();
    // Not through a link at the name, and without waiting on a pipe or a device for the
    // open itself; what was opened is checked before anything is read or written.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::ReadWriteCreate:
            flags |= O_RDWR | O_CREAT;
            break;
        case OpenMode::AppendCreate:
            // With O_APPEND, Linux puts even a pwrite at the end of the file, so WriteAt cannot
            // place bytes at an offset in a file opened this way.
            flags |= O_RDWR | O_CREAT | O_APPEND;
            break;
    }
    int e = 0;
    fd_ = openFound(path, flags, path_, e);
    if (fd_ < 0) {
        if (e == ENOENT) throw RunError(kErrFileNotFound, "file not found: " + path_);
        struct stat st {};
        // ELOOP can also come from links among the directories, so lstat checks that the name
        // itself is a link before the message says so.
        if (e == ELOOP && ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw RunError(kErrFileAccess,
                           "cannot open " + path_ +
                               ": it is a symbolic link, and shared files, the log and the "
                               "recording are never opened through one; put the file itself "
                               "there");
        // lstat may have changed errno, and ioFailure reads it.
        errno = e;
        ioFailure("cannot open", path_);
    }
    // The check asks the open descriptor, not the path, so it speaks of the very file that will be
    // used even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        throw RunError(kErrFileAccess, "cannot open " + path_ +
                                           ": it is not a regular file (a directory, a device "
                                           "or a pipe); the door opens only ordinary files");
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    writable_ = mode != OpenMode::Read;
}

void SharedFile::unmap() {
    if (map_) ::munmap(map_, mapLength_);
    map_ = nullptr;
    mapLength_ = 0;
    mapping_ = Mapping::Unknown;
}

void SharedFile::Close() {
    unmap();
    // This also lets go of the OFD locks taken through the descriptor, provided no duplicate of it
    // is still open.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Says whether the range can be reached through map_, mapping the file again if it has grown. With
// 4096 bytes mapped, 200 bytes at offset 4000 end at 4200: a file now 8192 long is mapped anew at
// that length, while one still 4096 long gives false and keeps the old mapping. The question to
// ChangesReachAWatch is asked once per opening, and a failed mmap is not tried again until the
// file is closed.
bool SharedFile::mapped(int64_t offset, size_t size) {
    if (offset < 0) return false;
    const int64_t end = offset + static_cast<int64_t>(size);
    if (map_ && end <= static_cast<int64_t>(mapLength_)) return true;
    if (mapping_ == Mapping::Unknown)
        mapping_ = ChangesReachAWatch(path_) ? Mapping::Mapped : Mapping::Refused;
    if (mapping_ != Mapping::Mapped) return false;
    // Mapped again only for a range past the mapping: the file's length now, so that a
    // range past its end is never reached through the mapping (that would be a fault).  A
    // shared file is never cut short while nodes have it open, so the mapping's length
    // stands between these looks, and an access inside it costs no system call.
    const int64_t length = Length();
    if (end > length || length == 0) return false;
    if (map_) ::munmap(map_, mapLength_);
    map_ = nullptr;
    mapLength_ = 0;
    const int protection = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
    void* p = ::mmap(nullptr, static_cast<size_t>(length), protection, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        mapping_ = Mapping::Refused;
        return false;
    }
    map_ = static_cast<uint8_t*>(p);
    mapLength_ = static_cast<size_t>(length);
    return true;
}

void SharedFile::WriteInPlace(int64_t offset, std::span<const uint8_t> bytes) {
    // Storing into a read-only mapping would be a fault, so such a file goes to WriteAt, which
    // reports an error instead. A range past the end goes there too, and pwrite makes the file
    // longer.
    if (!writable_ || !mapped(offset, bytes.size())) return WriteAt(offset, bytes);
    std::memcpy(map_ + offset, bytes.data(), bytes.size());
    // What follows (the write of the head) is not seen before these bytes.
    std::atomic_thread_fence(std::memory_order_release);
}

size_t SharedFile::ReadInPlace(int64_t offset, std::span<uint8_t> buffer) {
    // The mapping holds the whole range and so fills the buffer; ReadAt may return fewer bytes
    // when the file ends inside the range.
    if (!mapped(offset, buffer.size())) return ReadAt(offset, buffer);
    std::memcpy(buffer.data(), map_ + offset, buffer.size());
    // A record read after a head is not read before it.
    std::atomic_thread_fence(std::memory_order_acquire);
    return buffer.size();
}

namespace {

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = st.st_size;
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

}  // namespace

FileStamp StampOfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stampOf(st);
}

// Describes the file that is open, whatever its name now points to. A different device or inode
// from StampOfPath shows that the path has come to name another file. Unlike that function, this
// one throws when it fails.
FileStamp SharedFile::Stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioFailure("cannot stat", path_);
    return stampOf(st);
}

int64_t SharedFile::Length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioFailure("cannot stat", path_);
    return st.st_size;
}

// Goes on after partial reads, so a count below the buffer's size means the end of the file was
// reached.
size_t SharedFile::ReadAt(int64_t offset, std::span<uint8_t> buffer) const {
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ioFailure("cannot read", path_);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Not all or nothing: if a later pwrite fails, the bytes of the earlier ones stay in the file.
void SharedFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ioFailure("cannot write", path_);
        }
        done += static_cast<size_t>(n);
    }
}

void SharedFile::WriteAt(int64_t offset, std::string_view bytes) {
    WriteAt(offset,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Relies on O_APPEND for its place. If the system takes only part, the rest goes in a second
// write, and another process's bytes may come between the two.
void SharedFile::Append(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ioFailure("cannot write", path_);
        }
        done += static_cast<size_t>(n);
    }
}

// Either all the bytes go in or the old length is restored. If a file of 1000 bytes takes 100 of
// 300 and the disk is then full, it is cut back to 1000. The caller must keep other writers out
// meanwhile, because the cut would also remove what they added after `start`.
void SharedFile::AppendWhole(std::string_view bytes) {
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk rather than
        // tried for ever.
        const int e = n < 0 ? errno : ENOSPC;
        // The part that went in is taken back: the file ends where it ended before.
        if (done > 0 && start >= 0) {
            int ignored = ::ftruncate(fd_, start);
            (void)ignored;
        }
        errno = e;
        ioFailure("cannot write", path_);
    }
}

namespace {

// The braces matter: OFD lock calls require l_pid to be zero. A length of 0 means up to the end of
// the file, however far it grows.
struct flock lockRange(short type, int64_t offset, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    return fl;
}

}  // namespace

void SharedFile::Lock(int64_t offset, int64_t length) {
    struct flock fl = lockRange(F_WRLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return;
    if (errno != EAGAIN && errno != EACCES) ioFailure("cannot lock", path_);
    if (waitForLock(fd_, fl, lockWait)) return;
    if (errno == EINTR || errno == EAGAIN || errno == EACCES)
        throw RunError(kErrSharing, "lock still held by another node after " +
                                        std::to_string(lockWait.count()) + " ms: " + path_);
    ioFailure("cannot lock", path_);
}

// An exclusive lock needs a descriptor open for writing. It belongs to this opening of the file,
// so another SharedFile in the same process is refused as well, while asking again through this
// one succeeds.
bool SharedFile::TryLock(int64_t offset, int64_t length) {
    struct flock fl = lockRange(F_WRLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    const int e = errno;
    throw RunError(kErrFileAccess, "cannot lock " + path_ + ": " + std::strerror(e) +
                                       " (the file system must support byte-range locks)");
}

// Several holders can have a shared lock on the same bytes; it keeps out only exclusive ones.
// Asked for on a range this object holds exclusively, it turns that lock into a shared one.
bool SharedFile::TryLockShared(int64_t offset, int64_t length) {
    struct flock fl = lockRange(F_RDLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    const int e = errno;
    throw RunError(kErrFileAccess, "cannot lock " + path_ + ": " + std::strerror(e) +
                                       " (the file system must support byte-range locks)");
}

void SharedFile::Unlock(int64_t offset, int64_t length) {
    struct flock fl = lockRange(F_UNLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) ioFailure("cannot unlock", path_);
}

// Asks whether an exclusive lock could be placed, so shared locks of others count too, but not
// those held through this descriptor. The system sets F_UNLCK when nothing is in the way. Nothing
// is locked by asking, so the answer may be out of date at once.
bool SharedFile::LockedElsewhere(int64_t offset, int64_t length) const {
    struct flock fl = lockRange(F_WRLCK, offset, length);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
        const int e = errno;
        throw RunError(kErrFileAccess, "cannot ask for the locks of " + path_ + ": " +
                                           std::strerror(e) +
                                           " (the file system must support byte-range locks)");
    }
    return fl.l_type != F_UNLCK;
}

LineReader::LineReader(std::string_view path) {
    int e = 0;
    const int fd = openFound(path, O_RDONLY | O_CLOEXEC, path_, e);
    if (fd < 0) {
        if (e == ENOENT) throw RunError(kErrFileNotFound, "file not found: " + path_);
        errno = e;
        ioFailure("cannot open", path_);
    }
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data_.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // Byte 1A hex is the DOS end-of-file mark: it and whatever follows are dropped.
    size_t eof = data_.find('\x1a');
    if (eof != std::string::npos) data_.resize(eof);
}

std::string LineReader::ReadLine() {
    if (AtEnd())
        throw RunError(kErrInputPastEnd, path_ + ": line " + std::to_string(line_ + 1) +
                                             " is missing; the file has " + std::to_string(line_) +
                                             " lines");
    size_t end = data_.find_first_of("\r\n", pos_);
    std::string line;
    if (end == std::string::npos) {
        line = data_.substr(pos_);
        pos_ = data_.size();
    } else {
        line = data_.substr(pos_, end - pos_);
        pos_ = end + 1;
        // CR LF counts as one line end. In "A", CR, LF, "B" the CR is at 1, pos_ becomes 2 and
        // then 3, so the next line is "B" and not an empty one.
        if (data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    }
    ++line_;
    return line;
}

std::vector<std::string> ReadAllLines(std::string_view path) {
    std::vector<std::string> lines;
    try {
        LineReader reader(path);
        while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
    } catch (const RunError& e) {
        // A missing file gives an empty list; every other error goes on to the caller.
        if (e.code != kErrFileNotFound) throw;
    }
    return lines;
}

namespace {

// On a mismatch it returns to the latest star and lets that take one more character. For "A*B" and
// "AXBB" the star first takes "X", the pattern runs out with a "B" left over, and the star then
// takes "XB", which fits. Case counts here, so both sides must come in upper case.
bool globMatch(std::string_view pat, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// A pattern starts a new search and returns its first match; an empty one returns the next.
// Matches are bare names in upper case without their directory, and an empty result means there
// are no more.
std::string FileSearch::FindFile(std::string_view pattern) {
    if (!pattern.empty()) {
        matches_.clear();
        next_ = 0;
        const std::string trimmed = Trim(pattern);
        size_t cut = trimmed.find_last_of("\\/");
        if (cut == std::string::npos && trimmed.size() >= 2 && trimmed[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(trimmed[0])))
            cut = 1;  // C:*.BBS, the root of drive C:
        const std::string dir = cut == std::string::npos ? "" : trimmed.substr(0, cut + 1);
        std::string pat = Upper(cut == std::string::npos ? trimmed : trimmed.substr(cut + 1));
        if (pat.empty()) return {};
        // As in DOS, "*.*" also takes names without a dot, which globMatch would refuse.
        if (pat == "*.*") pat = "*";
        if (pat.find_first_of("*?") == std::string::npos) {
            // One name: found as written, or in another case, as a file is opened.  Names
            // that differ only in case are one file to the door.
            bool regular = false;
            const FoundPath found = FindPath(trimmed, [&](const std::string& p) {
                regular = isRegularFile(p);
                return regular ? Probe::Settled : Probe::NotThere;
            });
            // The probe only judged the spelling it was given, so the file found in another case
            // is checked here.
            if (found.how == FoundPath::How::OtherCase) regular = isRegularFile(found.path);
            if (regular) matches_.push_back(pat);
        } else if (auto listing = ListDirectory(dir.empty() ? "." : dir)) {
            for (const DirectoryListing::Entry& e : listing->entries) {
                std::string name = Upper(e.name);
                if (!globMatch(pat, name)) continue;
                // A link counts as what it points to.
                const bool regular =
                    e.type == DT_REG ||
                    ((e.type == DT_LNK || e.type == DT_UNKNOWN) &&
                     isRegularFile((listing->path.empty() ? "." : listing->path) + "/" + e.name));
                if (!regular) continue;
                matches_.push_back(std::move(name));
            }
            // Directories list their entries in no set order; sorting makes the sequence of
            // matches repeatable.
            std::sort(matches_.begin(), matches_.end());
        }
    }
    if (next_ >= matches_.size()) return {};
    return matches_[next_++];
}

// An empty name must stop here, because FindFile takes an empty pattern as a request for the next
// match. For "C:\X\a.txt" both sides are "A.TXT" if the file is there. A wildcard returns the name
// it matched, which differs from the pattern, so it does not count as an existing file.
bool FileExists(std::string_view path) {
    std::string resolved = Trim(path);
    size_t cut = resolved.find_last_of("\\/:");
    std::string bare = Upper(cut == std::string::npos ? resolved : resolved.substr(cut + 1));
    if (bare.empty()) return false;
    FileSearch search;
    return search.FindFile(path) == bare;
}

}  // namespace mx
