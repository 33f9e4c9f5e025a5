#include "web/web_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "files/board.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/program_node.h"
#include "files/public_traffic.h"
#include "files/shared_files.h"
#include "files/text_table.h"
#include "ground/errors.h"
#include "platform/http_server.h"
#include "platform/link_platform.h"
#include "platform/password_hash.h"
#include "platform/private_file.h"
#include "platform/wake_signal.h"
#include "util/strings.h"
#include "web/board_view.h"
#include "web/sysop_logins.h"
#include "web/traffic_lines.h"
#include "web/web_feed.h"
#include "web/web_node.h"
#include "web/web_options.h"
#include "web/web_service.h"

namespace mx {
namespace {

// The views are read again at most this often however fast the board changes, and at least
// this often when nothing wakes the web view (a link's state, a node gone without a word).
// In between, a look at the raw bytes of the files the views come from tells whether
// reading them again is worth it: a busy MAIN changes none of them.
constexpr int64_t kSoonestReadMs = 100;
constexpr int64_t kLatestReadMs = 2000;
// The ring is read at most this often: a busy board's lines reach the page in batches, a
// few dozen milliseconds late, for a fraction of the wake-ups.
constexpr int64_t kRingPaceMs = 25;
// How long after a change the files are looked at every kSoonestReadMs.
constexpr int64_t kActiveMs = 600;
// MAIN's lines a page that opens is shown first.
constexpr int kRecentMainLines = 30;
constexpr int64_t kSessionLifeSeconds = 12 * 3600;

void say(const std::string& line) { std::fprintf(stderr, "murmurix-web: %s\n", line.c_str()); }

/// The loop on the board's thread and what it keeps.
class WebView {
public:
    WebView(Board& b, LinkPlatform& platform, WebFeed& feed, SysopSessions& sessions,
            WakeSignal& wake)
        : board_(b), ring_(b), platform_(platform), feed_(feed), sessions_(sessions), wake_(wake) {
        ring_.SkipToHead();
        // A page that opens finds MAIN's last lines, as a caller arriving there would.
        for (const MessageRecord& m :
             ring_.ReadRecentMessages(kRecentMainLines, [&](const MessageRecord& m) {
                 return MainLine(board_, m, board_.Node).has_value();
             }))
            if (auto line = MainLine(board_, m, board_.Node))
                feed_.Add(Feed::Main, line->at, JsonRuns(line->runs));
    }

    void Run() {
        platform_.setNetworkFd(wake_.Fd());
        int64_t lastRead = -kLatestReadMs, lastLook = -kLatestReadMs;
        int64_t lastActivity = 0;
        while (!platform_.stopRequested()) {
            wake_.Take();
            carryOutOrders();
            int64_t now = platform_.monotonicMs();
            if (readRing()) lastActivity = now;
            // A node writes its records around its messages, some of them in place where no
            // watch sees them: for a while after any activity the files are looked at again
            // every kSoonestReadMs.
            const bool active = now - lastActivity < kActiveMs;
            if (now - lastRead >= kLatestReadMs) {
                publish();
                filesChanged();
                lastRead = lastLook = now;
            } else if (active && now - lastLook >= kSoonestReadMs) {
                if (filesChanged()) {
                    publish();
                    lastRead = now;
                }
                lastLook = now;
            }
            if (ring_.MessagePending() > 0) continue;
            const int64_t wait = std::min(active ? lastLook + kSoonestReadMs - now : kLatestReadMs,
                                          lastRead + kLatestReadMs - now);
            const int64_t waitFrom = now;
            platform_.waitMs(std::max<int64_t>(wait, 0));
            now = platform_.monotonicMs();
            // Whatever woke the wait before its time (a file of the board, an order) may
            // change the views.
            if (now - waitFrom < wait) lastActivity = now;
            if (now - lastWake_ < kRingPaceMs)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(kRingPaceMs - (now - lastWake_)));
            lastWake_ = platform_.monotonicMs();
        }
    }

private:
    void carryOutOrders() {
        std::deque<std::shared_ptr<PendingOrder>> orders;
        std::deque<std::string> logLines;
        {
            std::lock_guard<std::mutex> lock(feed_.mutex);
            orders.swap(feed_.orders);
            logLines.swap(feed_.logLines);
        }
        for (const std::string& line : logLines) {
            say(line);
            LogLine(board_, line);
        }
        for (const auto& order : orders) {
            const std::string why = CheckOrder(board_, order->request);
            if (!why.empty()) {
                order->done.set_value("!" + why);
                continue;
            }
            try {
                const std::string done = CarryOutOrder(board_, order->request);
                feed_.Add(Feed::Notice, now(), JsonRuns({{7, 0, done}}));
                order->done.set_value(done);
            } catch (const RunError& e) {
                order->done.set_value(std::string("!") + e.what());
            }
        }
    }

