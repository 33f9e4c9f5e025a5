#pragma once
// An inotify watch of the files whose changes end an idle wait (the message ring), and the
// knowledge of whether it sees every change: on a local disk or in memory it does, on a
// network share another machine's writes never reach it.
#include <string>

namespace mx {

/// True when every change of the file, whoever makes it, reaches an inotify watch.
bool ChangesReachAWatch(const std::string& path);

class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    /// Adds a file (a DOS-style or Linux path).
    void Add(const std::string& path);
    /// The descriptor that becomes readable on a change; -1 before the first Add.
    int Fd() const { return fd_; }
    /// False once a watched file may change unseen: a waiter must then look by itself.
    bool SeesAll() const { return seesAll_; }
    /// Reads away the events that woke a wait.
    void Drain();

private:
    int fd_ = -1;
    bool seesAll_ = true;
};

}  // namespace mx
