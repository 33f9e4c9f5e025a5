#include "link/link_run.h"

#include <cstdio>
#include <memory>

#include "files/board.h"
#include "files/config.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/public_traffic.h"
#include "files/text_table.h"
#include "ground/errors.h"
#include "link/irc_client.h"
#include "link/link_node.h"
#include "link/link_options.h"
#include "link/network_text.h"
#include "link/outbox.h"
#include "link/rate_limits.h"
#include "link/reconnect_delay.h"
#include "link/ring_writer.h"
#include "link/wire_format.h"
#include "platform/link_platform.h"
#include "platform/net_stream.h"
#include "platform/private_file.h"
#include "util/strings.h"

namespace mx {
namespace {

// A session that says nothing for this long is asked whether it is still there, and one
// that stays silent for as long again is given up.
constexpr int64_t kQuietMs = 120000;
// Registration and the join must be done within this time of connecting.
constexpr int64_t kRegisterMs = 60000;

void say(const std::string& line) { std::fprintf(stderr, "murmurix-link: %s\n", line.c_str()); }

std::string homeDirectory(Platform& platform) {
    std::string dir = platform.getEnv("MXHOME");
    if (dir.empty()) dir = platform.getEnv("HOMEPATH");
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir +=
            dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
    return dir;
}

/// One run of the link after start-up: the loop and its state.
class Link {
public:
    Link(Board& b, LinkPlatform& platform, const LinkOptions& options, std::string password)
        : board_(b),
          ring_(b),
          self_(LinkSpeaker(b, options.channel)),
          platform_(platform),
          options_(options),
          password_(std::move(password)),
          tag_(WireTag(options.board)),
          pacer_(kSendBurst, kSendIntervalMs) {
        ring_.SkipToHead();
    }

    void Run() {
        while (!platform_.stopRequested()) {
            const int64_t now = platform_.monotonicMs();
            readRing();
            if (!stream_ && now >= nextAttempt_) connect(now);
            if (stream_) readNetwork(now);
            if (stream_) sendWaiting(now);
            if (stream_) watchQuiet(now);
            platform_.setNetworkFd(stream_ ? stream_->Fd() : -1);
            // The ring is looked at again before the wait: a line written meanwhile would not
            // wake it.
            if (ring_.MessagePending() > 0) continue;
            platform_.waitMs(waitMs(platform_.monotonicMs()));
        }
        if (stream_) {
            stream_->Write(FormatIrcLine("QUIT", {"board link stopped"}));
            stream_.reset();
        }
    }

private:
    void readRing() {
        int taken = 0;
        // A long burst is taken in slices, so the network is served in between.
        while (taken++ < 64 && ring_.MessagePending() > 0) {
            const std::optional<MessageRecord> message = ring_.ReadNextMessage();
            if (!message) break;
            const auto traffic = PublicMainTraffic(*message, board_.Node);
            if (!traffic) continue;
            const auto line = ChannelLineFor(*traffic, tag_);
            if (!line) continue;
            outbox_.Push(
                FormatIrcLine(line->notice ? "NOTICE" : "PRIVMSG", {options_.channel, line->text}));
        }
        // The ring ran ahead of the link (it was busy, or stopped): what went by is gone from
        // the channel too, and the sysop reads how much.
        if (const RingReader::Missed missed = ring_.TakeMissed(); missed.count > 0)
            say("the ring ran ahead of the link: " + Dec(missed.count) +
                " messages went by unread");
    }

    void connect(int64_t now) {
        NetOptions net;
        net.tls = options_.tls;
        net.caFile = options_.caFile;
        std::string why;
        stream_ = NetStream::Connect(options_.host, options_.Port(), net, why);
        if (!stream_) {
            lost(why, platform_.monotonicMs());
            return;
        }
        say("connected to " + options_.host + " port " + Dec(options_.Port()) + " (" +
            stream_->Protocol() + ")");
        IrcSettings settings;
        settings.nick = options_.Nick();
        settings.channel = options_.channel;
        settings.password = password_;
        client_ = std::make_unique<IrcClient>(settings);
        reader_ = IrcLineReader();
        connectedAt_ = lastHeard_ = now;
        pinged_ = false;
        for (const std::string& line : client_->Start())
            if (!write(line)) return;
    }