    bool readRing() {
        int taken = 0;
        const bool debug = sessions_.AnyDebug(now());
        while (taken < 256 && ring_.MessagePending() > 0) {
            const std::optional<MessageRecord> m = ring_.ReadNextMessage();
            if (!m) break;
            ++taken;
            if (auto line = MainLine(board_, *m, board_.Node))
                feed_.Add(Feed::Main, line->at, JsonRuns(line->runs));
            if (debug)
                if (auto line = DebugLine(board_, *m))
                    feed_.Add(Feed::Debug, line->at, JsonRuns(line->runs));
            answered(*m);
        }
        return taken > 0;
    }

    // A hailed node's answer comes to the web view's node, as it would to the sysop's.
    void answered(const MessageRecord& m) {
        if (m.TargetNode != board_.Node) return;
        const std::optional<ControlMessage> c = ParseControl(Trim(m.Text));
        if (c && c->type == Control::Awake)
            feed_.Add(Feed::Notice, m.SentAt,
                      JsonRuns({{7, 0, "AWAKE RESPONSE FROM #" + Dec(m.SenderNode)}}));
    }

    // True when the node table, rooms, status or link records differ from their bytes at the
    // last look.
    bool filesChanged() {
        bool changed = false;
        size_t i = 0;
        for (const SharedFile* f : {&board_.files.nodes, &board_.files.rooms,
                                    &board_.files.nodeStatus, &board_.files.linkStates}) {
            std::vector<uint8_t>& seen = seen_[i++];
            if (!f->IsOpen()) continue;
            const int64_t length = std::min<int64_t>(f->Length(), 1 << 20);
            std::vector<uint8_t> now(static_cast<size_t>(std::max<int64_t>(length, 0)));
            now.resize(f->ReadAt(0, now));
            if (now != seen) {
                seen.swap(now);
                changed = true;
            }
        }
        return changed;
    }

    void publish() {
        BoardSnapshot snapshot = ReadBoardSnapshot(board_, board_.Node);
        const std::string publicJson = PublicJson(snapshot), publicHtml = PublicHtml(snapshot);
        const uint32_t at = snapshot.now;
        snapshot.now = 0;
        const std::string unchanging = SysopJson(snapshot);
        if (unchanging == last_ && publicJson == lastPublic_) return;
        last_ = unchanging;
        lastPublic_ = publicJson;
        snapshot.now = at;
        feed_.Publish(SysopJson(snapshot), publicJson, publicHtml);
    }

    uint32_t now() { return static_cast<uint32_t>(board_.clock().UnixSeconds()); }

    Board& board_;
    RingReader ring_;
    LinkPlatform& platform_;
    WebFeed& feed_;
    SysopSessions& sessions_;
    WakeSignal& wake_;
    std::string last_, lastPublic_;
    std::array<std::vector<uint8_t>, 4> seen_;
    int64_t lastWake_ = 0;
};

bool readLogins(const std::string& path, std::vector<SysopLogin>& logins) {
    std::string content, why;
    if (!ReadPrivateFile(path, content, why)) {
        say("--password-file " + why);
        return false;
    }
    if (!ParseSysopLogins(content, logins, why)) {
        say("--password-file " + path + ": " + why);
        return false;
    }
    return true;
}

}  // namespace

