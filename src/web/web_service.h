#pragma once
// The web view's pages and their rules, on the HTTP server's threads: which path serves what,
// who must be logged in, and what every answer carries.
//
//   GET  /                  the sysop's live view (logged in), else to /login
//   GET  /login             the login form;  POST /login  name and password
//   POST /logout            ends the session
//   GET  /app.js /app.css /login.css   the page's script and styles
//   GET  /api/events        the live view's event stream (server-sent events)
//   POST /api/order         an order: broadcast, hail, drop, zap, evac
//   POST /api/debug         all traffic on (on=1) or off
//   GET  /public/who.json /public/who.html   the public page, unless switched off
//
// Every POST but the login carries the session's second token in X-Murmurix-Csrf, and one
// that names an Origin must name this server's.  Nothing is served from the file system:
// every other path is "not found", however it is spelled.  Every answer says it is not to be
// cached and, for the pages, that it may load nothing but its own script and styles and may
// not be framed.
#include <cstdint>
#include <functional>

#include "platform/http_server.h"
#include "web/sysop_logins.h"
#include "web/web_feed.h"

namespace mx {

struct WebServiceSettings {
    bool publicPage = true;
    /// The wall clock in seconds (a test's can be set).
    std::function<int64_t()> now;
    /// Called for each line for the log (logins, refusals); on the server's threads.
    std::function<void(const std::string&)> log;
    /// Hands an order to the board's thread.
    std::function<void()> wake;
};

class WebService {
public:
    WebService(WebFeed& feed, SysopSessions& sessions, WebServiceSettings settings)
        : feed_(feed), sessions_(sessions), settings_(std::move(settings)) {}

    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse login(const HttpRequest& request);
    HttpResponse events(const std::string& token);
    HttpResponse order(const HttpRequest& request, const WebSession& session);
    bool csrfOk(const HttpRequest& request, const WebSession& session) const;

    WebFeed& feed_;
    SysopSessions& sessions_;
    WebServiceSettings settings_;
};

/// The cookie that holds the session's token.
inline constexpr const char* kSessionCookie = "mxweb";

}  // namespace mx
