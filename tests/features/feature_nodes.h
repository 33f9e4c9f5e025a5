#pragma once
// Nodes for the feature tests: callers on one installation whose user records exist before
// they enter, each with a fake port that records what its caller is sent and takes keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chat/message_handling.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "support/installation.h"
#include "support/user_file.h"
#include "util/strings.h"

namespace mx::test {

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
        s.connection.PortActive = true;
        s.time.StartTick = platform.fakeClock().ticks;
        s.time.AllowedTicks = 60 * 1092;
        s.board.Cfg.SimpleTimeOut = 60;
        s.board.Cfg.ComplexTimeOut = 600;
        s.drop.PageLength = 24;
        return *this;
    }
    /// What the caller was sent since the last call.
    std::string out() { return platform.fakePort.Take(); }
    void keys(std::string_view bytes) { platform.fakePort.Feed(bytes); }
    int16_t room() {
        const NodeRecord other = ReadNode(s.board, s.board.Node);
        return other.Room;
    }
    /// Record k of MURMURIX.USR as it is stored.
    UserRecord storedUser(int k) {
        UserRecord r;
        r = ReadUser(s.board, k);
        return r;
    }
    /// Node n's record in the node table as it is stored.
    NodeRecord storedNode(int n) {
        NodeRecord r;
        r = ReadNode(s.board, n);
        return r;
    }
};

/// Whether what a caller was sent holds `part`.
inline bool Has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

/// Every message waiting in the ring for this node, read without acting on them.
inline std::vector<MessageRecord> Pending(Session& s) {
    std::vector<MessageRecord> out;
    while (s.ring.MessagePending()) {
        MessageRecord m;
        m = *s.ring.ReadNextMessage();
        out.push_back(m);
    }
    return out;
}

/// Handles every waiting message as the chat loop would; returns what the caller was sent.
inline std::string Deliver(FeatureNode& node) {
    while (node.s.ring.MessagePending()) {
        MessageRecord m;
        m = *node.s.ring.ReadNextMessage();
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

/// Ann Smith (a woman), Bob Jones and Cy Young, registered in that order, on nodes 1 to 3 of
/// one installation with one clock.  A fixture's SetUp calls enterAll.
class ThreeCallers : public ::testing::Test {
protected:
    /// Writes the three user records and enters every node, `prepare` adjusting each right
    /// after it entered; then every node takes in the others' arrival.
    void enterAll(const std::function<void(FeatureNode&)>& prepare) {
        inst.write("DATA/MURMURIX.USR", UserFileBytes({{"Ann Smith", "Ann", 'F'},
                                                       {"Bob Jones", "Bob", 'M'},
                                                       {"Cy Young", "Cy", 'M'}}));
        for (FeatureNode* n : {&ann, &bob, &cy}) {
            n->enter();
            prepare(*n);
        }
        drainAll();
    }
    void drainAll() {
        for (FeatureNode* n : {&ann, &bob, &cy}) Deliver(*n);
    }

    Installation inst;
    FeatureNode ann{inst, 1, "Ann Smith"};
    FeatureNode bob{inst, 2, "Bob Jones", ann.clock()};
    FeatureNode cy{inst, 3, "Cy Young", ann.clock()};
};

}  // namespace mx::test
