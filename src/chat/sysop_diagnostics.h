#pragma once
// The sysop's three diagnostic displays: the configuration (SHOWCFG), memory and messaging
// counters (MEM) and the multitasker version (DESQVIEW).  Each writes its lines with OutText;
// the empty lines in front of them are the command table's.
#include <cstdint>
#include <string>

namespace mx {

struct Session;

/// "@0F@Configuration", the underline, one "label value" line per Cfg field, an empty line.
void ShowConfig(Session& s);
/// The free-memory figures of this process, the message reader and the error trap's counters.
void ShowMemory(Session& s);
/// "DesqView Version: " and the multitasker's version: none here (-1).
void ShowDesqView(Session& s);

/// The version a multitasker query gives where there is none.
inline constexpr float kNoMultitasker = -1.0f;
/// A multitasker version as decimal text without spaces ("-1", "2.6").
std::string VersionText(float version);

}  // namespace mx
