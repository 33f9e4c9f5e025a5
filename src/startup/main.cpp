// The murmurix executable: one process per node.
#include <string>
#include <vector>

#include "platform/linux_platform.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    mx::LinuxPlatform platform;
    return mx::MurmurixMain(platform, args);
}
