// The web view's rules for requests from the network, on the service itself (no sockets):
// who must be logged in, what a refused or throttled login gets, the actions' CSRF checks,
// sessions that expire, paths that name nothing, the public page switched off.
#include "web/web_service.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/password_hash.h"

namespace mx {
namespace {

// Drives the service with hand-built requests and checks the responses, the log and the sessions
// behind them. The fixture owns the feed, the sessions and a clock that the tests move by hand, so
// throttling and expiry are checked without waiting. Tests that need a session log in through the
// service itself, then send back the cookie and, for actions, the CSRF token. An order passes
// through the feed's queue, where one test runs a thread in the board's place to answer it.
constexpr const char* kPassword = "a long sysop password";

// Members are built in the order they are declared, so service stays last, after the feed,
// sessions, clock and log it is given. Its callbacks hold this fixture's address, so the fixture
// must outlive every request.
struct Service {
    // Sessions here last 1,800 seconds without use and 43,200 seconds in all; the expiry test
    // counts on both numbers.
    explicit Service(bool publicPage = true)
        : sessions({{"sam", HashPassword(kPassword)}}, 30 * 60, 12 * 3600),
          service(feed, sessions,
                  {publicPage, [this] { return now; },
                   [this](const std::string& line) { logged += line + "\n"; }, [] {}}) {}

    // Header names are stored in lower case. An empty cookie sends no cookie header at all, which
    // is how a visitor without a login is played.
    HttpResponse get(const std::string& path, const std::string& cookie = "") {
        HttpRequest r;
        r.method = "GET";
        r.path = path;
        if (!cookie.empty()) r.headers["cookie"] = cookie;
        r.remoteAddress = "192.0.2.7";
        return service.Handle(r);
    }
    HttpResponse post(const std::string& path, const std::string& body,
                      std::map<std::string, std::string> headers = {}) {
        HttpRequest r;
        r.method = "POST";
        r.path = path;
        r.body = body;
        r.headers = std::move(headers);
        // Set after the caller's headers, so it replaces any host they hold. The origin cases are
        // judged against this address and port.
        r.headers["host"] = "127.0.0.1:8080";
        r.remoteAddress = "192.0.2.7";
        return service.Handle(r);
    }
    // Logs in; the session cookie ("mxweb=...") and its CSRF token.
    std::pair<std::string, std::string> login() {
        // The plus signs are form encoding for spaces, so this decodes to kPassword.
        const HttpResponse r =
            post("/login", std::string("name=sam&password=") + "a+long+sysop+password");
        std::string cookie;
        for (const auto& [name, value] : r.headers)
            if (name == "Set-Cookie") cookie = value.substr(0, value.find(';'));
        // The cookie's value after the equals sign is the key of the session. With no such session
        // the token comes back empty, which callers can check.
        const auto session = sessions.Peek(cookie.substr(cookie.find('=') + 1), now);
        return {cookie, session ? session->csrf : ""};
    }

