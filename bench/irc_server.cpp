/*
 * Registers a raw client and joins it to a channel, answering the server's PINGs as a side effect
 * of reading while Join() or a later wait is running.
 */
#include "irc_server.h"

#include <string>

namespace mx::bench {

using namespace std::chrono;

bool IrcClient::Join(int port, const std::string& nick, const std::string& channel) {
    if (!Connect(port)) return false;
    SendLine("NICK " + nick);
    SendLine("USER " + nick + " 0 * :" + nick);
    if (!WaitFor(" 001 ", 0, seconds(5))) return false;
    const size_t from = received_.size();
    SendLine("JOIN " + channel);
    return WaitFor(" 366 ", from, seconds(5)).has_value();
}

void IrcClient::SendLine(std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    Send(bytes);
}

void IrcClient::take(const char* bytes, size_t count) {
    received_.append(bytes, count);
    size_t ping;
    // An incomplete PING leaves answered_ where it was, so a later read finds it again.
    while ((ping = received_.find("PING :", answered_)) != std::string::npos) {
        const size_t end = received_.find("\r\n", ping);
        if (end == std::string::npos) break;
        // For "PING :abc\r\n" at 0, end is 9 and substr(6, 3) gives "abc".
        SendLine("PONG :" + received_.substr(ping + 6, end - ping - 6));
        answered_ = end;
    }
}

}  // namespace mx::bench
