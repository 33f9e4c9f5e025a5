/*
 * Decides which nicks speak for another board, by a keyed answer to a random nonce or by a network
 * account listed for a tag. Challenge opens an entry in asked_; Take, TakeAccount, TakeWhoisEnd or
 * Expired closes it, moving the nick to proven_ or failed_. All three maps are keyed by the folded
 * nick, so a change of letter case finds the same entry. The methods return the lines to send or
 * the outcome, and the caller does the sending.
 */
#include "link/peer_proof.h"

#include <climits>

#include "link/irc_message.h"
#include "link/wire_format.h"
#include "platform/keyed_hash.h"

namespace mx {
namespace {

constexpr std::string_view kHello = "\x01MXPEER HELLO ";
constexpr std::string_view kProof = "\x01MXPEER PROOF ";
constexpr size_t kNonceBytes = 16;

bool isHex(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The words of a CTCP body after its opening, without the closing byte.
std::vector<std::string_view> fields(std::string_view body) {
    if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
    std::vector<std::string_view> out;
    for (size_t at = 0; at < body.size();) {
        // Runs of spaces give no empty words, so the count of fields can be checked exactly.
        size_t end = body.find(' ', at);
        if (end == std::string_view::npos) end = body.size();
        if (end > at) out.push_back(body.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

PeerTrust::PeerTrust(std::string key, std::string ownTag, std::vector<std::string> candidates,
                     const std::vector<std::pair<std::string, std::string>>& accounts)
    : key_(std::move(key)),
      ownTag_(WireTag(ownTag)),
      candidates_(std::move(candidates)),
      answers_(5, 2000) {
    // Keyed by account with the tag as value, because a WHOIS reply brings the account and the tag
    // is what is sought.
    for (const auto& [tag, account] : accounts) accounts_[IrcFolded(account)] = WireTag(tag);
}

// Both sides must build the same text, so the nicks are folded and their order is fixed: the one
// proving, then the one checking. Binding the nonce, tag and both nicks makes an answer useless
// for another challenge, board or pair of nicks.
std::string PeerTrust::Answer(std::string_view nonce, std::string_view tag, std::string_view prover,
                              std::string_view verifier) const {
    std::string text = "MXPEER 1|";
    text.append(nonce).append("|").append(tag).append("|");
    text.append(IrcFolded(prover)).append("|").append(IrcFolded(verifier));
    return KeyedHashHex(key_, text);
}

std::optional<std::string> PeerTrust::TagOf(std::string_view nick) const {
    const auto it = proven_.find(IrcFolded(nick));
    if (it == proven_.end()) return std::nullopt;
    return it->second;
}

bool PeerTrust::IsCandidate(std::string_view nick) const {
    for (const std::string& c : candidates_)
        if (IrcNamesEqual(c, nick)) return true;
    return false;
}

bool PeerTrust::Waiting(std::string_view nick, int64_t now) const {
    const auto it = asked_.find(IrcFolded(nick));
    return it != asked_.end() && now - it->second.at < kProofWaitMs;
}

// Gives no lines when nothing is to be asked: no means of proof, the link's own nick, a nick
// already proven or still being asked, or one that failed less than kProofRetryMs ago. anyNick
// lifts only the candidate list.
std::vector<std::string> PeerTrust::Challenge(std::string_view nick, int64_t now, bool anyNick) {
    std::vector<std::string> lines;
    if (!CanProve() || nick.empty() || IrcNamesEqual(nick, ownNick_)) return lines;
    if (!anyNick && !IsCandidate(nick)) return lines;
    const std::string key = IrcFolded(nick);
    if (proven_.count(key) || Waiting(nick, now)) return lines;
    if (const auto f = failed_.find(key); f != failed_.end() && now - f->second < kProofRetryMs)
        return lines;
    // Without a key the nonce stays empty and only WHOIS is sent; Take treats an empty nonce as no
    // challenge to answer.
    Asked asked{HasKey() ? RandomHex(kNonceBytes) : std::string(), now};
    if (HasKey())
        lines.push_back(FormatIrcLine(
            "PRIVMSG", {std::string(nick), std::string(kHello) + asked.nonce + "\x01"}));
    if (!accounts_.empty()) lines.push_back(FormatIrcLine("WHOIS", {std::string(nick)}));
    asked_[key] = std::move(asked);
    return lines;
}

bool PeerTrust::TakeAccount(std::string_view nick, std::string_view account) {
    const std::string key = IrcFolded(nick);
    const auto it = asked_.find(key);
    const auto vouched = accounts_.find(IrcFolded(account));
    // An account counts only for a nick with an open challenge, and never for this board's own
    // tag.
    if (it == asked_.end() || vouched == accounts_.end() || vouched->second == ownTag_)
        return false;
    proven_[key] = vouched->second;
    failed_.erase(key);
    asked_.erase(it);
    return true;
}

bool PeerTrust::TakeWhoisEnd(std::string_view nick, int64_t now) {
    const std::string key = IrcFolded(nick);
    const auto it = asked_.find(key);
    // With a key the proof may still arrive after the WHOIS ends, so the entry is left to Take or
    // Expired.
    if (it == asked_.end() || HasKey()) return false;
    asked_.erase(it);
    failed_[key] = now;
    return true;
}

std::vector<std::string> PeerTrust::Take(std::string_view nick, std::string_view text, int64_t now,
                                         bool& proven) {
    proven = false;
    std::vector<std::string> send;
    if (!HasKey() || nick.empty()) return send;
    const std::string key = IrcFolded(nick);
    if (text.substr(0, kHello.size()) == kHello) {
        const auto f = fields(text.substr(kHello.size()));
        // The nonce must be 32 lower-case hex digits, two for each of its 16 bytes. The rate limit
        // is asked last, so a malformed hello does not count against it.
        if (f.size() != 1 || !isHex(f[0], 2 * kNonceBytes) || !answers_.Take(now)) return send;
        send.push_back(FormatIrcLine(
            "NOTICE", {std::string(nick), std::string(kProof) + ownTag_ + " " +
                                              Answer(f[0], ownTag_, ownNick_, nick) + "\x01"}));
        // Whoever asks is asked in turn: its lines count only once it has answered.
        for (std::string& back : Challenge(nick, now, true)) send.push_back(std::move(back));
        return send;
    }
    if (text.substr(0, kProof.size()) == kProof) {
        const auto f = fields(text.substr(kProof.size()));
        auto it = asked_.find(key);
        // A proof nobody asked for, or one that comes after the account has already settled the
        // matter, finds no entry and changes nothing.
        if (it == asked_.end() || it->second.nonce.empty()) return send;
        Asked& asked = it->second;
        // The tag must already be in wire form, since it is stored as received and goes into the
        // hash. This board's own tag is refused, so no peer can pass as this board. The answer is
        // checked with the sender as prover, the mirror of the call that made it.
        const bool good = f.size() == 2 && ValidBoardTag(f[0]) && WireTag(f[0]) == f[0] &&
                          f[0] != ownTag_ && isHex(f[1], 64) &&
                          SameSecretText(f[1], Answer(asked.nonce, f[0], nick, ownNick_));
        if (good) {
            proven_[key] = std::string(f[0]);
            failed_.erase(key);
            proven = true;
        } else {
            failed_[key] = now;
        }
        // Right or wrong, one proof uses up the nonce; another try needs a new challenge.
        asked_.erase(it);
    }
    return send;
}

// Unanswered challenges become failures, and their folded nicks are returned. Failures old enough
// for another try are then dropped; those added in this call have age 0 and stay.
std::vector<std::string> PeerTrust::Expired(int64_t now) {
    std::vector<std::string> out;
    for (auto it = asked_.begin(); it != asked_.end();) {
        if (now - it->second.at >= kProofWaitMs) {
            failed_[it->first] = now;
            out.push_back(it->first);
            it = asked_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = failed_.begin(); it != failed_.end();)
        it = now - it->second >= kProofRetryMs ? failed_.erase(it) : std::next(it);
    return out;
}

// INT64_MAX when no challenge is open, so the caller can take the minimum with its other
// deadlines.
int64_t PeerTrust::NextExpiry() const {
    int64_t soonest = INT64_MAX;
    for (const auto& [nick, asked] : asked_) soonest = std::min(soonest, asked.at + kProofWaitMs);
    return soonest;
}

// Clears a failure as well, so the nick can be challenged again without the retry wait.
void PeerTrust::Forget(std::string_view nick) {
    const std::string key = IrcFolded(nick);
    proven_.erase(key);
    asked_.erase(key);
    failed_.erase(key);
}

void PeerTrust::ForgetAll() {
    proven_.clear();
    asked_.clear();
    failed_.clear();
}

}  // namespace mx
