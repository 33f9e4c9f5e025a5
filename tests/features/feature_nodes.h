#pragma once
// Nodes for the feature tests: callers on one installation whose user records exist before
// they enter, each with a fake port that records what its caller is sent and takes keys.
#include <memory>
#include <string>
#include <vector>

#include "chat/message_handling.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "support/installation.h"
#include "util/strings.h"

namespace mx::test {

struct KnownUser {
    std::string name, handle;
    char gender = 'M';
    char actions = 'Y';
};

/// The bytes of a MURMURIX.USR holding these users, in order.
inline std::string UserFileBytes(const std::vector<KnownUser>& users) {
    std::string bytes;
    for (const KnownUser& u : users) {
        UserRecord r;
        r.RealName = u.name;
        r.Handle = u.handle;
        r.Gender = u.gender;
        r.ActionsOn = u.actions;
        r.LastDate = "01-01-2026";
        UserBytes b = Encode(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

/// One node with a caller on a fake port (so keys reach GetKey and output can be read).
class FeatureNode : public TestNode {
public:
    FeatureNode(const Installation& inst, int node, std::string_view callerName,
                std::shared_ptr<FakeClock> clock = nullptr)
        : TestNode(inst, node, callerName, clock) {}

    /// Enters the node (OpenSharedFiles), with the port up and a long time allowance.
    FeatureNode& enter() {
        open();
        platform.portOpened = true;
        s.visit.PortActive = true;
        s.visit.StartTick = platform.fakeClock().ticks;
        s.visit.AllowedTicks = 60 * 1092;
        s.Cfg.SimpleTimeOut = 60;
        s.Cfg.ComplexTimeOut = 600;
        s.drop.PageLength = 24;
        return *this;
    }
    /// What the caller was sent since the last call.
    std::string out() { return platform.fakePort.Take(); }
    void keys(std::string_view bytes) { platform.fakePort.Feed(bytes); }
    int16_t room() {
        ReadNode(s, s.drop.NodeNumber, s.OtherNode);
        return s.OtherNode.Room;
    }
};

/// Every message waiting in the ring for this node, read without acting on them.
inline std::vector<MessageRecord> Pending(Session& s) {
    std::vector<MessageRecord> out;
    while (MessagePending(s)) {
        MessageRecord m;
        ReadNextMessage(s, m);
        out.push_back(m);
    }
    return out;
}

/// Handles every waiting message as the chat loop would; returns what the caller was sent.
inline std::string Deliver(FeatureNode& node) {
    while (MessagePending(node.s)) {
        MessageRecord m;
        ReadNextMessage(node.s, m);
        HandleMessage(node.s, m);
    }
    return node.out();
}

/// The message types (text before character 128) of messages, in order.
inline std::vector<std::string> Types(const std::vector<MessageRecord>& messages) {
    std::vector<std::string> out;
    for (const MessageRecord& m : messages) out.push_back(m.Text.substr(0, m.Text.find('\x80')));
    return out;
}

}  // namespace mx::test