    bool write(const std::string& line) {
        if (stream_->Write(line)) return true;
        lost(stream_->Why(), platform_.monotonicMs());
        return false;
    }

    void readNetwork(int64_t now) {
        std::string bytes;
        const NetStream::Result result = stream_->Read(bytes);
        if (!bytes.empty()) {
            lastHeard_ = now;
            pinged_ = false;
        }
        for (const std::string& text : reader_.Feed(bytes)) {
            const auto message = ParseIrcLine(text);
            if (!message) continue;
            std::vector<std::string> answers;
            std::vector<IrcEvent> events;
            client_->Take(*message, answers, events);
            for (const std::string& line : answers)
                if (!write(line)) return;
            for (const IrcEvent& event : events) {
                act(event, now);
                if (!stream_) return;
            }
        }
        if (result == NetStream::Result::Closed) lost(stream_->Why(), now);
    }

    void act(const IrcEvent& event, int64_t now) {
        switch (event.kind) {
            case IrcEvent::Kind::Joined:
                say("in " + options_.channel + " as " + client_->Nick());
                delay_.Reset();
                if (downNoticed_) {
                    WriteLinkNotice(board_, self_, GetText(board_, Text::LinkBack));
                    downNoticed_ = false;
                }
                break;
            case IrcEvent::Kind::Parted:
                say("kicked from " + options_.channel + " by " + event.nick + ": " + event.text);
                break;
            case IrcEvent::Kind::Closing:
                lost(event.text, now);
                break;
            case IrcEvent::Kind::Speech:
                speech(event, now);
                break;
        }
    }

    void speech(const IrcEvent& event, int64_t now) {
        std::optional<RemoteSpeech> speech = ReadSpeech(
            event.nick, event.text, options_.IsPeer(event.nick) ? Sender::Peer : Sender::User);
        if (!speech) return;
        // A line of this board that came back through another relay is not shown twice.
        if (speech->board == tag_) return;
        switch (flood_.Check(event.nick, now)) {
            case FloodVerdict::Pass:
                break;
            case FloodVerdict::Notice:
                WriteLinkNotice(board_, self_,
                                GetText(board_, Text::LinkFlood, RingText(event.nick)));
                return;
            case FloodVerdict::Drop:
                return;
        }
        speech->speaker = RingText(speech->speaker);
        for (char& c : speech->speaker)
            if (c == ' ') c = '_';
        speech->text = RingText(speech->text);
        if (speech->speaker.empty() || speech->text.empty()) return;
        WriteRemoteSpeech(board_, *speech);
    }

    void sendWaiting(int64_t now) {
        if (!client_->Joined()) return;
        // Lines that did not fit while the link was down (or behind in a burst) are counted
        // once, as soon as the link can send again.
        if (const size_t lost = outbox_.TakeOverflow())
            WriteLinkNotice(
                board_, self_,
                GetText(board_, Text::LinkLinesLost, Dec(static_cast<long long>(lost))));
        while (!outbox_.Empty() && pacer_.Take(now)) {
            if (!write(outbox_.Front())) return;
            outbox_.Pop();
        }
    }

    void watchQuiet(int64_t now) {
        if (!client_->Joined() && now - connectedAt_ > kRegisterMs) {
            lost("no welcome and join within " + Dec(kRegisterMs / 1000) + " s", now);
            return;
        }
        if (now - lastHeard_ < kQuietMs) return;
        if (!pinged_) {
            pinged_ = true;
            write(FormatIrcLine("PING", {"murmurix"}));
        } else if (now - lastHeard_ >= 2 * kQuietMs) {
            lost("the server has not answered for " + Dec(2 * kQuietMs / 1000) + " s", now);
        }
    }

