#pragma once
// One end the runner holds (a terminal's master side, a TCP socket) and what has arrived on
// it, taken in the moment it arrives: the runner waits in poll() on the descriptor, with no
// polling interval, and notes the time the read that completed a text returned.  Subclasses
// say how bytes are taken in (telnet decoded, keep-alives answered) and what follows a wait
// (a terminal emulator fed).
//
//   inbox.Drain();
//   const size_t from = inbox.Received().size();
//   const auto sent = SteadyClock::now();
//   ...
//   if (auto seen = inbox.WaitFor("text\r\n", from, 2s)) samples.push_back(*seen - sent);
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx::bench {

using SteadyClock = std::chrono::steady_clock;

class Inbox {
public:
    virtual ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    /// Takes in what arrives within `waitMs` (at most one read); false once the other end
    /// has closed.
    bool ReadOnce(int waitMs);
    /// Takes in data until `text` appears at or after position `from` of Received(); the
    /// moment the read that completed it returned, or empty when the time is up or the
    /// other end closed.
    std::optional<SteadyClock::time_point> WaitFor(std::string_view text, size_t from,
                                                   std::chrono::milliseconds timeout);
    /// Takes in data until none has come for `quiet`, for at most `limit`.
    void Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
    /// Takes in whatever is there now.
    void Drain();
    /// True when `text` is at or after `from` in what has arrived.
    bool Has(std::string_view text, size_t from) const;

    const std::string& Received() const { return received_; }
    int Fd() const { return fd_; }
    bool Closed() const { return closed_; }

protected:
    explicit Inbox(int fd = -1) : fd_(fd) {}
    /// The end this inbox reads (and owns: closed at the end).
    void adopt(int fd);
    /// The bytes of one read; by default they are what arrived.
    virtual void take(const char* bytes, size_t count);
    /// After a wait or a drain, off the measured path (rendering, side channels).
    virtual void settled() {}

    std::string received_;

private:
    int fd_ = -1;
    bool closed_ = false;
};

/// Waits for `text` on every inbox at once, each from its own position; the moment each
/// completed (empty for those that did not within the time).  Reads come in the order poll()
/// reports them, so when many are ready together the later ones are noted a read later.
std::vector<std::optional<SteadyClock::time_point>> WaitForAll(const std::vector<Inbox*>& inboxes,
                                                               std::string_view text,
                                                               const std::vector<size_t>& from,
                                                               std::chrono::milliseconds timeout);
/// Takes in data on all of them until none has had any for `quiet`, for at most `limit`.
void SettleAll(const std::vector<Inbox*>& inboxes, std::chrono::milliseconds quiet,
               std::chrono::milliseconds limit);

}  // namespace mx::bench
