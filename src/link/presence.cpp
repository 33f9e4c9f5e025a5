#include "link/presence.h"

#include <algorithm>

#include "link/irc_message.h"
#include "link/network_text.h"
#include "link/wire_format.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr std::string_view kRequestWord = "MXWHO";
constexpr std::string_view kAnswerWord = "MXHERE";
// Names per answer part: 20 handles of up to 16 bytes stay well inside a protocol line.
constexpr size_t kNamesPerPart = 20;
// More parts than any board of 255 nodes needs: a peer that claims more is not believed.
constexpr int kMostParts = 16;
// The channel's members kept by name; a crowd beyond is counted only (a flood of joins
// must not cost the link more than this).
constexpr size_t kMostMembers = 1000;

// A handle as a remote board gave it, made ring text: no spaces (they would split the
// answer), nothing longer than a handle can be.
std::string remoteHandle(std::string_view text) {
    std::string handle = RingText(text);
    for (char& c : handle)
        if (c == ' ') c = '_';
    return handle.substr(0, 16);
}

// "Bob@BETA entered MAIN" and its kin: the handle and tag, and what happened.
struct Coming {
    std::string handle, tag;
    PresenceNotice::Kind kind;
};

std::optional<Coming> readComing(std::string_view text) {
    static const std::pair<std::string_view, PresenceNotice::Kind> kForms[] = {
        {" entered MAIN", PresenceNotice::Kind::Entered},
        {" left MAIN", PresenceNotice::Kind::Left},
        {" lost the connection", PresenceNotice::Kind::LostConnection},
    };
    for (const auto& [tail, kind] : kForms) {
        if (text.size() <= tail.size() || text.substr(text.size() - tail.size()) != tail) continue;
        const std::string_view name = text.substr(0, text.size() - tail.size());
        const size_t at = name.rfind('@');
        if (at == std::string_view::npos || at == 0 || name.find(' ') != std::string_view::npos)
            return std::nullopt;
        const std::string_view tag = name.substr(at + 1);
        if (!ValidBoardTag(tag) || WireTag(tag) != tag) return std::nullopt;
        return Coming{std::string(name.substr(0, at)), std::string(tag), kind};
    }
    return std::nullopt;
}

// The nick of a NAMES entry: its channel status signs ("@", "+", "%", "~", "&") removed.
std::string namesNick(std::string_view entry) {
    while (!entry.empty() &&
           std::string_view("@+%~&!").find(entry.front()) != std::string_view::npos)
        entry.remove_prefix(1);
    // A server with userhost-in-names adds "!user@host".
    return std::string(entry.substr(0, entry.find('!')));
}

// A nick a server could send: no control byte, space or DEL in it.
bool plausibleNick(std::string_view nick) {
    if (nick.empty()) return false;
    for (char c : nick)
        if (static_cast<unsigned char>(c) <= 32 || c == '\x7f') return false;
    return true;
}