    void lost(const std::string& why, int64_t now) {
        const bool wasJoined = client_ && client_->Joined();
        stream_.reset();
        client_.reset();
        const int64_t wait = delay_.Next();
        nextAttempt_ = now + wait;
        say(why + "; next attempt in " + Dec(wait / 1000) + " s");
        if (wasJoined && !downNoticed_) {
            WriteLinkNotice(board_, self_, GetText(board_, Text::LinkDown));
            downNoticed_ = true;
        }
    }

    int64_t waitMs(int64_t now) const {
        int64_t wait = kQuietMs;
        if (!stream_) return std::max<int64_t>(nextAttempt_ - now, 0);
        if (client_->Joined() && !outbox_.Empty()) wait = std::min(wait, pacer_.WaitMs(now));
        if (!client_->Joined()) wait = std::min(wait, connectedAt_ + kRegisterMs - now);
        wait = std::min(wait, lastHeard_ + (pinged_ ? 2 * kQuietMs : kQuietMs) - now);
        return std::max<int64_t>(wait, 0);
    }

    Board& board_;
    RingReader ring_;
    const Speaker self_;
    LinkPlatform& platform_;
    const LinkOptions& options_;
    std::string password_;
    std::string tag_;
    std::unique_ptr<NetStream> stream_;
    std::unique_ptr<IrcClient> client_;
    IrcLineReader reader_;
    Outbox outbox_;
    mutable TokenBucket pacer_;
    FloodLimiter flood_;
    ReconnectDelay delay_;
    int64_t nextAttempt_ = 0;
    int64_t connectedAt_ = 0, lastHeard_ = 0;
    bool pinged_ = false;
    bool downNoticed_ = false;
};

}  // namespace

int RunLink(LinkPlatform& platform, const LinkOptions& options) {
    std::string password;
    if (!options.passwordFile.empty()) {
        std::string why;
        if (!ReadPrivateFirstLine(options.passwordFile, password, why)) {
            say("--password-file " + why);
            return 1;
        }
    }
    // Sharing violations are waited out and retried as a node's are (files/sharing_retry.h).
    Board board(platform);
    bool entered = false;
    try {
        const std::string home = homeDirectory(platform);
        if (home.empty()) {
            say("MXHOME is not set: it names the installation's folder, as for a node");
            return 1;
        }
        board.Cfg = LoadConfig(home + "MURMURIX.CFG");
        OpenLinkFiles(board);
        const int node = options.node != 0 ? options.node : DefaultLinkNode(board);
        const std::string refused = EnterLinkNode(board, node, options.channel);
        if (!refused.empty()) {
            say(refused);
            return 1;
        }
        entered = true;
        say("node " + Dec(node) + " of " + home + " linked to " + options.channel + " as board " +
            WireTag(options.board));
        Link link(board, platform, options, std::move(password));
        link.Run();
        LeaveLinkNode(board, options.channel);
        say("stopped; node " + Dec(node) + " is free again");
        return 0;
    } catch (const RunError& e) {
        say(e.what());
        if (entered) {
            try {
                ClearNode(board, board.Node);
            } catch (...) {
                // The record stays for the others to clear; the report above says why.
            }
        }
        return 1;
    }
}

int LinkMain(LinkPlatform& platform, const std::vector<std::string>& args) {
    LinkOptions options;
    std::string why;
    switch (ParseLinkOptions(args, options, why)) {
        case LinkCommand::Help:
            std::fputs(LinkUsage().c_str(), stdout);
            return 0;
        case LinkCommand::Mistake:
            say(why);
            return 2;
        case LinkCommand::Run:
            break;
    }
    return RunLink(platform, options);
}

}  // namespace mx
