#include "platform/stream_port.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mx {
namespace {

// As much as the receive buffer takes in; the rest waits in the connection (the kernel's
// buffers, then the far side's flow control) until the node has taken some.
constexpr size_t kReceiveLimit = 64 * 1024;
// Held output past this much is written at once: a screenful goes out in a few writes, and a
// long display file never sits in memory whole.
constexpr size_t kHoldLimit = 4096;

int msUntil(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 60 * 60 * 1000));
}

// A lone ESC waits this long for the rest of a sequence.  Longer than the local keyboard's
// wait: a remote terminal's sequence may come in two pieces over the network.
constexpr std::chrono::milliseconds kEscapeWait{120};

}  // namespace

StreamPort::StreamPort(int inFd, int outFd)
    : inFd_(inFd), outFd_(outFd), keys_(kEscapeWait, kReceiveLimit, Charset::Cp437) {}

void StreamPort::SetCharset(Charset charset) {
    charset_ = charset;
    keys_.SetCharset(charset);
}

void StreamPort::expire() {
    if (keys_.Empty()) keys_.Expire(KeyStream::Clock::now());
}

int StreamPort::MsUntilExpire() const { return keys_.MsUntilExpire(KeyStream::Clock::now()); }

void StreamPort::decode(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) accept(bytes[i]);
}

long StreamPort::readSome(uint8_t* buffer, size_t size) { return ::read(inFd_, buffer, size); }

long StreamPort::writeSome(const char* bytes, size_t size) { return ::write(outFd_, bytes, size); }

int StreamPort::PollFd() const {
    // A full buffer takes nothing in: the input waits in the connection, and its arrival
    // must not end every wait.
    if (lost_ || hungUp_ || keys_.Room() == 0) return -1;
    return inFd_;
}

bool StreamPort::pullOnce(bool ready) {
    quiet_ = false;
    if (lost_ || hungUp_ || inFd_ < 0) return false;
    // Decoding never makes more bytes than it is given, so a read of the room left fits.
    const size_t room = keys_.Room();
    if (room == 0) return false;
    // The descriptor may be a blocking one (the board's): read only what is known to be there.
    if (!ready) {
        pollfd p{inFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        if (p.revents & POLLNVAL) {
            lost_ = true;
            return false;
        }
    }
    // A hang-up may come with the last bytes: the read takes those first, then reports the
    // end (0, or EIO on a terminal).
    uint8_t buffer[4096];
    const size_t want = std::min(room, sizeof buffer);
    long n = readSome(buffer, want);
    if (n > 0) {
        arrival_ = KeyStream::Clock::now();
        decode(buffer, static_cast<size_t>(n));
        return static_cast<size_t>(n) == want;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) lost_ = true;
    return false;
}

void StreamPort::Pull(bool ready) {
    // Bounded, so a flood cannot hold the node here.
    if (!pullOnce(ready)) return;
    for (int i = 1; i < 16 && pullOnce(); ++i) {
    }
}

void StreamPort::FlushInput() {
    Pull();
    keys_.Clear();
}

bool StreamPort::CharsWaiting() {
    if (keys_.Empty()) {
        if (!quiet_) pullOnce();
        expire();
    }
    return !keys_.Empty();
}

std::string StreamPort::ReadKey() {
    if (!CharsWaiting()) return {};
    return keys_.TakeKey();
}

uint8_t StreamPort::ReadChar() {
    while (true) {
        const std::string key = ReadKey();
        if (key.empty()) return 0;
        if (key[0] != '\0') return static_cast<uint8_t>(key[0]);
    }
}

void StreamPort::SendText(std::string_view text) {
    if (lost_ || hungUp_ || text.empty()) return;
    if (sevenBit_)
        held_ += encode(Cp437ToAsciiText(text));
    else if (charset_ == Charset::Utf8)
        held_ += encode(Cp437ToUtf8Text(text));
    else
        held_ += encode(text);
    if (holdOutput_ && blocked_) {
        // The connection is full: the idle wait writes once it takes more.  Meanwhile only
        // the bounds are looked at, without a write that would fail.
        checkWaitingOutput(std::chrono::steady_clock::now());
        if (lost_) dropHeld();
        return;
    }
    if (!holdOutput_ || held_.size() >= kHoldLimit) Flush();
}

void StreamPort::sendRaw(std::string_view bytes) {
    if (lost_ || bytes.empty()) return;
    held_ += bytes;
    Flush();
}

void StreamPort::SetHoldOutput(bool on) {
    holdOutput_ = on;
    if (!on) Flush();
}

void StreamPort::dropHeld() {
    held_.clear();
    if (held_.capacity() > 4 * kHoldLimit) held_.shrink_to_fit();
    waiting_ = false;
    blocked_ = false;
}

void StreamPort::writeHeld() {
    blocked_ = false;
    size_t done = 0;
    while (done < held_.size() && !lost_) {
        long n = writeSome(held_.data() + done, held_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            waiting_ = false;  // the caller takes output: the wait starts over
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            blocked_ = true;
            break;
        }
        lost_ = true;  // EPIPE, EIO, ECONNRESET: the other side is gone
    }
    held_.erase(0, done);
}

void StreamPort::checkWaitingOutput(Time now) {
    if (held_.empty() || !blocked_) {
        waiting_ = false;
        if (held_.empty()) blocked_ = false;
        return;
    }
    if (!waiting_) {
        waiting_ = true;
        waitingSince_ = now;
    }
    OutputLoss loss = OutputLoss::None;
    if (now - waitingSince_ >= outputTimeout_)
        loss = OutputLoss::TimedOut;
    else if (held_.size() > kPendingLimit)
        loss = OutputLoss::TooFarBehind;
    if (loss == OutputLoss::None) return;
    outputLoss_ = loss;
    lost_ = true;
}

void StreamPort::Flush() {
    if (held_.empty()) return;
    // A write given up (carrier lost) drops the rest, as a direct send does.
    if (!lost_) writeHeld();
    if (!lost_) checkWaitingOutput(std::chrono::steady_clock::now());
    if (lost_) dropHeld();
}

int StreamPort::OutputPollFd() const {
    return !lost_ && blocked_ && !held_.empty() ? writeFd() : -1;
}

int StreamPort::MsUntilOutputTimeout() const {
    if (lost_ || !waiting_) return -1;
    return msUntil(waitingSince_ + outputTimeout_);
}

void StreamPort::Drain(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!held_.empty() && !lost_) {
        writeHeld();
        if (held_.empty() || lost_) break;
        const int left = msUntil(end);
        if (left <= 0) break;
        pollfd p{writeFd(), POLLOUT, 0};
        // With more than the connection takes, the wait is for room; a hang-up ends it.
        if (::poll(&p, 1, std::min(left, 1000)) > 0 && (p.revents & (POLLERR | POLLHUP)))
            lost_ = true;
    }
    dropHeld();
}

}  // namespace mx
