#pragma once
// Who is on the chat network, as this link learns it: the channel's members (from the
// server's NAMES reply and every JOIN, PART, QUIT, KICK and NICK after it), the other
// boards' links among them (the peers), and each board's callers in MAIN.
//
// Between links, privately (never in the channel), in the CTCP form plain IRC clients
// ignore:
//     PRIVMSG PEER :\x01MXWHO\x01                       who is in your MAIN?
//     NOTICE ASKER :\x01MXHERE TAG 1/2 Ann Abe ...\x01   the answer, in numbered parts
// A link asks every peer it finds in the channel when it joins, and every peer that joins
// after it, so a late joiner gets the current lists at once.  After that a board's list
// follows the NOTICEs its link says in the channel ("Bob@BETA entered MAIN", "... left
// MAIN", "... lost the connection").  A board whose link leaves the channel (or changes
// its nick to one that is not a peer's) drops out; when this link loses the server every
// list is gone.  Only a peer speaks for a board: anybody else is an IRC user.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/net_presence.h"
#include "link/irc_message.h"

namespace mx {

/// Something the link tells its board's MAIN about the network.
struct PresenceNotice {
    enum class Kind {
        Entered,         // a remote caller came into MAIN: name is the ring name
        Left,            // ... left MAIN
        LostConnection,  // ... lost the connection
        IrcJoined,       // an IRC user joined the channel: name is the ring name
        IrcLeft,         // ... left it
        Topic,           // the channel's topic changed: text
    };
    Kind kind;
    std::string name;
    std::string text;
};

struct PresenceSettings {
    std::string tag;  // this board's (wire form)
    std::string channel;
    std::function<bool(std::string_view nick)> isPeer;
    /// This board's callers in MAIN, for the answers.
    std::function<std::vector<std::string>()> ownCallers;
    /// The tag a peer's nick has proven, where the network says (a peer that answers for
    /// another board is not believed); empty, or no function: whatever tag it names.
    std::function<std::string(std::string_view nick)> provenTag;
    /// A nick named as another board's link that has not proven itself yet: its joining and
    /// leaving are a link's, not an IRC user's, and MAIN is not told of them.
    std::function<bool(std::string_view nick)> isCandidate;
};

class NetworkPresence {
public:
    explicit NetworkPresence(PresenceSettings settings);

    /// Takes a message from the server (after the IRC client took it), with the link's nick
    /// as it is now.  Lines to send go to `send`, what MAIN is told to `notices`.
    void Take(const IrcMessage& m, std::string_view ownNick, std::vector<std::string>& send,
              std::vector<PresenceNotice>& notices);
    /// `nick` has just become a peer (it proved itself): it is asked for its list when it is
    /// in the channel.
    void Proven(const std::string& nick, std::vector<std::string>& send);
    /// The connection is gone: nobody is known any more.
    void Reset();

    /// The lists as MURMURIX.NET holds them: each board's callers (boards in the order they
    /// were learnt), then the IRC users.
    NetPresence Snapshot() const;
    /// True once after anything in the snapshot changed.
    bool TakeChanged();

    /// The nick of the link of the board tagged `tag`, or empty when no such board is known.
    std::string PeerNickOf(std::string_view tag) const;
    /// The board tag of a peer's nick, or empty.
    std::string TagOf(std::string_view nick) const;

private:
    struct RemoteBoard {
        std::string tag;  // empty until the peer told it
        std::vector<std::string> callers;
        std::vector<std::string> pending;  // an answer in parts, being gathered
        int pendingParts = 0;
    };

    void joined(const std::string& nick, std::string_view ownNick, std::vector<std::string>& send,
                std::vector<PresenceNotice>& notices);
    void gone(const std::string& nick, std::vector<PresenceNotice>& notices);
    void renamed(const std::string& from, const std::string& to, std::string_view ownNick,
                 std::vector<std::string>& send, std::vector<PresenceNotice>& notices);
    void request(const std::string& nick, std::vector<std::string>& send);
    void answer(const std::string& nick, std::vector<std::string>& send) const;
    void ctcpNotice(const std::string& nick, std::string_view text,
                    std::vector<PresenceNotice>& notices);
    void channelNotice(const std::string& nick, std::string_view text,
                       std::vector<PresenceNotice>& notices);
    bool isMember(const std::string& nick) const;
    bool linkOnItsWay(const std::string& nick) const;

    PresenceSettings settings_;
    bool inChannel_ = false;
    std::vector<std::string> members_;           // the channel without this link
    size_t uncounted_ = 0;                       // members beyond the most kept by name
    std::map<std::string, RemoteBoard> boards_;  // by the peer's nick folded to capitals
    std::vector<std::string> boardOrder_;        // folded nicks in the order they came
    std::string topic_;
    bool changed_ = false;
};

/// The wire texts, for tests and for the link's own use.
std::string PresenceRequest();
std::vector<std::string> PresenceAnswer(std::string_view tag,
                                        const std::vector<std::string>& names);

}  // namespace mx
