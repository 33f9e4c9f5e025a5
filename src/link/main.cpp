// The murmurix-link executable: one process per board, linking MAIN to an IRC channel.
#include <string>
#include <vector>

#include "link/link_run.h"
#include "platform/link_platform.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    mx::LinkPlatform platform;
    return mx::LinkMain(platform, args);
}