    int64_t now = 1'800'000'000;
    std::string logged;
    WebFeed feed;
    SysopSessions sessions;
    WebService service;
};

// Gives the first header of exactly this name, or an empty string, so a missing header and an
// empty one look the same.
std::string header(const HttpResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return {};
}

TEST(WebService, TheSysopsPagesNeedALoginAndAWrongPasswordGetsNone) {
    Service s;
    // Without a session a page redirects to the login, while the API calls below answer 401.
    EXPECT_EQ(303, s.get("/").status);
    EXPECT_EQ("/login", header(s.get("/"), "Location"));
    EXPECT_EQ(401, s.get("/api/events").status);
    EXPECT_EQ(401, s.post("/api/order", "order=evac").status);
    EXPECT_EQ(200, s.get("/login").status);
    EXPECT_EQ(200, s.get("/public/who.json").status);

    const HttpResponse wrong = s.post("/login", "name=sam&password=guess");
    EXPECT_EQ("/login?failed=1", header(wrong, "Location"));
    EXPECT_EQ("", header(wrong, "Set-Cookie"));
    // The right password under an unknown name gets the same answer as a wrong password, so the
    // reply does not tell which names exist.
    const HttpResponse unknown = s.post("/login",
                                        "name=root&password="
                                        "a+long+sysop+password");
    EXPECT_EQ("/login?failed=1", header(unknown, "Location"));
    EXPECT_NE(std::string::npos, s.logged.find("refused")) << s.logged;
    EXPECT_EQ(std::string::npos, s.logged.find("guess")) << "a password was logged";

    const HttpResponse right = s.post("/login", "name=sam&password=a+long+sysop+password");
    EXPECT_EQ("/", header(right, "Location"));
    const std::string cookie = header(right, "Set-Cookie");
    EXPECT_NE(std::string::npos, cookie.find("HttpOnly")) << cookie;
    EXPECT_NE(std::string::npos, cookie.find("SameSite=Strict")) << cookie;
    EXPECT_EQ(200, s.get("/", cookie.substr(0, cookie.find(';'))).status);
    EXPECT_NE("",
              header(s.get("/", cookie.substr(0, cookie.find(';'))), "Content-Security-Policy"));
}

TEST(WebService, WrongPasswordsFromOneAddressAreThrottled) {
    Service s;
    // Five failures use up the allowance: the sixth try is turned away even with the right
    // password, and is let in 61 seconds later.
    for (int i = 0; i < 5; ++i) s.post("/login", "name=sam&password=guess" + std::to_string(i));
    EXPECT_EQ("/login?busy=1",
              header(s.post("/login", "name=sam&password=a+long+sysop+password"), "Location"));
    s.now += 61;
    EXPECT_EQ("/", header(s.post("/login", "name=sam&password=a+long+sysop+password"), "Location"));
}

TEST(WebService, ActionsCarryTheSessionsTokenAndComeFromThisPage) {
    Service s;
    const auto [cookie, csrf] = s.login();
    ASSERT_FALSE(csrf.empty());
    // The board's thread, answering the orders that reach it.
    std::thread board([&] {
        // Gives up after 500 waits of 10 ms, about five seconds, so the join below ends even if no
        // order arrives.
        for (int waited = 0; waited < 500; ++waited) {
            std::shared_ptr<PendingOrder> order;
            {
                // The lock is held only while the queue is touched, not during the sleep, so the
                // thread handling the request can get in to add its order.
                std::lock_guard<std::mutex> lock(s.feed.mutex);
                if (!s.feed.orders.empty()) {
                    order = s.feed.orders.front();
                    s.feed.orders.pop_front();
                }
            }
            if (order) {
                // Fulfils the promise that the posting request waits on; the thread then ends,
                // having answered one order.
                order->done.set_value("Broadcast sent: " + order->request.text);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    struct Case {
        const char* what;
        std::map<std::string, std::string> headers;
        int status;
    };
    // Only the last case may reach the queue, as the thread answers just one order. The wrong
    // token is the right one with a character added, so matching its beginning is not enough.
    const std::vector<Case> cases = {
        {"no token", {{"cookie", cookie}}, 403},
        {"a wrong token", {{"cookie", cookie}, {"x-murmurix-csrf", csrf + "0"}}, 403},
        {"another site's page",
         {{"cookie", cookie}, {"x-murmurix-csrf", csrf}, {"origin", "http://evil.example"}},
         403},
        {"the token without the cookie", {{"x-murmurix-csrf", csrf}}, 401},
        {"another port's page",
         {{"cookie", cookie}, {"x-murmurix-csrf", csrf}, {"origin", "https://127.0.0.1:8081"}},
         403},
        {"this page",
         {{"cookie", cookie}, {"x-murmurix-csrf", csrf}, {"origin", "http://127.0.0.1:8080"}},
         200},
    };
    for (const Case& c : cases) {
        const HttpResponse r = s.post("/api/order", "order=broadcast&text=hello", c.headers);
        EXPECT_EQ(c.status, r.status) << c.what << ": " << r.body;
    }
    // From here nobody answers orders, so the unknown order below has to be refused before it
    // would wait for the board.
    board.join();
    EXPECT_EQ(400, s.post("/api/order", "order=format&node=1",
                          {{"cookie", cookie}, {"x-murmurix-csrf", csrf}})
                       .status);
}

TEST(WebService, BehindATlsProxyTheCookieIsSecureAndThePagesOriginHttps) {
    Service s;
    const HttpResponse r = s.post("/login", "name=sam&password=a+long+sysop+password",
                                  {{"x-forwarded-proto", "https"}});
    std::string cookie;
    for (const auto& [name, value] : r.headers)
        if (name == "Set-Cookie") cookie = value;
    EXPECT_NE(std::string::npos, cookie.find("; Secure")) << cookie;
    // A login without the forwarded header gets no Secure mark, since a browser would not send
    // such a cookie back over plain HTTP.
    EXPECT_EQ(std::string::npos,
              header(s.post("/login", "name=sam&password=a+long+sysop+password"), "Set-Cookie")
                  .find("Secure"));
    const std::string session = cookie.substr(0, cookie.find(';'));
    const std::string csrf = s.sessions.Peek(session.substr(session.find('=') + 1), s.now)->csrf;
    EXPECT_EQ(200, s.post("/api/debug", "on=0",
                          {{"cookie", session},
                           {"x-murmurix-csrf", csrf},
                           {"origin", "https://127.0.0.1:8080"}})
                       .status);
}

TEST(WebService, SessionsEndWhenIdleOrOld) {
    Service s;
    auto [cookie, csrf] = s.login();
    // Two steps of 29 minutes make 58 since the login, past the 30-minute limit, so the second
    // request passes only because the first one renewed the session. The 31-minute step then
    // exceeds the limit.
    s.now += 29 * 60;
    EXPECT_EQ(200, s.get("/", cookie).status);
    s.now += 29 * 60;  // used a moment ago: still on
    EXPECT_EQ(200, s.get("/", cookie).status);
    s.now += 31 * 60;
    EXPECT_EQ(303, s.get("/", cookie).status);

    cookie = s.login().first;
    // No gap reaches 30 minutes, so only the total age can end this session: 26 steps of 1,740
    // seconds make 45,240, past the 43,200 allowed.
    for (int i = 0; i < 26; ++i) {  // used every half hour, but 13 hours after the login
        s.now += 29 * 60;
        s.get("/", cookie);
    }
    EXPECT_EQ(303, s.get("/", cookie).status);

    cookie = s.login().first;
    csrf = s.sessions.Peek(cookie.substr(cookie.find('=') + 1), s.now)->csrf;
    // The same cookie is sent again afterwards, which shows that the session itself is gone and
    // not just the browser's copy.
    EXPECT_EQ(200, s.post("/logout", "", {{"cookie", cookie}, {"x-murmurix-csrf", csrf}}).status);
    EXPECT_EQ(303, s.get("/", cookie).status);
}

TEST(WebService, NothingElseIsServedAndBigRequestsAreRefused) {
    Service s;
    // Logged in, so that a 404 below comes from the path and not from a missing session.
    const std::string cookie = s.login().first;
    for (const char* path :
         {"/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "//app.js", "/app.js/../app.js", "/APP.JS",
          "/public/", "/public/who.json/", "/index.html", "/MURMURIX.CFG", ""}) {
        EXPECT_EQ(404, s.get(path, cookie).status) << path;
    }
    EXPECT_EQ(200, s.get("/app.js").status);
    HttpRequest big;
    big.method = "POST";
    big.path = "/login";
    // The flag alone brings the 413; the body here is empty.
    big.bodyTooLarge = true;
    EXPECT_EQ(413, s.service.Handle(big).status);
    HttpRequest put;
    put.method = "PUT";
    put.path = "/";
    EXPECT_EQ(405, s.service.Handle(put).status);
}

TEST(WebService, ThePublicPageCanBeSwitchedOff) {
    Service on, off(false);
    // The star lets pages of any other site read this public data.
    EXPECT_EQ("*", header(on.get("/public/who.json"), "Access-Control-Allow-Origin"));
    EXPECT_EQ(404, off.get("/public/who.json").status);
    EXPECT_EQ(404, off.get("/public/who.html").status);
}

}  // namespace
}  // namespace mx
