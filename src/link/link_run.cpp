#include "link/link_run.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>

#include "files/board.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/net_presence.h"
#include "files/node_table.h"
#include "files/program_node.h"
#include "files/public_traffic.h"
#include "files/text_table.h"
#include "ground/errors.h"
#include "link/irc_client.h"
#include "link/link_node.h"
#include "link/link_options.h"
#include "link/link_status.h"
#include "link/network_text.h"
#include "link/outbox.h"
#include "link/peer_proof.h"
#include "link/peer_repeats.h"
#include "link/presence.h"
#include "link/rate_limits.h"
#include "link/reconnect_delay.h"
#include "link/remote_whisper.h"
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
// Registration and the join must be done within this time of connecting (or of asking to
// join again).
constexpr int64_t kRegisterMs = 60000;
// IRC users' joins and parts told in MAIN: a few at once, then one every few seconds.
constexpr int kJoinNoticeBurst = 5;
constexpr int64_t kJoinNoticeIntervalMs = 3000;
// Lines written but not confirmed by the PONG after them for this long: the server hangs.
constexpr int64_t kConfirmMs = 60000;
// A PING closes a batch of at most this many lines (and the last batch of a burst).
constexpr int kBatchLines = 8;
// How often the link asks for its nick back while it has another.
constexpr int64_t kRegainMs = 60000;
// Refusals that trying again cannot cure, in a row, before the link gives up.
constexpr int kRefusalTries = 3;
// Lines of a peer held while it is proving itself.
constexpr size_t kMostHeld = 100;
// How often the same trouble is told to MAIN again while it lasts.
constexpr int64_t kRetellMs = 300000;

bool journalStamps = false;

