#pragma once
// MURMURIX.DAT: the numbered texts.  Text n is the 129-byte record at (n-1)*129: a length
// byte (0-128) and 128 bytes of which the first `length` are the text.  "@SUB@" (any case)
// is replaced by the caller's value.  The source form (one "n text" entry per line) is
// compiled to the table by mxtext (text_source.h).  The texts the program
// shows are named in text_names.h.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_names.h"

namespace mx {

struct Board;

inline constexpr size_t kTextRecordSize = 129;
inline constexpr size_t kTextMaxLength = 128;

/// The text with every "@SUB@" replaced by sub (replacements are never rescanned).  Each text
/// is read from the table on first use and kept in memory.
std::string GetText(Board& b, Text text, std::string_view sub = {});
/// Forgets the texts kept when the table's file has changed since the first was read (the
/// sysop installed a new one), so that they are read anew; a cheap look at the stamp otherwise.
void RefreshTexts(Board& b);
/// Forgets the texts kept: the next GetText reads the open file again.
void ForgetTexts(Board& b);
/// The text a record's bytes hold: the first `length` of its 128 bytes, all 128 when the
/// length byte says more, only what is there when the record is cut short.
std::string RecordText(std::span<const uint8_t> record);
/// The substitution on a raw text, as GetText does it.
std::string SubstituteText(std::string_view text, std::string_view sub);

}  // namespace mx
