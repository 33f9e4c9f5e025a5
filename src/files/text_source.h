#pragma once
// The editable source form of the text table (one "n text" entry per line, "#" comments) and
// its compilation to the table's bytes.  Kept apart from GetText so that the mxtext tool needs
// nothing of the running program.
#include <map>
#include <string>
#include <string_view>

namespace mx {

/// The texts of a source file: number -> bytes.  Throws RunError naming the line of an
/// entry that is malformed, duplicated or longer than 128 bytes.
std::map<int, std::string> ParseTextSource(std::string_view source, std::string_view name);
/// The table's bytes for the given texts (numbers without an entry are empty records).
std::string CompileTextTable(const std::map<int, std::string>& texts);
/// The texts held in a table's bytes (empty records are left out).
std::map<int, std::string> DecompileTextTable(std::string_view table);
/// The source form of texts, one "n text" line each.  Throws RunError naming a text that
/// holds a line-break byte, which a one-line entry cannot carry.
std::string FormatTextSource(const std::map<int, std::string>& texts);

}  // namespace mx
