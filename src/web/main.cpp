// The murmurix-web executable: the board at a glance in a browser.
#include <string>
#include <vector>

#include "platform/link_platform.h"
#include "web/web_run.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    mx::LinkPlatform platform;
    return mx::WebMain(platform, args);
}
