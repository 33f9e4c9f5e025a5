#include "caller_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "loopback.h"

namespace mx::bench {

using namespace std::chrono;

CallerTerminal::CallerTerminal(test::PtyNode::Options options)
    : screen_(std::make_unique<test::VtermScreen>(options.rows, options.cols)) {
    node_ = std::make_unique<test::PtyNode>(std::move(options));
    // The master side stays the PtyNode's; this inbox reads a duplicate of it.
    if (node_->MasterFd() >= 0) adopt(fcntl(node_->MasterFd(), F_DUPFD_CLOEXEC, 0));
}

std::unique_ptr<CallerTerminal> CallerTerminal::OverTelnet(test::PtyNode::Options options,
                                                           int handle) {
    const TcpConnection c = LoopbackConnection();
    std::unique_ptr<CallerTerminal> t(new CallerTerminal);
    t->screen_ = std::make_unique<test::VtermScreen>(options.rows, options.cols);
    t->telnet_ = std::make_unique<test::TelnetClient>();
    t->adopt(c.client);
    options.inheritFds[handle] = c.server;
    t->node_ = std::make_unique<test::PtyNode>(std::move(options));
    close(c.server);  // only the program holds the board's end now
    return t;
}

CallerTerminal::~CallerTerminal() = default;

void CallerTerminal::Type(std::string_view bytes) {
    if (telnet_)
        SendAll(Fd(), bytes);  // binary both ways: Enter is a lone CR, no byte here needs escaping
    else
        node_->Type(bytes);
}

void CallerTerminal::take(const char* bytes, size_t count) {
    if (!telnet_) {
        received_.append(bytes, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        if (auto b = telnet_->Feed(static_cast<uint8_t>(bytes[i])))
            received_ += static_cast<char>(*b);
    const std::string answers = telnet_->TakeReplies();
    if (!answers.empty()) SendAll(Fd(), answers);
}

void CallerTerminal::settled() {
    screen_->Feed(std::string_view(received_).substr(rendered_));
    rendered_ = received_.size();
    // The terminal's answers (cursor position reports) go back as a terminal sends them.
    const std::string replies = screen_->TakeReplies();
    if (!replies.empty()) Type(replies);
    // On telnet the program's own terminal carries nothing for the caller; it is emptied so
    // that a program writing there never blocks.
    if (telnet_) node_->Pump();
}

bool CallerTerminal::ReachPrompt(std::string_view prompt, milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    size_t answered = 0;  // just past the last More prompt answered
    while (SteadyClock::now() < deadline) {
        // The prompt's bytes can come earlier too (a recent line "#chan> ..." above a More
        // prompt): it is reached when they are the last seen, after every More answered, no
        // line ends after them, and nothing more has come for a while.
        Settle(milliseconds(50), milliseconds(200));
        const std::string& out = Output();
        const size_t more = out.find("- More -", answered);
        if (more != std::string::npos) {
            Type("S");
            answered = more + 1;
            continue;
        }
        const size_t at = out.rfind(prompt);
        if (at != std::string::npos && at >= answered && out.find('\n', at) == std::string::npos)
            return true;
    }
    return false;
}

bool CallerTerminal::Quit(milliseconds timeout) { return QuitAll({this}, timeout); }

bool QuitAll(const std::vector<CallerTerminal*>& terminals, milliseconds timeout) {
    for (CallerTerminal* t : terminals) {
        t->Drain();
        t->Type("/q\r");
    }
    const auto deadline = SteadyClock::now() + timeout;
    while (SteadyClock::now() < deadline) {
        bool running = false;
        for (CallerTerminal* t : terminals)
            if (t->Running()) {
                running = true;
                t->Drain();
            }
        if (!running) return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
}

bool QuitAll(const std::vector<std::unique_ptr<CallerTerminal>>& terminals, milliseconds timeout) {
    std::vector<CallerTerminal*> all;
    for (const auto& t : terminals) all.push_back(t.get());
    return QuitAll(all, timeout);
}

void DrainAll(const std::vector<std::unique_ptr<CallerTerminal>>& terminals) {
    for (const auto& t : terminals) t->Drain();
}

std::vector<Inbox*> Inboxes(const std::vector<std::unique_ptr<CallerTerminal>>& terminals) {
    std::vector<Inbox*> out;
    for (const auto& t : terminals) out.push_back(t.get());
    return out;
}

}  // namespace mx::bench