// "1" to "16" of an answer's "part/parts"; 0 for anything else.
int partNumber(std::string_view text) {
    int n = 0;
    return WholeNumber(text, 1, kMostParts, n) ? n : 0;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        const size_t space = std::min(text.find(' ', start), text.size());
        if (space > start) out.emplace_back(text.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

}  // namespace

std::string PresenceRequest() { return Ctcp({kRequestWord}); }

std::vector<std::string> PresenceAnswer(std::string_view tag,
                                        const std::vector<std::string>& names) {
    const size_t parts = std::max<size_t>(1, (names.size() + kNamesPerPart - 1) / kNamesPerPart);
    std::vector<std::string> out;
    for (size_t part = 0; part < parts; ++part) {
        const std::string count =
            Dec(static_cast<long long>(part + 1)) + "/" + Dec(static_cast<long long>(parts));
        std::string text = Ctcp({kAnswerWord, tag, count});
        text.pop_back();  // the names follow before the closing byte
        for (size_t i = part * kNamesPerPart; i < names.size() && i < (part + 1) * kNamesPerPart;
             ++i)
            text += " " + names[i];
        out.push_back(text + "\x01");
    }
    return out;
}

NetworkPresence::NetworkPresence(PresenceSettings settings) : settings_(std::move(settings)) {}

void NetworkPresence::Take(const IrcMessage& m, std::string_view ownNick,
                           std::vector<std::string>& send, std::vector<PresenceNotice>& notices) {
    const std::string& c = m.command;
    const std::string nick = m.Nick();
    const bool fromMe = IrcNamesEqual(nick, ownNick);
    const bool thisChannel = IrcNamesEqual(m.Param(0), settings_.channel);
    if (c == "353" && IrcNamesEqual(m.Param(2), settings_.channel)) {
        // RPL_NAMREPLY: me, the channel's kind, the channel, the names.
        for (const std::string& entry : words(m.Param(3))) {
            const std::string member = namesNick(entry);
            if (!plausibleNick(member) || IrcNamesEqual(member, ownNick) || isMember(member))
                continue;
            if (members_.size() >= kMostMembers && !settings_.isPeer(member)) {
                ++uncounted_;
                continue;
            }
            members_.push_back(member);
            changed_ = true;
        }
        return;
    }
    if (c == "366" && IrcNamesEqual(m.Param(1), settings_.channel)) {
        // The end of the names: every peer among them is asked for its list.
        for (const std::string& member : members_)
            if (settings_.isPeer(member) && !boards_.count(IrcFolded(member)))
                request(member, send);
        return;
    }
    if (c == "332" && IrcNamesEqual(m.Param(1), settings_.channel)) {
        // The topic on the join is kept for the callers who enter MAIN; only a change is
        // told to those already there.
        topic_ = RingText(m.Param(2));
        changed_ = true;
        return;
    }
    if (c == "TOPIC" && thisChannel) {
        topic_ = RingText(m.Param(1));
        changed_ = true;
        if (!topic_.empty()) notices.push_back({PresenceNotice::Kind::Topic, {}, topic_});
        return;
    }
    if (c == "JOIN" && thisChannel) {
        if (fromMe) {
            // A fresh join: the names that follow say who is there.
            Reset();
            inChannel_ = true;
            return;
        }
        joined(nick, ownNick, send, notices);
        return;
    }
    if (c == "PART" && thisChannel) {
        if (fromMe) return Reset();
        return gone(nick, notices);
    }
    if (c == "KICK" && thisChannel) {
        if (IrcNamesEqual(m.Param(1), ownNick)) return Reset();
        return gone(m.Param(1), notices);
    }
    if (c == "QUIT") return gone(nick, notices);
    if (c == "NICK" && !fromMe) return renamed(nick, m.Param(0), ownNick, send, notices);
    if (fromMe || m.params.size() < 2) return;
    const std::string& text = m.Param(1);
    const bool toMe = IrcNamesEqual(m.Param(0), ownNick);
    if (c == "PRIVMSG" && toMe && text == PresenceRequest()) {
        if (settings_.isPeer(nick)) answer(nick, send);
        return;
    }
    if (c == "NOTICE" && toMe) return ctcpNotice(nick, text, notices);
    if (c == "NOTICE" && thisChannel) return channelNotice(nick, text, notices);
}

void NetworkPresence::Proven(const std::string& nick, std::vector<std::string>& send) {
    if (!isMember(nick)) return;
    changed_ = true;  // no longer an IRC user
    request(nick, send);
}

void NetworkPresence::Reset() {
    if (!members_.empty() || !boards_.empty() || !topic_.empty()) changed_ = true;
    members_.clear();
    uncounted_ = 0;
    boards_.clear();
    boardOrder_.clear();
    topic_.clear();
    inChannel_ = false;
}

bool NetworkPresence::linkOnItsWay(const std::string& nick) const {
    return settings_.isCandidate && settings_.isCandidate(nick);
}

bool NetworkPresence::isMember(const std::string& nick) const {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const std::string& m) { return IrcNamesEqual(m, nick); });
}

