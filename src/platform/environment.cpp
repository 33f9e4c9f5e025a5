/*
 * Copies getenv's answer, so unset and set-but-empty variables look alike.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace mx {

std::string EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

}  // namespace mx
