#include "platform/linux_platform.h"

#include <poll.h>

#include <cstdlib>

namespace mx {

// FIXME: the console renderer, the port back ends and inotify wake-ups are not attached yet.
class ConsoleTerminal {};

LinuxPlatform::LinuxPlatform()
    : port_(std::make_unique<NullPort>()), keyboard_(std::make_unique<NoKeyboard>()) {}

LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::attachConsole(bool) {}

Port& LinuxPlatform::openPort(const PortSettings&) {
    port_ = std::make_unique<NullPort>();
    return *port_;
}

void LinuxPlatform::present() {}

int LinuxPlatform::screenRows() { return 25; }

void LinuxPlatform::idle(uint32_t maxTicks) {
    if (maxTicks == 0) return;
    int ms = static_cast<int>(std::min<uint64_t>(1000, static_cast<uint64_t>(maxTicks) * 1000 * 10 / 182));
    ::poll(nullptr, 0, ms);
}

void LinuxPlatform::watchFile(const std::string&) {}

std::string LinuxPlatform::getEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

void LinuxPlatform::beep() {}

}  // namespace mx
