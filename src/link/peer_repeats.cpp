/*
 * Holds back a board's lines after its return while they repeat the end of what was heard from it,
 * and drops them once the repeat is complete. Gone, AllGone or a changed nick in Take arm the
 * comparison, and the next Take starts it. Lines still held come back through Take, Expired, Gone
 * or AllGone, so the caller must show what each returns.
 */
#include "link/peer_repeats.h"

#include <algorithm>

#include "link/irc_message.h"
#include "link/outbox.h"

namespace mx {

PeerRepeats::Verdict PeerRepeats::Take(std::string_view tag, std::string_view nick,
                                       std::string text, int64_t now) {
    Peer& peer = peers_[std::string(tag)];
    Verdict verdict;
    // A match that went quiet is over, whether or not the timer has seen to it yet.
    if (!peer.match.empty() && now - peer.lastAt >= kRepeatGapMs) verdict.show = letGo(peer, now);
    if (!peer.nick.empty() && !IrcNamesEqual(peer.nick, nick)) {
        // The board speaks through another connection while the old one may linger.
        for (PeerLine& line : letGo(peer, now)) verdict.show.push_back(std::move(line));
        // Set after letGo, so lines just released can also begin a resend.
        peer.returning = true;
    }
    peer.nick = std::string(nick);

    // Indices into heard stay valid between calls because heard changes only once match has been
    // cleared.
    std::vector<size_t> next;
    if (peer.returning) {
        peer.returning = false;
        for (size_t i = 0; i < peer.heard.size(); ++i)
            if (peer.heard[i].text == text && now - peer.heard[i].at <= kRepeatAgeMs)
                next.push_back(i);
    } else {
        // With A B A B heard, a returning A matches 0 and 2. B then moves them to 1 and 3; 3 is
        // the last, so two lines are dropped and 1 keeps matching.
        for (const size_t m : peer.match)
            if (m + 1 < peer.heard.size() && peer.heard[m + 1].text == text) next.push_back(m + 1);
    }
    if (next.empty()) {
        for (PeerLine& line : letGo(peer, now)) verdict.show.push_back(std::move(line));
        remember(peer, text, now);
        verdict.show.push_back({std::string(nick), std::move(text)});
        return verdict;
    }
    peer.held.push_back({std::string(nick), std::move(text)});
    peer.lastAt = now;
    // A tail matched through the last line heard: what is held came again.  A longer tail may
    // still be matching (the same lines more than once), and its further lines are repeats
    // only if it, too, reaches the end.
    const size_t last = peer.heard.size() - 1;
    if (const auto end = std::find(next.begin(), next.end(), last); end != next.end()) {
        // Dropped lines are not remembered again, since heard already has them.
        verdict.passedOver = peer.held.size();
        peer.held.clear();
        next.erase(end);
    }
    peer.match = std::move(next);
    return verdict;
}

std::vector<PeerLine> PeerRepeats::Expired(int64_t now) {
    std::vector<PeerLine> out;
    for (auto& [tag, peer] : peers_)
        if (!peer.match.empty() && now - peer.lastAt >= kRepeatGapMs)
            for (PeerLine& line : letGo(peer, now)) out.push_back(std::move(line));
    return out;
}

int64_t PeerRepeats::NextExpiry() const {
    int64_t soonest = INT64_MAX;
    // A match with nothing held needs no timer; the next Take ends it if it is stale.
    for (const auto& [tag, peer] : peers_)
        if (!peer.held.empty()) soonest = std::min(soonest, peer.lastAt + kRepeatGapMs);
    return soonest;
}

void PeerRepeats::Renamed(std::string_view from, std::string_view to) {
    for (auto& [tag, peer] : peers_)
        if (IrcNamesEqual(peer.nick, from)) peer.nick = std::string(to);
}

std::vector<PeerLine> PeerRepeats::Gone(std::string_view nick, int64_t now) {
    std::vector<PeerLine> out;
    for (auto& [tag, peer] : peers_) {
        if (!IrcNamesEqual(peer.nick, nick)) continue;
        for (PeerLine& line : letGo(peer, now)) out.push_back(std::move(line));
        peer.returning = true;
    }
    return out;
}

std::vector<PeerLine> PeerRepeats::AllGone(int64_t now) {
    std::vector<PeerLine> out;
    for (auto& [tag, peer] : peers_) {
        for (PeerLine& line : letGo(peer, now)) out.push_back(std::move(line));
        peer.returning = true;
    }
    return out;
}

void PeerRepeats::remember(Peer& peer, std::string text, int64_t now) {
    peer.bytes += text.size();
    peer.heard.push_back({std::move(text), now});
    // The newest line stays even if it alone exceeds the byte limit.
    while (peer.heard.size() > 1 &&
           (peer.bytes > kOutboxInFlightBytes || peer.heard.size() > kRepeatLines)) {
        peer.bytes -= peer.heard.front().text.size();
        peer.heard.pop_front();
    }
}

std::vector<PeerLine> PeerRepeats::letGo(Peer& peer, int64_t now) {
    std::vector<PeerLine> out = std::move(peer.held);
    peer.held.clear();
    // Cleared before remembering, which may drop lines from the front and shift every index.
    peer.match.clear();
    for (const PeerLine& line : out) remember(peer, line.text, now);
    return out;
}

}  // namespace mx
