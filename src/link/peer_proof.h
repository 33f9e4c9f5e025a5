#pragma once
// Which nicks in the channel speak for another board.  A nick alone proves nothing: anyone
// may take a peer's nick while its link is away.  Links whose sysops share a key
// (--peer-key-file) prove themselves to each other by private message:
//     A -> B   PRIVMSG B :\x01MXPEER HELLO <nonce>\x01
//     B -> A   NOTICE A :\x01MXPEER PROOF <TAG> <hash>\x01
// where <nonce> is 32 random hex digits A made for this one challenge, <TAG> is B's board
// tag and <hash> is HMAC-SHA256 under the key of "MXPEER 1|<nonce>|<TAG>|<B>|<A>" (the nicks
// as the server folds them, upper case), in hex.  Neither the key nor a reusable answer
// crosses the network; an answer is bound to the two nicks, so a third nick cannot pass on
// one it was given.  A link answers every HELLO, and challenges back whoever challenged it
// without being proven itself, so both sides learn of each other whoever joined first.
// Where the network has accounts, the account a nick is logged in to may vouch instead
// (--peer-account TAG=ACCOUNT): the link asks the server (WHOIS) and trusts the nick as TAG
// when the server names that account.  The trust lasts until the nick leaves the channel,
// quits or changes, or the link's own connection ends.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/rate_limits.h"

namespace mx {

/// How long a challenge waits for its answer, and how long a nick that failed one is left
/// alone before it is challenged again.
inline constexpr int64_t kProofWaitMs = 10000;
inline constexpr int64_t kProofRetryMs = 60000;

class PeerTrust {
public:
    /// `key` empty and no accounts: nobody can be proven.  `candidates`: the nicks (--peer)
    /// challenged as soon as they are seen in the channel.  `accounts`: account -> board tag.
    PeerTrust(std::string key, std::string ownTag, std::vector<std::string> candidates,
              const std::vector<std::pair<std::string, std::string>>& accounts = {});

    bool HasKey() const { return !key_.empty(); }
    bool CanProve() const { return HasKey() || !accounts_.empty(); }
    void SetOwnNick(std::string_view nick) { ownNick_ = std::string(nick); }

    /// The board tag `nick` has proven, or nothing.
    std::optional<std::string> TagOf(std::string_view nick) const;
    /// True for a --peer nick.
    bool IsCandidate(std::string_view nick) const;
    /// True while a challenge to `nick` waits for its answer.
    bool Waiting(std::string_view nick, int64_t now) const;

    /// The lines that ask `nick` now (the challenge, the WHOIS for its account), if it is a
    /// candidate (or `anyNick`), not proven, not being asked already and not recently failed.
    std::vector<std::string> Challenge(std::string_view nick, int64_t now, bool anyNick = false);
    /// A private message from `nick`: the lines to send in answer.  `proven` is set when
    /// this message proved the nick.
    std::vector<std::string> Take(std::string_view nick, std::string_view text, int64_t now,
                                  bool& proven);
    /// The server says `nick` is logged in to `account` (WHOIS): true when that proves it.
    bool TakeAccount(std::string_view nick, std::string_view account);
    /// The server's WHOIS answer for `nick` has ended: true when it was the last hope of a
    /// proof (no key to prove it by), which has now failed.
    bool TakeWhoisEnd(std::string_view nick, int64_t now);
    /// The nicks whose challenge has gone unanswered too long (each reported once).
    std::vector<std::string> Expired(int64_t now);
    /// The soonest time a challenge runs out; INT64_MAX when none waits.
    int64_t NextExpiry() const;

    /// `nick` left, quit or changed: what it proved is gone.
    void Forget(std::string_view nick);
    /// The link's connection ended: everything is forgotten.
    void ForgetAll();

    /// The hash an answer carries (exposed for the tests).
    std::string Answer(std::string_view nonce, std::string_view tag, std::string_view prover,
                       std::string_view verifier) const;

private:
    struct Asked {
        std::string nonce;
        int64_t at = 0;
    };

    std::string key_;
    std::string ownTag_;
    std::vector<std::string> candidates_;
    std::string ownNick_;
    std::map<std::string, std::string> proven_;    // folded nick -> tag
    std::map<std::string, Asked> asked_;           // folded nick -> the open challenge
    std::map<std::string, int64_t> failed_;        // folded nick -> when it failed
    std::map<std::string, std::string> accounts_;  // folded account -> tag
    TokenBucket answers_;                          // HELLOs answered: a flood of them is not echoed
};

}  // namespace mx
