// What the web view reads from a browser and what it writes into its pages: form fields and
// cookies as the requests carry them, typed text on its way into the ring, and the board's
// CP437 texts with colour codes on their way into JSON and HTML.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "web/http_forms.h"
#include "web/shown_text.h"

using namespace mx;

namespace {

// Nothing in the text can end a string, open a tag or break a line of script.
void checkJsonString(const std::string& json) {
    MX_FUZZ_CHECK(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        MX_FUZZ_CHECK(c >= 0x20 && c != '<' && c != '>' && c != '&');
        if (c == '\\') {
            ++i;  // the escaped character
            continue;
        }
        MX_FUZZ_CHECK(c != '"');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string_view form = in.line();
    const std::string_view cookie = in.line();
    const std::string_view text = in.rest();

    for (const auto& [name, value] : FormFields(form)) {
        MX_FUZZ_CHECK(name.size() <= form.size() && value.size() <= form.size());
    }
    MX_FUZZ_CHECK(CookieValue(cookie, "mxweb").size() <= cookie.size());

    // Typed text carries no colour code's mark, no control and no control message's byte.
    for (char c : Cp437OfTyped(text)) {
        const auto b = static_cast<unsigned char>(c);
        MX_FUZZ_CHECK(b >= 0x20 && b != 0x7F && b != 0x80 && c != '@');
    }

    checkJsonString(JsonString(text));
    for (const ColourRun& run : ColourRuns(text)) {
        MX_FUZZ_CHECK(run.fg >= 0 && run.fg < 16 && run.bg >= 0 && run.bg < 8);
        checkJsonString(JsonString(run.text));
    }
    const std::string html = HtmlEscape(Utf8Of(text));
    MX_FUZZ_CHECK(html.find_first_of("<>\"'") == std::string::npos);
    checkJsonString(JsonString(PlainText(text)));
    return 0;
}
