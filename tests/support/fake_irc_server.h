#pragma once
// An IRC server a test scripts line by line, on a loopback port the kernel hands out: for the
// link's faults, where a real server cannot be made to misbehave on cue (drop a connection
// at a chosen point, stop reading, flood, send garbage, offer SASL).  The test plays the
// server's side of each connection the link makes:
//
//   FakeIrcServer server;
//   ASSERT_TRUE(server.Start());
//   ... start murmurix-link --server 127.0.0.1:<server.Port()> ...
//   auto link = server.Accept(10s);
//   ASSERT_TRUE(link && link->Welcome("ALPHA", "#mx"));
//   link->Send(":carol!c@h PRIVMSG #mx :hello");
//   EXPECT_TRUE(link->WaitForLine("PRIVMSG #mx :<Ann@ALPHA> hi", 10s));
//   link->Drop();
//
// Every wait has a deadline; nothing is judged by a sleep.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx::test {

/// The server's end of one connection from the link.
class FakeIrcConnection {
public:
    explicit FakeIrcConnection(int fd);
    ~FakeIrcConnection();
    FakeIrcConnection(const FakeIrcConnection&) = delete;
    FakeIrcConnection& operator=(const FakeIrcConnection&) = delete;

    /// The next line the link sent (without CR LF), or nothing when none came in time or the
    /// link closed the connection.  PINGs are answered on the way when AutoPong is on.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    /// Reads until a line that contains `text` (earlier lines stay in Lines()); the line.
    std::optional<std::string> WaitForLine(std::string_view text,
                                           std::chrono::milliseconds timeout);
    /// Every line read so far.
    const std::vector<std::string>& Lines() const { return lines_; }
    /// How many lines read so far contain `text`.
    int Count(std::string_view text) const;

    /// Sends one line (CR LF added), or raw bytes as they are.
    void Send(std::string_view line);
    void SendRaw(std::string_view bytes);

    /// Plays a plain server through registration and the join: answers CAP LS with no
    /// capabilities, waits for NICK and USER, sends the welcome for the nick the link asked
    /// for (or `nick` when that is not empty and the link asked for it), waits for the JOIN
    /// and confirms it with the names `others` already in the channel.  False when a step
    /// did not come in time.
    bool Welcome(std::string_view channel, const std::vector<std::string>& others = {});
    /// Welcome in two steps: through registration until the link's JOIN has come (false
    /// when a step did not come in time), then the JOIN confirmed with the names.
    bool Register();
    bool ConfirmJoin(std::string_view channel, const std::vector<std::string>& others = {});
    /// The nick the link registered with (after Welcome).
    const std::string& Nick() const { return nick_; }

    /// Answers the link's PINGs (on by default): off, the server seems to hang.
    bool AutoPong = true;

    /// Closes the connection at once, as a server that dies does.
    void Drop();
    /// True once the link has closed its end (read to the end of the stream).
    bool Closed() const { return closed_; }
    /// Waits until the link closes its end; false when it did not in time.
    bool WaitClosed(std::chrono::milliseconds timeout);

private:
    bool readSome(int waitMs);

    int fd_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    size_t returned_ = 0;  // lines handed out by ReadLine
    std::string nick_;
    bool closed_ = false;
};

class FakeIrcServer {
public:
    FakeIrcServer() = default;
    ~FakeIrcServer();
    FakeIrcServer(const FakeIrcServer&) = delete;
    FakeIrcServer& operator=(const FakeIrcServer&) = delete;

    /// Listens on a free loopback port; false when it cannot.
    bool Start();
    int Port() const { return port_; }
    /// The next connection the link makes, or nothing in time.
    std::unique_ptr<FakeIrcConnection> Accept(std::chrono::milliseconds timeout);
    /// Stops listening: a new connection is refused.
    void Close();

private:
    int listener_ = -1;
    int port_ = 0;
};

}  // namespace mx::test
