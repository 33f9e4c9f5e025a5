#include "platform/stream_port.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace mx {

// As much as a receive buffer holds; what comes beyond it while nobody reads is lost, as
// on an overrun serial line.
constexpr size_t kReceiveLimit = 64 * 1024;
// Held output past this much is written at once: a screenful goes out in a few writes, and a
// long display file never sits in memory whole.
constexpr size_t kHoldLimit = 4096;

// A lone ESC waits this long for the rest of a sequence.  Longer than the local keyboard's
// wait: a remote terminal's sequence may come in two pieces over the network.
constexpr std::chrono::milliseconds kEscapeWait{120};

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

bool StreamPort::pullOnce(bool ready) {
    quiet_ = false;
    if (lost_ || hungUp_ || inFd_ < 0) return false;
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
    long n = readSome(buffer, sizeof buffer);
    if (n > 0) {
        arrival_ = KeyStream::Clock::now();
        decode(buffer, static_cast<size_t>(n));
        return static_cast<size_t>(n) == sizeof buffer;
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
    std::string translated;
    if (charset_ == Charset::Utf8) translated = Cp437ToUtf8Text(text);
    const std::string_view bytes = charset_ == Charset::Utf8 ? std::string_view(translated) : text;
    if (!holdOutput_ && held_.empty()) {
        writeOut(encode(bytes));
        return;
    }
    held_ += encode(bytes);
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

void StreamPort::Flush() {
    if (held_.empty()) return;
    // A write given up (carrier lost, the visit asked to end) drops the rest, as a direct
    // send does.
    writeOut(held_);
    held_.clear();
    if (held_.capacity() > 4 * kHoldLimit) held_.shrink_to_fit();
}

void StreamPort::writeOut(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size() && !lost_) {
        long n = writeSome(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor the board made non-blocking: wait until the line takes more, but
            // give up the rest of this text when the sysop asks the visit to end.
            pollfd p{outFd_, POLLOUT, 0};
            pollfd wake{SignalWakeFd(), POLLIN, 0};
            pollfd fds[2] = {p, wake};
            ::poll(fds, wake.fd >= 0 ? 2 : 1, 1000);
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) lost_ = true;
            if (TerminatePending()) return;
            continue;
        }
        lost_ = true;  // EPIPE, EIO, ECONNRESET: the other side is gone
    }
}

}  // namespace mx
