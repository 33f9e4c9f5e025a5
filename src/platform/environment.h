#pragma once
// The process's environment variables: the one place the program reads them.  Platform
// routines that need one (the drive map of DOS-style paths, LinuxPlatform::getEnv) ask here;
// everything above the platform asks Platform::getEnv, which tests fake.
#include <string>

namespace mx {

/// The variable's value; empty when it is unset.
std::string EnvironmentValue(const std::string& name);

}  // namespace mx
