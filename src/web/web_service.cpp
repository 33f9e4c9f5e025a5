/*
 * Answers the web view's HTTP requests on the server's threads, choosing by path and method, and
 * meets the board's thread only through the shared WebFeed and its mutex. An order goes one way:
 * it is queued with a promise, the board's thread is woken, and the request waits for the result.
 * Lines and state go the other way: a long-lived event stream gathers what is new under the mutex
 * and writes it with the mutex released. The cookie's token finds the session. The stream's first
 * event gives the page the second token that its later POSTs must carry.
 */
#include "web/web_service.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "util/strings.h"
#include "web/http_forms.h"
#include "web/page.h"
#include "web/shown_text.h"

namespace mx {
namespace {

// Inline scripts and styles are blocked by this policy, so a page has to load them from paths of
// their own such as /app.js and /app.css.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";
// Streams beyond this many are refused: each holds one of the server's threads.
constexpr int kMostStreams = 6;
// A stream says it is still there this often, so that a closed page frees its thread.
constexpr auto kStreamPing = std::chrono::seconds(15);
// A stream writes at most this often.
constexpr auto kStreamPace = std::chrono::milliseconds(25);

HttpResponse plain(int status, const std::string& text) {
    HttpResponse r;
    r.status = status;
    r.body = text + "\n";
    return r;
}

// Status 303 makes the browser follow with a GET, so reloading the page reached after a login does
// not send the password again.
HttpResponse redirect(const std::string& to) {
    HttpResponse r;
    r.status = 303;
    r.headers.push_back({"Location", to});
    return r;
}

HttpResponse asset(const Asset& a) {
    HttpResponse r;
    r.contentType = a.type;
    r.body = std::string(a.body);
    return r;
}

// Appends headers without looking for existing ones, so call it once per response. With page false
// the framing and content rules are left out, which lets another site embed the public page.
void secure(HttpResponse& r, bool page) {
    r.headers.push_back({"Cache-Control", "no-store"});
    r.headers.push_back({"X-Content-Type-Options", "nosniff"});
    r.headers.push_back({"Referrer-Policy", "no-referrer"});
    if (page) {
        r.headers.push_back({"Content-Security-Policy", kPagePolicy});
        r.headers.push_back({"X-Frame-Options", "DENY"});
    }
}

// The TLS reverse proxy in front says so; the cookie is then sent over TLS only.
bool behindTls(const HttpRequest& r) { return r.Header("x-forwarded-proto") == "https"; }

// A blank line ends an event, so data must hold no raw line break: one inside it would cut the
// payload short.
std::string event(const char* name, const std::string& data) {
    return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

const char* feedName(Feed f) {
    switch (f) {
        case Feed::Main:
            return "main";
        case Feed::Debug:
            return "debug";
        case Feed::Notice:
            return "notice";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "main";
}

}  // namespace

// The branches are tried in order, and only the last one looks up a session, so the public page,
// the assets and the login form work without one. HEAD is treated as GET. With the public page
// switched off its paths fall through to that last branch and end as 404.
HttpResponse WebService::Handle(const HttpRequest& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    HttpResponse response;
    bool page = true;
    if (request.bodyTooLarge) {
        response = plain(413, "The request is too large.");
    } else if (get && path == "/public/who.json" && settings_.publicPage) {
        std::lock_guard<std::mutex> lock(feed_.mutex);
        response.contentType = "application/json";
        response.body = feed_.publicJson;
        // Public on purpose: a board's website may read it from its own pages.
        response.headers.push_back({"Access-Control-Allow-Origin", "*"});
        page = false;
    } else if (get && path == "/public/who.html" && settings_.publicPage) {
        std::lock_guard<std::mutex> lock(feed_.mutex);
        response.contentType = "text/html; charset=utf-8";
        response.body = feed_.publicHtml;
        response.headers.push_back({"Access-Control-Allow-Origin", "*"});
        page = false;
    } else if (get && (path == "/app.js" || path == "/app.css" || path == "/login.css")) {
        response = asset(path == "/app.js"    ? AppScript()
                         : path == "/app.css" ? AppStyle()
                                              : LoginStyle());
    } else if (path == "/login" && get) {
        // Only the presence of a field counts, not its value, and the first match wins:
        // "failed=1&busy=1" shows the Refused note.
        const auto fields = FormFields(request.query);
        response = asset(LoginPage(fields.count("failed")  ? LoginNote::Refused
                                   : fields.count("busy")  ? LoginNote::Throttled
                                   : fields.count("ended") ? LoginNote::Ended
                                                           : LoginNote::None));
    } else if (path == "/login" && post) {
        response = login(request);
    } else {
        const std::string token = CookieValue(request.Header("cookie"), kSessionCookie);
        const int64_t now = settings_.now();
        const std::optional<WebSession> session = sessions_.Use(token, now);
        if (path == "/" && get) {
            response = session ? asset(AppPage()) : redirect("/login");
        } else if (path == "/api/events" && get) {
            if (!session) return plain(401, "Log in first.");
            return events(token);
        } else if (post && (path == "/api/order" || path == "/api/debug" || path == "/logout")) {
            // The session comes first because csrfOk compares against the token stored in it.
            if (!session) {
                response = plain(401, "Log in first.");
            } else if (!csrfOk(request, *session)) {
                response = plain(403, "The request did not come from this page.");
            } else if (path == "/api/order") {
                response = order(request, *session);
            } else if (path == "/api/debug") {
                const bool on = FormFields(request.body)["on"] == "1";
                // Anything but "1", a missing field included, switches it off. Open streams of
                // this session notice at their next pass, at most about a second later when idle,
                // and send a new session event.
                sessions_.SetDebug(token, on);
                settings_.log("Sysop command: /DEBUG " + std::string(on ? "ON" : "OFF") + " (" +
                              session->name + " in the web view, from " + request.remoteAddress +
                              ")");
                response = plain(200, on ? "All traffic is shown." : "MAIN only.");
            } else {
                sessions_.Logout(token);
                response = plain(200, "Logged out.");
                // Max-Age=0 makes the browser drop the cookie. The name and Path must match those
                // set at login, or the old cookie stays.
                response.headers.push_back(
                    {"Set-Cookie", std::string(kSessionCookie) +
                                       "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"});
            }
        } else if (!get && !post) {
            // An unknown path asked for with GET or POST is a 404, while another method, such as
            // PUT, gets 405 whatever the path.
            response = plain(405, "Only GET and POST are served here.");
        } else {
            response = plain(404, "Not found.");
        }
    }
    secure(response, page);
    return response;
}

HttpResponse WebService::login(const HttpRequest& request) {
    auto fields = FormFields(request.body);
    const std::string name = fields["name"];
    std::string token;
    switch (
        sessions_.Login(name, fields["password"], request.remoteAddress, settings_.now(), token)) {
        case LoginResult::LoggedIn: {
            settings_.log("Web view: " + name + " logged in from " + request.remoteAddress);
            HttpResponse r = redirect("/");
            // HttpOnly keeps the token from scripts and SameSite=Strict keeps it off requests
            // coming from other sites. Secure is added only behind TLS, since a browser would not
            // send such a cookie back over plain HTTP.
            r.headers.push_back({"Set-Cookie", std::string(kSessionCookie) + "=" + token +
                                                   "; Path=/; HttpOnly; SameSite=Strict" +
                                                   (behindTls(request) ? "; Secure" : "")});
            return r;
        }
        case LoginResult::Refused:
            // The name is logged only when it has a valid form, so arbitrary typed text does not
            // reach the log.
            settings_.log("Web view: a login" +
                          (ValidSysopName(name) ? " as " + name : std::string()) + " from " +
                          request.remoteAddress + " was refused (wrong name or password)");
            return redirect("/login?failed=1");
        case LoginResult::Throttled:
            return redirect("/login?busy=1");
    }
    return redirect("/login");
}

// The token in the header is required in every case. The Origin check comes on top of it and is
// passed over when the request names no Origin.
bool WebService::csrfOk(const HttpRequest& request, const WebSession& session) const {
    if (!SameSecret(request.Header("x-murmurix-csrf"), session.csrf)) return false;
    const std::string origin = request.Header("origin");
    if (origin.empty()) return true;
    const std::string host = request.Header("host");
    // Behind a TLS proxy the page's origin is https:// while the request reaching here is
    // plain: either scheme with this very host is the page's own.
    return !host.empty() && (origin == "http://" + host || origin == "https://" + host);
}

HttpResponse WebService::order(const HttpRequest& request, const WebSession& session) {
    auto fields = FormFields(request.body);
    const std::optional<SysopOrder> kind = OrderNamed(fields["order"]);
    if (!kind) return plain(400, "No such order.");
    // Shared with the board's thread: if the wait below gives up, the queue's copy keeps the
    // promise alive, and the order may still be carried out after the 504.
    auto pending = std::make_shared<PendingOrder>();
    pending->request.order = *kind;
    pending->request.node = static_cast<int>(LeadingNumber(fields["node"]));
    // A field over three characters, or a number that does not survive the cast to int, becomes -1
    // instead of some other node's number: "12" gives 12, "1234" gives -1.
    if (fields["node"].size() > 3 || LeadingNumber(fields["node"]) != pending->request.node)
        pending->request.node = -1;
    pending->request.text = Cp437OfTyped(fields["text"]);
    pending->request.sysop = session.name;
    pending->request.from = request.remoteAddress;
    std::future<std::string> done = pending->done.get_future();
    {
        std::lock_guard<std::mutex> lock(feed_.mutex);
        // Checked under the mutex that RunWeb holds while it sets stopping and answers the queued
        // orders, so no order can slip in after that sweep and wait for nobody.
        if (feed_.stopping) return plain(503, "The web view is stopping.");
        feed_.orders.push_back(pending);
    }
    settings_.wake();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return plain(504, "The board did not take the order in time.");
    const std::string result = done.get();
    // A leading '!' marks a refusal or failure: "!the web view is stopping" is answered as 400
    // with the text after the mark.
    if (!result.empty() && result[0] == '!') return plain(400, result.substr(1));
    return plain(200, result);
}

HttpResponse WebService::events(const std::string& token) {
    HttpResponse r;
    r.contentType = "text/event-stream";
    secure(r, false);
    // Runs after events has returned, so the token is captured by value, and the WebService must
    // outlive the server that calls this.
    r.stream = [this, token](StreamWriter& out) {
        // One counter for all streams of the process. Count lowers it on every way out, the
        // refusal included: a seventh stream raises it to 7, is told "busy", and leaves it at 6.
        static std::atomic<int> streams{0};
        struct Count {
            std::atomic<int>& n;
            ~Count() { --n; }
        } count{streams};
        if (++streams > kMostStreams) {
            out.Write(event("busy", "{}"));
            return;
        }
        uint64_t version = 0, seq = 0;
        bool debugShown = false;
        auto last = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(feed_.mutex);
        for (bool first = true;; first = false) {
            if (feed_.stopping) return;
            // Asked on every pass, so a logout or expiry ends the stream within about a second
            // even when the board is quiet. The feed's mutex is held here, so session code must
            // not take it.
            const std::optional<WebSession> session = sessions_.Peek(token, settings_.now());
            if (!session) {
                lock.unlock();
                out.Write(event("ended", "{}"));
                return;
            }
            std::string batch;
            if (first || session->debug != debugShown) {
                batch +=
                    event("session", "{\"name\":" + JsonString(session->name) +
                                         ",\"csrf\":" + JsonString(session->csrf) +
                                         ",\"debug\":" + (session->debug ? "true" : "false") + "}");
                debugShown = session->debug;
            }
            if (feed_.stateVersion != version) {
                batch += event("state", feed_.stateJson);
                version = feed_.stateVersion;
            }
            for (const FeedLine& line : feed_.lines) {
                // Starting from 0, a new stream first gets the lines the feed still holds. The
                // number also advances past skipped debug lines, so switching debug on later does
                // not replay them.
                if (line.seq <= seq) continue;
                seq = line.seq;
                // All traffic only while this sysop has it switched on.
                if (line.feed == Feed::Debug && !session->debug) continue;
                batch += event(feedName(line.feed), line.json);
            }
            const auto now = std::chrono::steady_clock::now();
            // A line starting with a colon is a comment in an event stream, which the browser
            // ignores; writing it reveals a closed connection.
            if (batch.empty() && now - last >= kStreamPing) batch = ": still here\n\n";
            if (!batch.empty()) {
                // Writing can block on a slow client, so the mutex is released first; otherwise
                // the board's thread and the other streams would wait too.
                lock.unlock();
                const bool written = out.Write(batch);
                // Lines that come close together go out together.
                if (written) std::this_thread::sleep_for(kStreamPace);
                lock.lock();
                if (!written) return;
                last = now;
                // The page uses the stream: the session is in use while it is open.
                sessions_.Use(token, settings_.now());
            }
            // The one-second limit also bounds the delay of a change announced while the mutex was
            // released for writing, when this stream was not yet waiting.
            feed_.changed.wait_for(lock, std::chrono::seconds(1));
        }
    };
    return r;
}

}  // namespace mx
