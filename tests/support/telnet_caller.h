#pragma once
// A caller's telnet client on a real loopback TCP connection, for a program started with
// MXPORT=socket:N.  The constructor makes the connection; the board's side (serverFd) is
// handed to the program, the client's side stays here.  What arrives is split into telnet
// commands, which the client answers as a usual client does (support/telnet_client.h), and
// data bytes, which go into a terminal emulator.
//
//   TelnetCaller caller;
//   auto opts = board.NodeOptions(1);
//   opts.env["MXPORT"] = "socket:3";
//   opts.inheritFds[3] = caller.serverFd();
//   auto node = board.Start(opts);
//   caller.CloseServerSide();            // only the program holds the board's side now
//   caller.WaitForText("Welcome", 5s);
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/telnet_client.h"
#include "support/vterm_screen.h"

namespace mx::test {

class TelnetCaller {
public:
    /// Throws std::runtime_error when the loopback connection cannot be made.
    TelnetCaller();
    ~TelnetCaller();
    TelnetCaller(const TelnetCaller&) = delete;
    TelnetCaller& operator=(const TelnetCaller&) = delete;

    /// The accepted end of the connection, as a board passes it to a door.
    int serverFd() const { return server_; }
    /// Closes the test's copy of the board's side once the program has inherited it.
    void CloseServerSide();

    /// Bytes as they go on the wire, telnet commands and all (the test writes IAC itself).
    void Send(std::string_view bytes);
    /// As much of the bytes as the connection takes now, without waiting; the count sent.
    size_t SendSome(std::string_view bytes);
    /// Makes both ends' buffers as small as the system allows, so that a caller who stops
    /// reading (no Pump) fills them with a few kilobytes.  Before the program starts.
    void ShrinkBuffers();
    /// Takes in whatever has arrived within `wait`.
    void Pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool WaitFor(const std::function<bool(const VtermScreen&)>& condition,
                 std::chrono::milliseconds timeout);
    bool WaitForText(std::string_view text, std::chrono::milliseconds timeout);
    /// Pumps until the server has closed the connection or the time is up.
    bool WaitClosed(std::chrono::milliseconds timeout);

    const VtermScreen& Screen() const { return screen_; }
    /// The telnet commands received, in order: (WILL/WONT/DO/DONT, option).
    const std::vector<std::pair<uint8_t, uint8_t>>& Commands() const { return telnet_.Commands(); }
    /// True when the server's commands include this one.
    bool Received(uint8_t command, uint8_t option) const {
        return telnet_.Received(command, option);
    }
    /// Data bytes received, without the telnet commands.
    const std::string& Data() const { return data_; }
    bool closed() const { return closed_; }

private:
    int client_ = -1;
    int server_ = -1;
    bool closed_ = false;
    VtermScreen screen_;
    std::string data_;
    TelnetClient telnet_;
};

}  // namespace mx::test
