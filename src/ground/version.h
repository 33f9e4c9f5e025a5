#pragma once
// The program's version, shown in the banner, the status line and --version.
namespace mx {

inline constexpr const char* kVersion = "v3.00";

}  // namespace mx
