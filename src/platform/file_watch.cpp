#include "platform/file_watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/dos_paths.h"

namespace mx {
namespace {

// File systems on which a change to a file, whoever makes it, reaches an inotify watch: local
// disks and memory.
constexpr unsigned long kWatchableFileSystems[] = {
    TMPFS_MAGIC,       RAMFS_MAGIC,      EXT4_SUPER_MAGIC,      XFS_SUPER_MAGIC,
    BTRFS_SUPER_MAGIC, F2FS_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC, REISERFS_SUPER_MAGIC,
    0x2fc12fc1,  // zfs
    0x3153464a,  // jfs
};

}  // namespace

bool ChangesReachAWatch(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    for (unsigned long type : kWatchableFileSystems)
        if (static_cast<unsigned long>(fs.f_type) == type) return true;
    return false;
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWatch::open() {
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

void FileWatch::Add(const std::string& path) {
    open();
    const std::string resolved = ResolvePath(path);
    const int wd = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, resolved.c_str(), IN_MODIFY);
    if (wd >= 0 && wd != closeWatch_) changeWatches_.push_back(wd);
    if (wd < 0 || !ChangesReachAWatch(resolved)) seesChanges_ = false;
}

void FileWatch::Replace(const std::vector<std::string>& paths) {
    for (int wd : changeWatches_)
        if (wd != closeWatch_) ::inotify_rm_watch(fd_, wd);
    changeWatches_.clear();
    seesChanges_ = true;
    for (const std::string& path : paths) Add(path);
}

void FileWatch::AddCloses(const std::string& path) {
    open();
    const std::string resolved = ResolvePath(path);
    closeWatch_ = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, resolved.c_str(), IN_CLOSE_WRITE);
    if (closeWatch_ < 0 || !ChangesReachAWatch(resolved)) seesCloses_ = false;
}

FileWatch::Events FileWatch::Drain() {
    Events events;
    if (fd_ < 0) return events;
    // One read takes every queued event unless the buffer fills; an event queued after it
    // ends the next wait at once, so nothing is lost by not reading until "empty".
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == closeWatch_ && (event->mask & IN_CLOSE_WRITE))
                events.closed = true;
            else if (!(event->mask & IN_IGNORED))  // a watch taken away is no change
                events.changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    } while (n == static_cast<ssize_t>(sizeof buffer));
    return events;
}

}  // namespace mx