void NetworkPresence::joined(const std::string& nick, std::string_view ownNick,
                             std::vector<std::string>& send, std::vector<PresenceNotice>& notices) {
    (void)ownNick;
    if (!inChannel_ || !plausibleNick(nick) || isMember(nick)) return;
    if (members_.size() >= kMostMembers && !settings_.isPeer(nick)) {
        ++uncounted_;
        changed_ = true;
        return;
    }
    members_.push_back(nick);
    changed_ = true;
    if (settings_.isPeer(nick)) {
        // The newcomer asks on its own; this side asks too, so the lists go both ways
        // whichever side's question the other answers first.
        request(nick, send);
        return;
    }
    if (linkOnItsWay(nick)) return;
    notices.push_back({PresenceNotice::Kind::IrcJoined, NetRingName(RingText(nick), {}), {}});
}

void NetworkPresence::gone(const std::string& nick, std::vector<PresenceNotice>& notices) {
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const std::string& m) { return IrcNamesEqual(m, nick); });
    if (it == members_.end()) {
        if (uncounted_ > 0 && !settings_.isPeer(nick)) {
            --uncounted_;
            changed_ = true;
        }
        return;
    }
    members_.erase(it);
    changed_ = true;
    const std::string key = IrcFolded(nick);
    if (boards_.erase(key) > 0) {
        boardOrder_.erase(std::remove(boardOrder_.begin(), boardOrder_.end(), key),
                          boardOrder_.end());
        return;
    }
    if (!settings_.isPeer(nick) && !linkOnItsWay(nick))
        notices.push_back({PresenceNotice::Kind::IrcLeft, NetRingName(RingText(nick), {}), {}});
}

void NetworkPresence::renamed(const std::string& from, const std::string& to,
                              std::string_view ownNick, std::vector<std::string>& send,
                              std::vector<PresenceNotice>& notices) {
    if (!isMember(from)) return;
    const bool wasPeer = settings_.isPeer(from), isPeer = settings_.isPeer(to);
    if (!wasPeer && !isPeer) {
        for (std::string& m : members_)
            if (IrcNamesEqual(m, from)) m = to;
        changed_ = true;
        return;
    }
    // A peer's nick that changes is a board that left; a nick that becomes a peer's is a
    // board that came, and is asked for its list.
    std::vector<PresenceNotice> quiet;
    gone(from, wasPeer ? quiet : notices);
    joined(to, ownNick, send, notices);
}

void NetworkPresence::request(const std::string& nick, std::vector<std::string>& send) {
    send.push_back(FormatIrcLine("PRIVMSG", {nick, PresenceRequest()}));
}

void NetworkPresence::answer(const std::string& nick, std::vector<std::string>& send) const {
    std::vector<std::string> names;
    for (const std::string& handle : settings_.ownCallers()) {
        std::string name = NetworkText(handle);
        for (char& c : name)
            if (c == ' ') c = '_';
        if (!name.empty()) names.push_back(name);
    }
    for (const std::string& text : PresenceAnswer(settings_.tag, names))
        send.push_back(FormatIrcLine("NOTICE", {nick, text}));
}

