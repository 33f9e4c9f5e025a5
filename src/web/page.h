#pragma once
// The web view's page: plain HTML, CSS and a little JavaScript, kept in the program so that
// nothing is read from disk to serve it.  The script builds every element from the event
// stream's JSON with textContent, never from markup, so nothing the board holds can become
// markup or script on the page.
#include <string>
#include <string_view>

namespace mx {

struct Asset {
    std::string_view type;
    std::string body;
};

enum class LoginNote { None, Refused, Throttled, Ended };

Asset LoginPage(LoginNote note);
Asset LoginStyle();
Asset AppPage();
Asset AppScript();
Asset AppStyle();

}  // namespace mx