void say(const std::string& line) {
    if (journalStamps) {
        std::fprintf(stderr, "murmurix-link: %s\n", line.c_str());
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(stderr, "%s murmurix-link: %s\n", stamp, line.c_str());
}

struct Secrets {
    std::string password, channelKey, peerKey;
};

/// One run of the link after start-up: the loop and its state.
class Link {
public:
    Link(Board& b, LinkPlatform& platform, const LinkOptions& options, Secrets secrets)
        : board_(b),
          ring_(b),
          self_(LinkSpeaker(b, options.channel)),
          platform_(platform),
          options_(options),
          secrets_(std::move(secrets)),
          tag_(WireTag(options.board)),
          pacer_(kSendBurst, kSendIntervalMs),
          trust_(secrets_.peerKey, options.board, options.peers, options.peerAccounts),
          status_(b, options.host + " port " + Dec(options.Port()), options.channel),
          presence_(PresenceSettings{
              tag_, options.channel, [this](std::string_view nick) { return isPeer(nick); },
              [this] {
                  std::vector<std::string> handles;
                  for (auto& [node, handle] : LocalMainCallers(board_)) handles.push_back(handle);
                  return handles;
              },
              // A peer answers for the board whose key proof it gave.
              [this](std::string_view nick) { return trust_.TagOf(nick).value_or(std::string()); },
              [this](std::string_view nick) { return trust_.IsCandidate(nick); }}) {
        ring_.SkipToHead();
        OpenNetPresence(board_);
        publishPresence();
    }

    /// Runs until a stop is asked for (empty) or a refusal ends the link (why).
    std::string Run() {
        while (!platform_.stopRequested() && stopWhy_.empty()) {
            const int64_t now = platform_.monotonicMs();
            readRing(now);
            if (!stream_ && now >= nextAttempt_) connect(now);
            if (stream_) readNetwork(now);
            if (stream_) watchTimers(now);
            if (stream_) sendWaiting(now);
            status_.Queued(outbox_.Size(), platform_.monotonicMs());
            publishPresence();
            platform_.setNetworkFd(stream_ ? stream_->Fd() : -1);
            if (!stopWhy_.empty()) break;
            // The ring is looked at again before the wait: a line written meanwhile would not
            // wake it.
            if (ring_.MessagePending() > 0) continue;
            platform_.waitMs(waitMs(platform_.monotonicMs()));
        }
        if (stream_) quit(stopWhy_.empty() ? "board link stopped" : stopWhy_);
        presence_.Reset();
        publishPresence();
        if (stopWhy_.empty())
            status_.Stopped();
        else
            status_.Down(stopWhy_, platform_.monotonicMs());
        if (!stopWhy_.empty())
            notice(Text::LinkStopped, RingText(stopWhy_),
                   "The link to the chat network has stopped: " + RingText(stopWhy_));
        return stopWhy_;
    }

private:
    // A notice in MAIN; the installation's texts may predate it, so it has its own words too.
    void notice(Text text, const std::string& sub, const std::string& fallback) {
        std::string line = GetText(board_, text, sub);
        if (line.empty()) line = fallback;
        WriteLinkNotice(board_, self_, line);
    }

    void readRing(int64_t now) {
        int taken = 0;
        // A long burst is taken in slices, so the network is served in between.
        while (taken++ < 64 && ring_.MessagePending() > 0) {
            const std::optional<MessageRecord> message = ring_.ReadNextMessage();
            if (!message) break;
            if (message->TargetNode == board_.Node && message->SenderNode != board_.Node) {
                whisperOrder(*message, now);
                continue;
            }
            const auto traffic = PublicMainTraffic(*message, board_.Node);
            if (!traffic) continue;
            const auto line = ChannelLineFor(*traffic, tag_);
            if (!line) continue;
            outbox_.Push(
                FormatIrcLine(line->notice ? "NOTICE" : "PRIVMSG", {options_.channel, line->text}),
                now);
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
        status_.Connecting(now);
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
        settings.password = secrets_.password;
        settings.channelKey = secrets_.channelKey;
        client_ = std::make_unique<IrcClient>(settings);
        if (options_.sasl)
            client_->UseSasl(options_.saslAccount.empty() ? options_.Nick() : options_.saslAccount,
                             secrets_.password);
        reader_ = IrcLineReader();
        connectedAt_ = lastHeard_ = joinAskedAt_ = now;
        nextRejoin_ = 0;
        nextRegain_ = now + kRegainMs;
        pinged_ = false;
        pings_.clear();
        for (const std::string& line : client_->Start())
            if (!write(line)) return;
    }

    bool write(const std::string& line) {
        if (stream_->Write(line)) return true;
        lost(stream_->Why(), platform_.monotonicMs());
        return false;
    }

    // Leaves a connection the server still holds: without the QUIT the server would keep
    // the old session (and its nick) until it timed out.
    void quit(const std::string& why) {
        if (!stream_) return;
        stream_->Write(FormatIrcLine("QUIT", {why}));
        stream_.reset();
        client_.reset();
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
            std::vector<PresenceNotice> notices;
            presence_.Take(*message, client_->Nick(), answers, notices);
            netWhisper(*message, answers);
            for (const std::string& line : answers)
                if (!write(line)) return;
            for (const PresenceNotice& notice : notices) tell(notice);
            for (const IrcEvent& event : events) {
                act(event, now);
                if (!stream_ || !stopWhy_.empty()) return;
            }
        }
        if (result == NetStream::Result::Closed) lost(stream_->Why(), now);
    }

    void act(const IrcEvent& event, int64_t now) {
        trust_.SetOwnNick(client_->Nick());
        switch (event.kind) {
            case IrcEvent::Kind::Joined:
                say("in " + options_.channel + " as " + client_->Nick());
                status_.Joined(client_->Nick(), stream_->Protocol(), now);
                delay_.Reset();
                refusals_ = 0;
                unsentToldAt_ = INT64_MIN;
                if (downNoticed_) {
                    WriteLinkNotice(board_, self_, GetText(board_, Text::LinkBack));
                    downNoticed_ = false;
                }
                break;
            case IrcEvent::Kind::Parted:
                say("kicked from " + options_.channel + " by " + event.nick + ": " + event.text +
                    "; joining again");
                status_.Error("kicked by " + event.nick + ": " + event.text, now);
                joinAskedAt_ = now;
                tellDown();
                break;
            case IrcEvent::Kind::Refused:
                refused(event, now);
                break;
            case IrcEvent::Kind::Closing:
                lost(event.text, now, event.curable);
                break;
            case IrcEvent::Kind::Unsent:
                if (unsentToldAt_ == INT64_MIN || now - unsentToldAt_ >= kRetellMs) {
                    unsentToldAt_ = now;
                    say("the channel does not take the board's lines: " + event.text);
                    notice(Text::LinkUnsent, RingText(event.text),
                           "The channel does not take the board's lines: " + RingText(event.text));
                }
                break;
            case IrcEvent::Kind::Speech:
                speech(event, now);
                break;
            case IrcEvent::Kind::Arrived:
                for (const std::string& line : trust_.Challenge(event.nick, now))
                    if (!write(line)) return;
                break;
            case IrcEvent::Kind::Gone:
                for (const PeerLine& line : repeats_.Gone(event.nick, now)) display(line, now);
                trust_.Forget(event.nick);
                release(event.nick, now);
                break;
            case IrcEvent::Kind::Renamed:
                repeats_.Renamed(event.nick, event.text);
                trust_.Forget(event.nick);
                release(event.nick, now);
                for (const std::string& line : trust_.Challenge(event.text, now))
                    if (!write(line)) return;
                break;
            case IrcEvent::Kind::Private:
                privateLine(event, now);
                break;
            case IrcEvent::Kind::Pong:
                pong(event.text);
                break;
            case IrcEvent::Kind::Account:
                if (trust_.TakeAccount(event.nick, event.text)) {
                    say(event.nick + " is the link of board " + *trust_.TagOf(event.nick) +
                        " (account " + event.text + ")");
                    release(event.nick, now);
                }
                break;
            case IrcEvent::Kind::WhoisEnd:
                if (trust_.TakeWhoisEnd(event.nick, now)) release(event.nick, now);
                break;
        }
    }

    void tellDown() {
        if (downNoticed_) return;
        WriteLinkNotice(board_, self_, GetText(board_, Text::LinkDown));
        downNoticed_ = true;
    }

    void refused(const IrcEvent& event, int64_t now) {
        status_.Error(event.text, now);
        if (!event.curable && ++refusals_ >= kRefusalTries) {
            stopWhy_ = event.text;
            say(event.text + "; giving up after " + Dec(kRefusalTries) + " tries");
            return;
        }
        const int64_t wait = delay_.Next();
        nextRejoin_ = now + wait;
        say(event.text + "; asking again in " + Dec(wait / 1000) + " s");
        tellDown();
    }

    void privateLine(const IrcEvent& event, int64_t now) {
        bool proven = false;
        for (const std::string& line : trust_.Take(event.nick, event.text, now, proven))
            if (!write(line)) return;
        if (proven) {
            say(event.nick + " proved itself the link of board " + *trust_.TagOf(event.nick));
            // Its callers are asked for now that it speaks for its board.
            std::vector<std::string> ask;
            presence_.Proven(event.nick, ask);
            for (const std::string& line : ask)
                if (!write(line)) return;
        }
        // Proven or failed, what it said meanwhile is shown now.
        if (!trust_.Waiting(event.nick, now)) release(event.nick, now);
    }

    void pong(const std::string& token) {
        if (token.rfind("mx", 0) != 0) return;
        uint64_t batch = 0;
        const char* begin = token.data() + 2;
        const auto [end, error] = std::from_chars(begin, token.data() + token.size(), batch);
        if (error != std::errc() || end != token.data() + token.size()) return;
        outbox_.Confirm(batch);
        while (!pings_.empty() && pings_.front().first <= batch) pings_.pop_front();
    }

    // Lines of `nick` held while it was being asked to prove itself: shown now, as what it
    // has proven (or not).
    void release(const std::string& nick, int64_t now) {
        std::vector<IrcEvent> mine;
        for (auto it = held_.begin(); it != held_.end();) {
            if (IrcNamesEqual(it->nick, nick)) {
                mine.push_back(std::move(*it));
                it = held_.erase(it);
            } else {
                ++it;
            }
        }
        for (const IrcEvent& event : mine) show(event, now);
    }

    void speech(const IrcEvent& event, int64_t now) {
        // A peer's nick that has not proven itself yet is asked to; what it says meanwhile
        // waits for the answer, so that it is shown neither too early as an IRC user's nor
        // later out of order.
        if (!trust_.TagOf(event.nick) && trust_.IsCandidate(event.nick)) {
            for (const std::string& line : trust_.Challenge(event.nick, now))
                if (!write(line)) return;
            if (trust_.Waiting(event.nick, now) && held_.size() < kMostHeld) {
                held_.push_back(event);
                return;
            }
        }
        show(event, now);
    }

    void show(const IrcEvent& event, int64_t now) {
        const std::optional<std::string> tag = trust_.TagOf(event.nick);
        if (!tag) {
            display({event.nick, event.text}, now);
            return;
        }
        // A peer's line that came again after its reconnect (peer_repeats.h) is shown once.
        const PeerRepeats::Verdict verdict = repeats_.Take(*tag, event.nick, event.text, now);
        if (verdict.passedOver > 0)
            say("board " + *tag + " sent " +
                (verdict.passedOver == 1
                     ? std::string("a line")
                     : Dec(static_cast<long long>(verdict.passedOver)) + " lines") +
                " again after its return; shown once");
        for (const PeerLine& line : verdict.show) display(line, now);
    }

    // A channel line as the board's callers see it, whoever spoke it.
    void display(const PeerLine& line, int64_t now) {
        const std::optional<std::string> tag = trust_.TagOf(line.nick);
        std::optional<RemoteSpeech> speech =
            ReadSpeech(line.nick, line.text, tag ? Sender::Peer : Sender::User);
        if (!speech) return;
        // A proven link speaks for its own board only.
        if (tag && !speech->board.empty() && speech->board != *tag)
            speech = ReadSpeech(line.nick, line.text, Sender::User);
        if (!speech) return;
        // A line of this board that came back through another relay is not shown twice.
        if (speech->board == tag_) return;
        switch (flood_.Check(line.nick, now)) {
            case FloodVerdict::Pass:
                break;
            case FloodVerdict::Notice:
                WriteLinkNotice(board_, self_,
                                GetText(board_, Text::LinkFlood, RingText(line.nick)));
                return;
            case FloodVerdict::ChannelNotice:
                notice(Text::LinkChannelFlood, {},
                       "Lines from the chat network arrive too fast; some of them are left out.");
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
        outbox_.DropOlderThan(now - kOutboxLineMaxAgeMs);
        if (!client_->Joined()) return;
        while (!outbox_.Empty()) {
            const size_t inFlight = outbox_.UnconfirmedBytes();
            if (inFlight > 0 && inFlight + outbox_.Front().size() > kOutboxInFlightBytes) {
                // Held until the server has taken what it has: the open batch is closed, so
                // that its PONG comes.
                if (inBatch_ > 0 && !closeBatch(now)) return;
                break;
            }
            if (!pacer_.Take(now)) break;
            if (!write(outbox_.Front())) return;
            outbox_.Sent(batch_ + 1);
            if (++inBatch_ >= kBatchLines || outbox_.Empty())
                if (!closeBatch(now)) return;
        }
        // Lines left out (the outbox full while the link was down or MAIN was faster than
        // the channel, or too old to send) are told once: when the outbox has caught up, or
        // again a while later if it never does.
        if (lostLines_ += outbox_.TakeOverflow();
            lostLines_ > 0 && (outbox_.Empty() || now - lostToldAt_ >= kRetellMs)) {
            notice(Text::LinkLinesLost, Dec(static_cast<long long>(lostLines_)),
                   Dec(static_cast<long long>(lostLines_)) +
                       " lines from MAIN could not be sent to the chat network.");
            say(Dec(static_cast<long long>(lostLines_)) + " lines from MAIN were left out");
            lostLines_ = 0;
            lostToldAt_ = now;
        }
    }

    // The PING after a batch: its PONG shows that the server took every line before it.
    bool closeBatch(int64_t now) {
        inBatch_ = 0;
        ++batch_;
        pings_.emplace_back(batch_, now);
        return write(FormatIrcLine("PING", {"mx" + Dec(static_cast<long long>(batch_))}));
    }

    void watchTimers(int64_t now) {
        if (!client_->Joined() && nextRejoin_ == 0 && now - joinAskedAt_ > kRegisterMs) {
            const std::string why = "no welcome and join within " + Dec(kRegisterMs / 1000) + " s";
            quit(why);
            lost(why, now);
            return;
        }
        if (nextRejoin_ != 0 && now >= nextRejoin_) {
            nextRejoin_ = 0;
            joinAskedAt_ = now;
            if (!write(client_->Join())) return;
        }
        if (now >= nextRegain_) {
            nextRegain_ = now + kRegainMs;
            if (auto line = client_->Regain())
                if (!write(*line)) return;
        }
        for (const PeerLine& line : repeats_.Expired(now)) display(line, now);
        for (const std::string& nick : trust_.Expired(now)) {
            say(nick + " did not prove itself the link of a board; its lines are an IRC user's");
            release(nick, now);
        }
        if (!pings_.empty() && now - pings_.front().second >= kConfirmMs) {
            lost("the server has not confirmed the lines sent for " + Dec(kConfirmMs / 1000) + " s",
                 now);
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

    // `why` is taken by value: it is often the stream's own text, and the stream goes first.
    // `curable` false: asking the same way again cannot help, and after a few such answers
    // in a row the link gives up.
    bool isPeer(std::string_view nick) const { return trust_.TagOf(nick).has_value(); }

    /// MURMURIX.NET's region of this node, when the network's lists changed.
    void publishPresence() {
        if (!presence_.TakeChanged()) return;
        NetPresence snapshot = presence_.Snapshot();
        const int64_t now = board_.platform.clock().UnixSeconds();
        snapshot.Updated = now > 0 ? static_cast<uint32_t>(now) : 0;
        WriteNetPresence(board_, board_.Node, snapshot);
    }

    /// What the network's comings and goings show in MAIN.
    void tell(const PresenceNotice& notice) {
        using Kind = PresenceNotice::Kind;
        switch (notice.kind) {
            case Kind::Entered:
            case Kind::Left:
            case Kind::LostConnection: {
                const Control type = notice.kind == Kind::Entered ? Control::Entrance
                                     : notice.kind == Kind::Left  ? Control::Exit
                                                                  : Control::NoCarrier;
                SendMessage(board_, Speaker{board_.Node, 0, notice.name, ' '}, ControlText(type), 0,
                            0);
                return;
            }
            case Kind::IrcJoined:
            case Kind::IrcLeft:
                // Quiet notices: a crowd coming or going is not told name by name.
                if (!options_.joinNotices || !joinNotices_.Take(platform_.monotonicMs())) return;
                WriteLinkNotice(
                    board_, self_,
                    GetText(board_,
                            notice.kind == Kind::IrcJoined ? Text::NetIrcJoined : Text::NetIrcLeft,
                            notice.name));
                return;
            case Kind::Topic:
                WriteLinkNotice(board_, self_, GetText(board_, Text::NetTopic, notice.text));
                return;
        }
    }

    /// A private line for the caller on `node` from the link itself (a text of the table,
    /// whatever came from the network in it already made ring text).
    void tellCaller(int node, std::string_view text) {
        SendMessage(board_, self_, text, static_cast<int16_t>(node), 0);
    }

    /// A caller's whisper to another board's caller or an IRC user, on its way out.
    void whisperOrder(const MessageRecord& m, int64_t now) {
        const std::optional<ControlMessage> control = ParseControl(Trim(m.Text));
        if (!control || control->type != Control::NetWhisper) return;
        const std::optional<NetWhisperOrder> order = ReadNetWhisperOrder(control->argument);
        if (!order) return;
        const std::string from = NetworkText(Trim(m.SenderHandle));
        if (!client_ || !client_->Joined()) {
            tellCaller(m.SenderNode, GetText(board_, Text::NetNoSuchBoard, order->tag));
            return;
        }
        const std::string text = NetworkText(order->text);
        if (order->tag == "IRC") {
            outbox_.Push(FormatIrcLine("PRIVMSG", {order->name, RelayLine(from, tag_, text)}), now);
            return;
        }
        const std::string peer = presence_.PeerNickOf(order->tag);
        if (peer.empty()) {
            tellCaller(m.SenderNode, GetText(board_, Text::NetNoSuchBoard, order->tag));
            return;
        }
        outbox_.Push(FormatIrcLine("PRIVMSG",
                                   {peer, NetWhisperText({NetworkText(order->name), from, text})}),
                     now);
    }

    /// A whisper from another board's caller, or the word that one of ours did not arrive.
    void netWhisper(const IrcMessage& message, std::vector<std::string>& send) {
        if (!client_ || message.params.size() < 2 ||
            !IrcNamesEqual(message.Param(0), client_->Nick()))
            return;
        const std::string nick = message.Nick();
        const std::string tag = presence_.TagOf(nick);
        if (tag.empty() || !isPeer(nick)) return;
        if (message.command == "PRIVMSG") {
            const std::optional<NetWhisperWire> w = ReadNetWhisper(message.Param(1));
            if (!w) return;
            const int node = LocalMainCaller(board_, RingText(w->to));
            if (node == 0) {
                send.push_back(FormatIrcLine("NOTICE", {nick, NetRefusalText(w->from, w->to)}));
                return;
            }
            std::string from = RingText(w->from);
            for (char& c : from)
                if (c == ' ') c = '_';
            SendMessage(board_, Speaker{board_.Node, 0, NetRingName(from, tag), ' '},
                        RingText(w->text).substr(0, kShownWhisperWidth), static_cast<int16_t>(node),
                        0);
            return;
        }
        if (message.command == "NOTICE") {
            const auto refusal = ReadNetRefusal(message.Param(1));
            if (!refusal) return;
            const int node = LocalMainCaller(board_, RingText(refusal->first));
            if (node != 0)
                tellCaller(node, GetText(board_, Text::NetWhisperMissed,
                                         NetRingName(RingText(refusal->second), tag)));
        }
    }

    void lost(std::string why, int64_t now, bool curable = true) {
        presence_.Reset();
        status_.Down(why, now);
        const bool wasJoined = client_ && client_->Joined();
        stream_.reset();
        client_.reset();
        // What the server may not have taken goes again on the next connection; what was
        // held for a proof is shown as it stands; proofs end with the connection.
        outbox_.Resend();
        inBatch_ = 0;
        pings_.clear();
        std::vector<IrcEvent> held = std::move(held_);
        held_.clear();
        for (const PeerLine& line : repeats_.AllGone(now)) display(line, now);
        trust_.ForgetAll();
        for (const IrcEvent& event : held) show(event, now);
        if (!curable && ++refusals_ >= kRefusalTries) {
            stopWhy_ = why;
            say(why + "; giving up after " + Dec(kRefusalTries) + " tries");
            return;
        }
        const int64_t wait = delay_.Next();
        nextAttempt_ = now + wait;
        say(why + "; next attempt in " + Dec(wait / 1000) + " s");
        if (wasJoined) tellDown();
    }

    int64_t waitMs(int64_t now) const {
        int64_t wait = kQuietMs;
        if (!stream_) return std::max<int64_t>(nextAttempt_ - now, 0);
        // Lines held for the server's confirmation wait for its PONG, which wakes the loop.
        if (client_->Joined() && !outbox_.Empty() &&
            (outbox_.UnconfirmedBytes() == 0 ||
             outbox_.UnconfirmedBytes() + outbox_.Front().size() <= kOutboxInFlightBytes))
            wait = std::min(wait, pacer_.WaitMs(now));
        if (nextRejoin_ != 0) wait = std::min(wait, nextRejoin_ - now);
        if (!client_->Joined() && nextRejoin_ == 0)
            wait = std::min(wait, joinAskedAt_ + kRegisterMs - now);
        if (client_->Regain()) wait = std::min(wait, nextRegain_ - now);
        if (!pings_.empty()) wait = std::min(wait, pings_.front().second + kConfirmMs - now);
        const int64_t queuedDue = status_.QueuedDueMs();
        if (queuedDue != INT64_MAX) wait = std::min(wait, queuedDue - now);
        const int64_t expiry = std::min(trust_.NextExpiry(), repeats_.NextExpiry());
        if (expiry != INT64_MAX) wait = std::min(wait, expiry - now);
        wait = std::min(wait, lastHeard_ + (pinged_ ? 2 * kQuietMs : kQuietMs) - now);
        return std::max<int64_t>(wait, 0);
    }

    Board& board_;
    RingReader ring_;
    const Speaker self_;
    LinkPlatform& platform_;
    const LinkOptions& options_;
    Secrets secrets_;
    std::string tag_;
    std::unique_ptr<NetStream> stream_;
    std::unique_ptr<IrcClient> client_;
    IrcLineReader reader_;
    Outbox outbox_;
    mutable TokenBucket pacer_;
    FloodLimiter flood_;
    ReconnectDelay delay_;
    PeerTrust trust_;
    PeerRepeats repeats_;
    LinkStatus status_;
    NetworkPresence presence_;
    TokenBucket joinNotices_{kJoinNoticeBurst, kJoinNoticeIntervalMs};
    std::vector<IrcEvent> held_;
    std::deque<std::pair<uint64_t, int64_t>> pings_;  // batches sent, not yet confirmed
    uint64_t batch_ = 0;
    int inBatch_ = 0;
    size_t lostLines_ = 0;
    int64_t lostToldAt_ = INT64_MIN / 2;
    int64_t unsentToldAt_ = INT64_MIN;
    int64_t nextAttempt_ = 0;
    int64_t connectedAt_ = 0, lastHeard_ = 0, joinAskedAt_ = 0;
    int64_t nextRejoin_ = 0, nextRegain_ = 0;
    int refusals_ = 0;
    bool pinged_ = false;
    bool downNoticed_ = false;
    std::string stopWhy_;
};

bool readSecret(const std::string& option, const std::string& path, std::string& into) {
    if (path.empty()) return true;
    std::string why;
    if (ReadPrivateFirstLine(path, into, why) && !into.empty()) return true;
    say(option + " " + (why.empty() ? path + " holds an empty first line" : why));
    return false;
}

}  // namespace

int RunLink(LinkPlatform& platform, const LinkOptions& options) {
    journalStamps = !platform.getEnv("JOURNAL_STREAM").empty();
    Secrets secrets;
    if (!readSecret("--password-file", options.passwordFile, secrets.password) ||
        !readSecret("--channel-key-file", options.channelKeyFile, secrets.channelKey) ||
        !readSecret("--peer-key-file", options.peerKeyFile, secrets.peerKey))
        return 1;
    // A certificate file that is not there will not appear by trying again.
    if (!options.caFile.empty()) {
        std::FILE* ca = std::fopen(options.caFile.c_str(), "rb");
        if (!ca) {
            say("--ca-file " + options.caFile + " cannot be read");
            return 1;
        }
        std::fclose(ca);
    }
    // Sharing violations are waited out and retried as a node's are (files/sharing_retry.h).
    Board board(platform);
    bool entered = false;
    try {
        const std::string home = LoadProgramConfig(board);
        OpenLinkFiles(board);
        const int node = options.node != 0 ? options.node : DefaultProgramNode(board);
        const std::string refused = EnterLinkNode(board, node, options.channel);
        if (!refused.empty()) {
            say(refused);
            return 1;
        }
        entered = true;
        say("node " + Dec(node) + " of " + home + " linked to " + options.channel + " as board " +
            WireTag(options.board));
        Link link(board, platform, options, std::move(secrets));
        const std::string ended = link.Run();
        LeaveLinkNode(board, options.channel);
        say((ended.empty() ? "stopped" : "stopped (" + ended + ")") + "; node " + Dec(node) +
            " is free again");
        return ended.empty() ? 0 : 1;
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