void NetworkPresence::ctcpNotice(const std::string& nick, std::string_view text,
                                 std::vector<PresenceNotice>& notices) {
    (void)notices;
    if (!settings_.isPeer(nick) || !isMember(nick)) return;
    if (text.size() < 2 || text.front() != '\x01' || text.back() != '\x01') return;
    const std::vector<std::string> parts = words(text.substr(1, text.size() - 2));
    if (parts.size() < 3 || parts[0] != kAnswerWord) return;
    const std::string& tag = parts[1];
    if (!ValidBoardTag(tag) || WireTag(tag) != tag || tag == settings_.tag || tag == "IRC") return;
    if (settings_.provenTag) {
        const std::string proven = settings_.provenTag(nick);
        if (!proven.empty() && WireTag(proven) != tag) return;
    }
    const size_t slash = parts[2].find('/');
    if (slash == std::string::npos) return;
    const int part = partNumber(std::string_view(parts[2]).substr(0, slash));
    const int total = partNumber(std::string_view(parts[2]).substr(slash + 1));
    if (total < 1 || total > kMostParts || part < 1 || part > total) return;
    const std::string key = IrcFolded(nick);
    RemoteBoard& board = boards_[key];
    if (std::find(boardOrder_.begin(), boardOrder_.end(), key) == boardOrder_.end())
        boardOrder_.push_back(key);
    if (part == 1) {
        board.pending.clear();
        board.pendingParts = 0;
    }
    if (part != board.pendingParts + 1) return;  // a part missed: wait for the next answer
    board.pendingParts = part;
    for (size_t i = 3; i < parts.size(); ++i) {
        const std::string handle = remoteHandle(parts[i]);
        if (!handle.empty() && handle != kNetNobody) board.pending.push_back(handle);
    }
    if (part < total) return;
    board.tag = tag;
    board.callers = std::move(board.pending);
    board.pending.clear();
    board.pendingParts = 0;
    changed_ = true;
}

void NetworkPresence::channelNotice(const std::string& nick, std::string_view text,
                                    std::vector<PresenceNotice>& notices) {
    if (!settings_.isPeer(nick)) return;
    const std::optional<Coming> coming = readComing(text);
    if (!coming || coming->tag == settings_.tag) return;
    const std::string key = IrcFolded(nick);
    const auto it = boards_.find(key);
    // A board not yet heard from is asked and answers with everybody, this one included.
    if (it == boards_.end() || it->second.tag.empty() || it->second.tag != coming->tag) return;
    std::vector<std::string>& callers = it->second.callers;
    const std::string handle = remoteHandle(coming->handle);
    if (handle.empty()) return;
    const auto found = std::find_if(callers.begin(), callers.end(), [&](const std::string& h) {
        return TrimUpper(h) == TrimUpper(handle);
    });
    if (coming->kind == PresenceNotice::Kind::Entered) {
        if (found != callers.end()) return;
        callers.push_back(handle);
    } else {
        if (found == callers.end()) return;
        callers.erase(found);
    }
    changed_ = true;
    notices.push_back({coming->kind, NetRingName(handle, coming->tag), {}});
}

NetPresence NetworkPresence::Snapshot() const {
    NetPresence out;
    out.Topic = topic_.substr(0, kNetTopicWidth);
    out.Omitted = static_cast<uint16_t>(std::min<size_t>(uncounted_, UINT16_MAX));
    for (const std::string& key : boardOrder_) {
        const auto it = boards_.find(key);
        if (it == boards_.end() || it->second.tag.empty()) continue;
        if (it->second.callers.empty())
            out.Present.push_back({NetKind::Caller, it->second.tag, std::string(kNetNobody), 0});
        for (const std::string& handle : it->second.callers)
            out.Present.push_back({NetKind::Caller, it->second.tag, handle, 0});
    }
    for (const std::string& nick : members_) {
        if (settings_.isPeer(nick)) continue;
        // A "nick" of nothing but control bytes (no server sends one) shows as nothing.
        const std::string shown = RingText(nick).substr(0, kNetNameWidth);
        if (!Trim(shown).empty()) out.Present.push_back({NetKind::IrcUser, {}, shown, 0});
    }
    return out;
}

bool NetworkPresence::TakeChanged() {
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

std::string NetworkPresence::PeerNickOf(std::string_view tag) const {
    for (const std::string& nick : members_) {
        const auto it = boards_.find(IrcFolded(nick));
        if (it != boards_.end() && it->second.tag == tag) return nick;
    }
    return {};
}

std::string NetworkPresence::TagOf(std::string_view nick) const {
    const auto it = boards_.find(IrcFolded(nick));
    return it == boards_.end() ? std::string() : it->second.tag;
}

}  // namespace mx
