#pragma once
// The real platform: the monotonic tick clock, the port back end chosen by MXPORT, the local
// console (the terminal the program runs in for LOCAL mode, or the one MXCONSOLE names), and
// idle waiting in poll() on the port, the keyboard and an inotify watch of the message ring.
#include <memory>
#include <string>

#include "platform/platform.h"

namespace mx {

class ConsoleTerminal;

class LinuxPlatform : public Platform {
public:
    /// localConsole: render the local screen on the process's own terminal (LOCAL mode).
    LinuxPlatform();
    ~LinuxPlatform() override;

    /// Attaches the local console: the process's terminal in LOCAL mode, else MXCONSOLE's.
    void attachConsole(bool localMode);

    Clock& clock() override { return clock_; }
    Port& port() override { return *port_; }
    Port& openPort(const PortSettings& settings) override;
    Keyboard& keyboard() override { return *keyboard_; }
    ScreenModel& screen() override { return screen_; }
    void present() override;
    int screenRows() override;
    void idle(uint32_t maxTicks) override;
    void watchFile(const std::string& path) override;
    std::string getEnv(const std::string& name) override;
    void beep() override;

private:
    SystemClock clock_;
    std::unique_ptr<Port> port_;
    std::unique_ptr<Keyboard> keyboard_;
    ScreenModel screen_;
    std::unique_ptr<ConsoleTerminal> console_;
    int inotifyFd_ = -1;
};

}  // namespace mx
