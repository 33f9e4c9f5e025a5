#pragma once
// A caller in the chat on a test installation: a TestNode whose user is registered, whose
// caller's terminal is a VtermScreen fed from the fake port, and whose chat loop the test
// steps pass by pass.
//
//   Installation inst;
//   ChatNode ann(inst, 1, "Ann Smith", "Ann", 'F');
//   ChatNode bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock());
//   ann.enter();  bob.enter();
//   ann.type("hello\r");
//   Settle({&ann, &bob});
//   EXPECT_TRUE(bob.screen().Contains("[49]Annhello"));
//
// Settle passes only nodes that have something to do (input, a pending message, a prompt to
// write), so the shared clock stays where the test put it; a test of time-outs passes an idle
// node itself, and each idle wait moves the clock to the deadline the pass asked for.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/installation.h"
#include "support/vterm_screen.h"
#include "visit/session.h"

namespace mx::test {

/// Appends a user record to the installation's user file, so the caller is not new.
void RegisterUser(const Installation& inst, std::string_view realName, std::string_view handle,
                  char gender, char actionsOn = 'Y');

/// Writes an active node record for node n (another caller, without a session of its own),
/// whose process counts as alive: its alive lock is held until the test program ends.
void PutNode(Session& s, int n, std::string_view handle, char gender, int16_t room,
             bool configuring = false);
/// Every message pending for this session, read (its read position moves to the head).
std::vector<MessageRecord> ReadRing(Session& s);
/// Every message after `position` as another node would read it, the session's own lines
/// included (a node does not read back its own chat lines); `position` moves to the head.
std::vector<MessageRecord> RingSince(Session& s, int32_t& position);
/// The lines a caller's terminal shows after receiving bytes on a blank screen.
std::vector<std::string> ScreenLines(std::string_view bytes);

class ChatNode {
    TestNode node_;  // first: s and platform refer into it

public:
    ChatNode(const Installation& inst, int node, std::string_view realName, std::string_view handle,
             char gender, std::shared_ptr<FakeClock> clock = nullptr);

    /// Opens the shared files, sets the visit up as start-up does (60 minutes, the caller on
    /// the fake port, the local keyboard read) and runs the chat entry.  Settings of s.board.Cfg
    /// and s.visit made before are kept where start-up would not set them.
    void enter();
    /// One pass of the chat loop.  False once the loop has been left; a clean abort (a
    /// keyboard time-out, DROP USER) is caught and noted in aborted().
    bool pass();
    /// Passes until the loop is left or `limit` passes have run; the number run.
    int passUntilLeft(int limit = 1000);

    /// Bytes from the caller's keyboard ("\r" for Enter); one is taken per pass.
    void type(std::string_view bytes);
    /// A key on the local keyboard (two characters for an extended key).
    void pressLocal(std::string key);
    /// True when a pass would find something to do.
    bool hasWork();

    /// What the caller's terminal shows, with everything sent so far.
    VtermScreen& screen();
    /// The bytes sent to the caller since the last call.
    std::string takeSent();

    bool inChat() const { return inChat_; }
    bool aborted() const { return aborted_; }
    ChatExit exit() const { return node_.s.chat.exit; }
    int idleCalls() const { return node_.platform.idleCalls; }
    std::shared_ptr<FakeClock> clock() const { return node_.clock(); }
    uint32_t ticks() const { return node_.clock()->ticks; }

    Session& s;
    FakePlatform& platform;

private:
    VtermScreen screen_;
    std::string sentLog_;
    size_t fed_ = 0;
    bool inChat_ = false;
    bool aborted_ = false;
};

/// Passes every node that has something to do, round after round, until none has; returns
/// the number of passes.  Nodes that have left are skipped.
int Settle(std::initializer_list<ChatNode*> nodes, int limit = 10000);

}  // namespace mx::test
