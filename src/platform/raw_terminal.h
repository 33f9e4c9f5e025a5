#pragma once
// Raw mode on a terminal for as long as the object lives: no echo, no line editing, no
// signal keys, no CR/LF translation in either direction, 8 data bits passed unchanged.  The
// settings found are put back by the destructor, and at process exit should a destructor
// never run, so a sysop's or caller's terminal is never left raw.
#include <termios.h>

namespace mx {

class RawTerminal {
public:
    /// Does nothing when fd is not a terminal.
    explicit RawTerminal(int fd);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    bool Active() const { return slot_ >= 0; }
    /// Puts the settings found back now; the destructor then has nothing left to do.
    void Restore();

private:
    int slot_ = -1;
};

}  // namespace mx
