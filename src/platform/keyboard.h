#pragma once
// The local keyboard: keys the sysop types on the node's own console.
#include <string>

namespace mx {

/// A key: one byte for an ordinary key, or NUL followed by the scan code for an extended key
/// (F10 is "\0" "\x44"); empty when no key waits.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    /// The next key without waiting; empty when none.
    virtual std::string ReadKey() = 0;
    /// A descriptor readable when a key arrives, -1 when there is none.
    virtual int PollFd() const { return -1; }
};

/// No local keyboard.
class NoKeyboard : public Keyboard {
public:
    std::string ReadKey() override { return {}; }
};

}  // namespace mx
