#pragma once
// The keys of a terminal, as its bytes arrive: Enter folded to one CR, escape sequences and
// UTF-8 decoded (platform/keyboard_decoder.h), a lone ESC made the Escape key once nothing has
// followed it for a moment, and the keys kept in arrival order up to a limit.  The local
// keyboard and every back end of the caller's connection read their keys through one of
// these, so a key is the same key wherever it was typed, and no piece of a sequence ever
// comes out as characters.  Time is passed in, so it can be tested without waiting.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/charset.h"
#include "platform/cr_folding.h"
#include "platform/keyboard_decoder.h"

namespace mx {

class KeyStream {
public:
    using Clock = std::chrono::steady_clock;

    /// `escapeWait`: how long a lone ESC waits for the rest of a sequence.  `limit`: bytes of
    /// keys kept; keys beyond it while nobody reads are lost, as on an overrun line.
    KeyStream(std::chrono::milliseconds escapeWait, size_t limit, Charset charset = Charset::Utf8)
        : escapeWait_(escapeWait), limit_(limit), decoder_(charset) {}

    void SetCharset(Charset charset) { decoder_.SetCharset(charset); }

    /// One byte from the terminal, received at `now`.
    void Feed(uint8_t byte, Clock::time_point now);
    /// Ends a sequence that has waited long enough by `now` (a lone ESC becomes the key).
    void Expire(Clock::time_point now);
    /// Ends a pending sequence at once, as after a long pause.
    void ExpireNow();
    /// Milliseconds from `now` until a pending sequence ends; -1 when nothing pends.
    int MsUntilExpire(Clock::time_point now) const;

    bool Empty() const { return queue_.empty(); }
    /// Bytes of keys still taken in before the limit: a reader that stops reading the
    /// terminal while this is 0 loses nothing (decoding never makes more bytes than it is fed).
    size_t Room() const { return queue_.size() < limit_ ? limit_ - queue_.size() : 0; }
    /// The next key (one byte, or NUL and a scan code); empty when none.
    std::string TakeKey();
    /// Forgets the keys received so far; a sequence under way is forgotten too.
    void Clear();
    /// The terminal's answer to a cursor position request, when one came since the last call.
    std::optional<CursorReport> TakeCursorReport() { return decoder_.TakeCursorReport(); }

private:
    void queue(const std::string& keys);

    std::chrono::milliseconds escapeWait_;
    size_t limit_;
    CrFolding folding_;
    KeyboardDecoder decoder_;
    std::deque<uint8_t> queue_;  // keys one after another (FirstKeyLength)
    Clock::time_point lastByte_{};
};

}  // namespace mx