int AddSysop(const WebOptions& options) {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        say("--add-sysop: the password is read from standard input, and none came");
        return 1;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.size() < 8) {
        say("--add-sysop: a password of fewer than 8 characters is too easily guessed");
        return 1;
    }
    std::string content, why;
    if (FileExists(options.passwordFile) && !ReadPrivateFile(options.passwordFile, content, why)) {
        say("--password-file " + why);
        return 1;
    }
    const std::string hash = HashPassword(password);
    if (hash.empty()) {
        say("--add-sysop: the password could not be hashed");
        return 1;
    }
    if (!WritePrivateFile(options.passwordFile, WithSysopLogin(content, options.addSysop, hash),
                          why)) {
        say("--password-file " + why);
        return 1;
    }
    say("the password of " + options.addSysop + " is set in " + options.passwordFile);
    return 0;
}

int RunWeb(LinkPlatform& platform, const WebOptions& options) {
    std::vector<SysopLogin> logins;
    if (!readLogins(options.passwordFile, logins)) return 1;
    Board board(platform);
    bool entered = false;
    try {
        const std::string home = LoadProgramConfig(board);
        OpenWebFiles(board);
        const int node = options.node != 0 ? options.node : DefaultProgramNode(board);
        const std::string refused = EnterWebNode(board, node);
        if (!refused.empty()) {
            say(refused);
            return 1;
        }
        entered = true;
        OpenLog(board);
        WebFeed feed;
        SysopSessions sessions(std::move(logins), int64_t{options.sessionMinutes} * 60,
                               kSessionLifeSeconds);
        WakeSignal wake;
        // The log is written by the board's thread: the server's threads hand it their lines.
        WebServiceSettings settings{options.publicPage,
                                    [&] { return platform.clock().UnixSeconds(); },
                                    [&](const std::string& line) {
                                        {
                                            std::lock_guard<std::mutex> lock(feed.mutex);
                                            feed.logLines.push_back(line);
                                        }
                                        wake.Raise();
                                    },
                                    [&] { wake.Raise(); }};
        WebService service(feed, sessions, settings);
        WebView view(board, platform, feed, sessions, wake);
        HttpServerOptions http;
        http.address = options.address;
        http.port = options.port;
        std::string why;
        std::unique_ptr<HttpServer> server = HttpServer::Start(
            http, [&](const HttpRequest& r) { return service.Handle(r); }, why);
        if (!server) {
            say(why);
            LeaveWebNode(board);
            return 1;
        }
        say("node " + Dec(node) + " of " + home + ": listening on http://" + options.address + ":" +
            Dec(server->Port()) + "/");
        LogLine(board, "Web view started on " + options.address + ":" + Dec(server->Port()));
        view.Run();
        {
            std::lock_guard<std::mutex> lock(feed.mutex);
            feed.stopping = true;
            for (auto& order : feed.orders) order->done.set_value("!the web view is stopping");
            feed.orders.clear();
        }
        feed.changed.notify_all();
        server->Stop();
        LogLine(board, "Web view stopped");
        LeaveWebNode(board);
        say("stopped; node " + Dec(node) + " is free again");
        return 0;
    } catch (const RunError& e) {
        say(e.what());
        if (entered) {
            try {
                LeaveWebNode(board);
            } catch (...) {
                // The record stays; the report above says why.
            }
        }
        return 1;
    }
}

int WebMain(LinkPlatform& platform, const std::vector<std::string>& args) {
    WebOptions options;
    std::string why;
    switch (ParseWebOptions(args, options, why)) {
        case WebCommand::Help:
            std::fputs(WebUsage().c_str(), stdout);
            return 0;
        case WebCommand::Mistake:
            say(why);
            return 2;
        case WebCommand::AddSysop:
            return AddSysop(options);
        case WebCommand::Run:
            break;
    }
    return RunWeb(platform, options);
}

}  // namespace mx
