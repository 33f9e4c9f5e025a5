#pragma once
// The code grammar of the program's texts: a code is "@", at most ten characters, "@"
// ("@0C@" a colour, "@CLS@", "@BEEP@", "@PAUSE@"); one that grows longer was plain text after
// all.  OutText acts on the codes (terminal/output.h); readers that carry a text elsewhere
// (the chat-network link, the recent lines) take them out.  One scanner serves both.
#include <cstddef>
#include <string>
#include <string_view>

namespace mx {

/// Opens and closes a code.  A caller can never type it: a handle or a line holding one would
/// act on the other callers' screens.
inline constexpr char kCodeMark = '@';
/// Characters a code may collect between its two "@"; one more abandons it.
inline constexpr size_t kMaxCodeLength = 10;

// Takes a text apart as OutText acts on it: runs of plain characters, gathered and handed
// on in one piece just before the next code, and the codes between them (the characters
// between two "@"), so every output sees text and effects in the order of the text.
template <class Plain, class Code>
void ScanCodes(std::string_view text, Plain&& plainRun, Code&& codeFound) {
    std::string plain;
    std::string code;
    bool inCode = false;
    for (char ch : text) {
        std::string_view piece(&ch, 1);
        std::string abandoned;
        if (ch == kCodeMark && inCode) {
            inCode = false;
            plainRun(std::string_view(plain));
            plain.clear();
            codeFound(std::string_view(code));
            code.clear();
        } else if (ch == kCodeMark) {
            inCode = true;
        }
        if (inCode && code.size() > kMaxCodeLength) {
            // The code has grown past what any code can be: its characters are plain text
            // after all.  The character that showed it is written too, behind them, so that
            // nothing but the opening "@" is lost.
            inCode = false;
            abandoned = code;
            abandoned += ch;
            code.clear();
            piece = abandoned;
        }
        if (piece == "@") piece = {};
        if (inCode) {
            code += piece;
        } else {
            plain += piece;
        }
    }
    plainRun(std::string_view(plain));
}

/// The colour byte of a colour code ("0C" of "@0C@"): its first two characters read as
/// hexadecimal digits up to the first that is not one (the foreground in the low four bits,
/// the background above them).
int ColourCodeValue(std::string_view code);

/// The text as the output writer shows it, without its codes: every "@...@" of up to ten
/// characters is removed, as is a code the text leaves open.
std::string WithoutCodes(std::string_view text);

/// A name as it is shown (a handle, a full name, a room's title): trimmed, control characters
/// and DEL as spaces, without the control messages' mark or "@".  Names come from records that
/// other nodes, the board and older versions wrote and from the board's drop file, and are shown
/// through the output writer to every caller: as they are, they could act on a terminal
/// (ESC, BEL) or open a code.  Letters of the PC character set stay.
std::string ShownName(std::string_view name);

}  // namespace mx
