#pragma once
// DOS-style files on Linux.  Paths are written as the configuration writes them
// (C:\BBS\RAM\MURMURIX.DTA) or as Linux paths, and are found as dos_paths.h finds them: as
// written where they exist so, else without regard to case.  Every path a file or an error
// names is the real one (the real case of what exists, the missing rest as written).  Files are
// opened shared; byte-range locks are open-file-description locks, which conflict between
// processes and between two opens in one process alike.  A lock held elsewhere is waited for
// up to a limit; a lock still held past it is a sharing violation, RunError{70}.
//
// A shared file is opened only as the regular file its name names: a symbolic link at the
// name (dangling or not), a directory, a device or a pipe is refused with an error naming the
// path, so a link planted in a shared directory can neither redirect a write nor make the
// door create the link's target.  Directories on the way may be links.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_paths.h"

namespace mx {

/// What tells one state of a file from another: a file replaced or written since has another.
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file a path names now; size -1 when there is none.
FileStamp StampOfPath(const std::string& path);

enum class OpenMode {
    Read,             // must exist
    ReadWrite,        // must exist
    ReadWriteCreate,  // created empty when absent
    AppendCreate,     // writes go to the end; created when absent
};

/// A binary file opened shared, kept open until closed or destroyed.
class SharedFile {
public:
    SharedFile() = default;
    ~SharedFile();
    SharedFile(SharedFile&& other) noexcept;
    SharedFile& operator=(SharedFile&& other) noexcept;
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    /// Opens the file as written, or the one whose name differs only in case; a file made
    /// here is made as written.  Path() is the real path, also where the open failed.
    /// Throws RunError{53} when a file that must exist is missing, RunError{70} when access is
    /// refused, RunError{75} for other open failures and for a name that is a symbolic link
    /// or anything but a regular file.  A file made here gets mode 0664 less the umask.
    void Open(std::string_view path, OpenMode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }

    int64_t Length() const;
    /// The stamp of the open file.
    FileStamp Stamp() const;
    /// Reads up to buffer.size() bytes at a 0-based offset; returns the count read (short at
    /// the end of the file).  Bytes not read are left as they were.
    size_t ReadAt(int64_t offset, std::span<uint8_t> buffer) const;
    /// Writes all bytes at a 0-based offset.
    void WriteAt(int64_t offset, std::span<const uint8_t> bytes);
    /// Writes bytes inside the file through a shared mapping of it: other processes of this
    /// machine read them at once, but no change notification is raised (a watch sees write
    /// calls only), so a write that follows can be the one notification of both.  Where the
    /// file is not on a local file system, or the range is not inside the file, it is WriteAt.
    /// The mapping is made at the first use and again only for a range past it, so a write
    /// inside it is no system call at all.
    void WriteInPlace(int64_t offset, std::span<const uint8_t> bytes);
    /// Reads through the same mapping, where WriteInPlace would write through it: what
    /// another process wrote either way is read at once, without a system call.  Elsewhere
    /// (not a local file system, a range not inside the file) it is ReadAt.
    size_t ReadInPlace(int64_t offset, std::span<uint8_t> buffer);
    void WriteAt(int64_t offset, std::string_view bytes);
    /// Appends at the end of the file (AppendCreate files, or any file).
    void Append(std::string_view bytes);
    /// Appends all bytes or none: a write the file system cuts short (disk full, a file-size
    /// limit) is taken back before the error is thrown.  For a file only this open appends to.
    void AppendWhole(std::string_view bytes);

    /// Locks bytes [offset, offset+length) for writing; length 0 locks the whole file.  Waits
    /// for another holder up to lockWait, then throws RunError{70}.
    void Lock(int64_t offset, int64_t length);
    /// One attempt, no wait: true when the lock is taken, false when another open holds it.
    /// Throws RunError{75} when the file system refuses locks altogether.
    bool TryLock(int64_t offset, int64_t length);
    /// A shared (read) lock on the range if no writer holds one, without waiting; false when
    /// one does.  Taking a lock makes a network file system's client read the file afresh.
    bool TryLockShared(int64_t offset, int64_t length);
    void Unlock(int64_t offset, int64_t length);
    /// True when another open holds a lock on any byte of [offset, offset+length).  Asks
    /// without taking anything; this open's own locks never count.
    bool LockedElsewhere(int64_t offset, int64_t length) const;

    /// How long one attempt of Lock waits for another holder.  The trap's retry makes up to
    /// 50 attempts in a burst, so this bounds a wait before error 70 to about 50 times it.
    std::chrono::milliseconds lockWait = kLockWait;
    static constexpr std::chrono::milliseconds kLockWait{300};

private:
    void unmap();
    /// True when [offset, offset+size) can be reached through the mapping (made here if
    /// need be).
    bool mapped(int64_t offset, size_t size);

    int fd_ = -1;
    std::string path_;
    enum class Mapping : uint8_t { Unknown, Mapped, Refused } mapping_ = Mapping::Unknown;
    uint8_t* map_ = nullptr;
    size_t mapLength_ = 0;
    bool writable_ = false;  // opened for writing: the mapping may be written
};

/// Reads a text file line by line.  A line ends at CR LF, LF or a lone CR; an end-of-file
/// byte (26) ends the file.  Reading past the end throws RunError{62}.
class LineReader {
public:
    /// Throws RunError{53} when missing.  Found as SharedFile::Open finds a file.
    explicit LineReader(std::string_view path);
    bool AtEnd() const { return pos_ >= data_.size(); }
    std::string ReadLine();
    /// Lines read so far.
    int LineNumber() const { return line_; }
    /// Back to the first line.
    void Rewind() {
        pos_ = 0;
        line_ = 0;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string data_;
    size_t pos_ = 0;
    int line_ = 0;
};

/// Every line of a text file; an absent file gives no lines.
std::vector<std::string> ReadAllLines(std::string_view path);

/// Directory search with "*" and "?" patterns over ordinary files, in name order.
class FileSearch {
public:
    /// A non-empty pattern starts a search; an empty one continues the previous.  Returns the
    /// upper-case bare name of the next match, or empty when there is none (more).  A name
    /// without "*" or "?" matches the file as written or in another case, once.
    std::string FindFile(std::string_view pattern);

private:
    std::vector<std::string> matches_;
    size_t next_ = 0;
};

/// True when FindFile(path) would return exactly the bare name of path.
bool FileExists(std::string_view path);

}  // namespace mx
