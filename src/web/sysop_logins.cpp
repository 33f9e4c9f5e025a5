/*
 * Reads and rewrites the sysops' password file and keeps failed logins and sessions in memory.
 * ParseSysopLogins yields the logins a SysopSessions is built from; Login checks a password
 * against them and hands out a random token, which Use and Peek turn back into a session. The maps
 * of sessions and failures share one mutex that every public method takes itself, so the private
 * helpers must not take it again. The clock is the caller's: times come in as seconds.
 */
#include "web/sysop_logins.h"

#include <algorithm>

#include "platform/keyed_hash.h"
#include "platform/password_hash.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr size_t kMostFailures = 5;
constexpr int64_t kFailureWindow = 60;
// Sessions beyond this many are not kept: the oldest goes first.
constexpr size_t kMostSessions = 64;
// The size at which Login sweeps the failure map. Addresses with a recent failure survive the
// sweep, so this is a threshold, not a hard limit.
constexpr size_t kMostFailingAddresses = 1024;

// The views point into `content`, which must outlive them. Empty lines inside the text are kept,
// so that line numbers stay right and a rewritten file keeps its spacing; only the empty piece
// behind a final newline goes: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> linesOf(std::string_view content) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at <= content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

// Every byte of `a` is visited and the differences are gathered with OR, with no early exit.
// Unequal lengths count as a difference from the start, and bytes missing from `b` are read as 0,
// so the loop never runs past its end.
bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return differ == 0;
}

// The permitted characters leave out ":", "#" and line breaks, so a name can neither split its
// line of the password file nor turn it into a comment.
bool ValidSysopName(std::string_view name) {
    if (name.empty() || name.size() > 16) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// Stops at the first wrong line; `logins` then still holds those read before it, so use it only
// after true. A name on two lines is accepted twice, and Login goes by the last.
bool ParseSysopLogins(std::string_view content, std::vector<SysopLogin>& logins, std::string& why) {
    logins.clear();
    int number = 0;
    for (std::string_view line : linesOf(content)) {
        ++number;
        if (Trim(line).empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        // Without a colon the name becomes empty, which ValidSysopName refuses below.
        const std::string name(line.substr(0, colon == std::string_view::npos ? 0 : colon));
        const std::string hash(colon == std::string_view::npos ? "" : line.substr(colon + 1));
        if (!ValidSysopName(name)) {
            why = "line " + Dec(number) +
                  " does not start with a sysop's name and a colon (a name is 1 to 16 letters, "
                  "digits, - _ or .)";
            return false;
        }
        if (!LooksLikePasswordHash(hash)) {
            why = "line " + Dec(number) + " (" + name +
                  ") holds no password hash; make one with murmurix-web --add-sysop";
            return false;
        }
        logins.push_back({name, hash});
    }
    if (logins.empty()) {
        why = "it names no sysop; add one with murmurix-web --add-sysop NAME";
        return false;
    }
    return true;
}

std::string WithSysopLogin(std::string_view content, const std::string& name,
                           const std::string& hash) {
    std::string out;
    bool replaced = false;
    for (std::string_view line : linesOf(content)) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && line.substr(0, colon) == name) {
            // Later lines of the same name are dropped, since Login would take the last one's hash
            // and the new password would have no effect.
            if (replaced) continue;
            out += name + ":" + hash + "\n";
            replaced = true;
        } else {
            out += std::string(line) + "\n";
        }
    }
    if (!replaced) out += name + ":" + hash + "\n";
    return out;
}

LoginResult SysopSessions::Login(const std::string& name, const std::string& password,
                                 const std::string& address, int64_t now, std::string& token) {
    std::string hash;
    {
        // The lock covers only the count and the copying of the hash; it is released while the
        // password is worked out, so that slow step does not hold up other sessions.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int64_t>& failed = failures_[address];
        // A failure at second 100 counts up to 159 and is gone at 160. A throttled attempt is not
        // recorded, so trying on does not lengthen the wait.
        std::erase_if(failed, [&](int64_t t) { return now - t >= kFailureWindow; });
        if (failed.size() >= kMostFailures) return LoginResult::Throttled;
        for (const SysopLogin& login : logins_)
            if (login.name == name) hash = login.hash;
    }
    // The hash is worked out for an unknown name too, so that the answer takes as long.
    static const std::string unknown = HashPassword("no such sysop");
    const bool matches = PasswordMatches(password, hash.empty() ? unknown : hash) && !hash.empty();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!matches) {
        // Addresses whose failures are all old are forgotten once many have failed, so that
        // the count stays small however many addresses try.
        if (failures_.size() >= kMostFailingAddresses)
            std::erase_if(failures_, [&](auto& entry) {
                return entry.second.empty() || now - entry.second.back() >= kFailureWindow;
            });
        // Looked up afresh, because the sweep above may have erased this address's entry.
        failures_[address].push_back(now);
        return LoginResult::Refused;
    }
    // Expired sessions go first, so a live one is given up only when the table is full of live
    // ones; the one unused for longest then makes room.
    forgetExpired(now);
    if (sessions_.size() >= kMostSessions) {
        auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](auto& a, auto& b) {
            return a.second.lastUsed < b.second.lastUsed;
        });
        sessions_.erase(oldest);
    }
    token = RandomHex(32);
    sessions_[token] = WebSession{name, RandomHex(32), false, now, now};
    return LoginResult::LoggedIn;
}

// Use moves only the idle limit. With an idle time of 1800, a session last used at 1000 is live at
// 2799 and over at 2800.
bool SysopSessions::live(const WebSession& s, int64_t now) const {
    return now - s.lastUsed < idle_ && now - s.created < life_;
}

void SysopSessions::forgetExpired(int64_t now) {
    std::erase_if(sessions_, [&](const auto& entry) { return !live(entry.second, now); });
}

// Returns a copy, which the caller can read without the lock; later changes, such as SetDebug's,
// do not show in it.
std::optional<WebSession> SysopSessions::Use(const std::string& token, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end() || token.empty()) return std::nullopt;
    if (!live(it->second, now)) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUsed = now;
    return it->second;
}

// Leaves `lastUsed` alone and an expired session in place, so looking never prolongs a login.
std::optional<WebSession> SysopSessions::Peek(const std::string& token, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end() || !live(it->second, now)) return std::nullopt;
    return it->second;
}

void SysopSessions::Logout(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(token);
}

void SysopSessions::SetDebug(const std::string& token, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(token);
    if (it != sessions_.end()) it->second.debug = on;
}

// Expired sessions may still lie in the map with the switch on, hence the test of each one's age.
bool SysopSessions::AnyDebug(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [token, s] : sessions_)
        if (s.debug && live(s, now)) return true;
    return false;
}

}  // namespace mx
