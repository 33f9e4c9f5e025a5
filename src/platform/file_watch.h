#pragma once
// An inotify watch of the files whose changes end an idle wait (the doorbells a node answers,
// or the message ring) and of the files whose closing does (the liveness file: a node's
// process has ended), and the knowledge of whether it sees every one: on a local disk or in
// memory it does, on a network share another machine's writes and closes never reach it.
#include <string>
#include <vector>

namespace mx {

/// True when every change of the file, whoever makes it, reaches an inotify watch.
bool ChangesReachAWatch(const std::string& path);

class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    /// Adds a file (a DOS-style or Linux path) whose changes are watched.
    void Add(const std::string& path);
    /// Watches the changes of these files and no others from now on (the files watched for
    /// closes stay).
    void Replace(const std::vector<std::string>& paths);
    /// Adds a file whose closing by a process that had it open for writing is watched.
    void AddCloses(const std::string& path);
    /// The descriptor that becomes readable on a change or close; -1 before the first Add.
    int Fd() const { return fd_; }
    /// False once a watched file may change unseen: a waiter must then look by itself.
    bool SeesAllChanges() const { return seesChanges_; }
    /// False once a watched close may go unseen.
    bool SeesAllCloses() const { return seesCloses_; }
    /// Both: a waiter need not wake to look for anything by itself.
    bool SeesAll() const { return seesChanges_ && seesCloses_; }

    /// What the events read away were.
    struct Events {
        bool changed = false;  // a watched file was written
        bool closed = false;   // a file watched for closes was closed
    };
    /// Reads away the events that woke a wait.
    Events Drain();

private:
    void open();

    int fd_ = -1;
    int closeWatch_ = -1;             // the watch descriptor of the file watched for closes
    std::vector<int> changeWatches_;  // those of the files watched for changes
    bool seesChanges_ = true, seesCloses_ = true;
};

}  // namespace mx
