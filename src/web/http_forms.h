#pragma once
// The small pieces of HTTP the web view reads itself: form fields (a POST body or a query in
// application/x-www-form-urlencoded) and the value of a cookie.
#include <map>
#include <string>
#include <string_view>

namespace mx {

/// "a=1&b=x+y%21" as {a: "1", b: "x y!"}; a field named twice keeps its first value, a
/// broken escape is taken as its characters.
std::map<std::string, std::string> FormFields(std::string_view encoded);
/// The value of cookie `name` in a Cookie header; empty when it is not there.
std::string CookieValue(std::string_view header, std::string_view name);

}  // namespace mx
