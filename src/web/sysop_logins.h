#pragma once
// Who may use the sysop's pages, and the sessions of those who have logged in.
//
// The password file has one line per sysop, "name:hash", the hash made by HashPassword
// (platform/password_hash.h, yescrypt); empty lines and lines starting with "#" are skipped.
// The file must be private to its owner, as the link's server password is.  A name is 1 to
// 16 letters, digits, "-", "_" or ".".
//
// A session is a random token in a cookie the page cannot read, with a second random token
// that every action must carry in a header (a page of another site can make the browser send
// the cookie, never read the token).  It ends when it has not been used for the idle time, or
// at the latest its whole lifetime after the login.  Logins that fail are counted by the
// address they come from: after five within a minute that address is refused for the rest of
// the minute, so a password cannot be guessed at the speed of the network.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct SysopLogin {
    std::string name;
    std::string hash;
};

/// True for a name a login can have.
bool ValidSysopName(std::string_view name);
/// The logins of a password file's content; `why` names the first line that is wrong (the
/// line's number, never its content).
bool ParseSysopLogins(std::string_view content, std::vector<SysopLogin>& logins, std::string& why);
/// The file's content with `name` given `hash`: its line replaced, or added at the end.
std::string WithSysopLogin(std::string_view content, const std::string& name,
                           const std::string& hash);

struct WebSession {
    std::string name;
    std::string csrf;
    bool debug = false;  // the sysop has switched on all traffic
    int64_t created = 0, lastUsed = 0;
};

enum class LoginResult { LoggedIn, Refused, Throttled };

class SysopSessions {
public:
    SysopSessions(std::vector<SysopLogin> logins, int64_t idleSeconds, int64_t lifeSeconds)
        : logins_(std::move(logins)), idle_(idleSeconds), life_(lifeSeconds) {}

    /// Checks a name and password; on success `token` is the new session's.
    LoginResult Login(const std::string& name, const std::string& password,
                      const std::string& address, int64_t now, std::string& token);
    /// The session of a token, used now (its idle time starts again); nothing when there is
    /// none or it has expired.
    std::optional<WebSession> Use(const std::string& token, int64_t now);
    /// The session of a token without using it.
    std::optional<WebSession> Peek(const std::string& token, int64_t now);
    void Logout(const std::string& token);
    void SetDebug(const std::string& token, bool on);
    /// True while some live session has all traffic switched on.
    bool AnyDebug(int64_t now);

private:
    bool live(const WebSession& s, int64_t now) const;
    void forgetExpired(int64_t now);

    std::mutex mutex_;
    std::vector<SysopLogin> logins_;
    int64_t idle_, life_;
    std::map<std::string, WebSession> sessions_;
    std::map<std::string, std::vector<int64_t>> failures_;  // by address: times of failures
};

/// Compares two secrets in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace mx
