// What a chat server could send the link, through everything the link does with it: the line
// splitter, the IRC parser, the IRC session's answers, the reading of the wire format, the
// sanitiser and the splitting into ring lines.  Beside the fuzzed bytes: no ring text ever
// holds "@", byte 128 or a control character, no ring part is wider than its record allows
// or loses a word, and every line the link sends is one well-formed protocol line.  What
// reaches the link privately goes through the peer proof too: nothing the server sends
// makes a nick proven without the key, and its answers are well-formed lines as well.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "link/irc_client.h"
#include "link/irc_message.h"
#include "link/network_text.h"
#include "link/peer_proof.h"
#include "link/ring_writer.h"
#include "link/wire_format.h"
#include "link_checks.h"

using namespace mx;

namespace {

void checkParts(const std::string& text, size_t width) {
    std::string joined, squeezed;
    for (const std::string& part : SplitForRing(text, width)) {
        MX_FUZZ_CHECK(!part.empty() && part.size() <= width);
        joined += part;
    }
    for (char c : text)
        if (c != ' ') squeezed += c;
    std::string joinedSqueezed;
    for (char c : joined)
        if (c != ' ') joinedSqueezed += c;
    MX_FUZZ_CHECK(joinedSqueezed == squeezed);  // only spaces at the cuts are lost
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view wire = fuzz::AsText(data, size);
    IrcLineReader reader;
    IrcClient client(IrcSettings{"ALPHA", "murmurix", "Murmurix board link", "#mx", "", ""});
    for (const std::string& line : client.Start()) fuzz::CheckSentLine(line);
    PeerTrust trust("the key", "ALPHA", {"BETA"}, {{"GAMMA", "gamma-link"}});
    trust.SetOwnNick("ALPHA");
    int64_t now = 0;
    // Fed in two pieces, as the network may cut it.
    std::vector<std::string> lines = reader.Feed(wire.substr(0, size / 2));
    for (std::string& l : reader.Feed(wire.substr(size / 2))) lines.push_back(std::move(l));
    for (const std::string& line : lines) {
        MX_FUZZ_CHECK(line.size() <= kIrcLineMax);
        auto message = ParseIrcLine(line);
        if (!message) continue;
        std::vector<std::string> send;
        std::vector<IrcEvent> events;
        client.Take(*message, send, events);
        for (const std::string& s : send) fuzz::CheckSentLine(s);
        for (const IrcEvent& event : events) {
            bool proven = false;
            const std::string nick = event.nick.empty() ? "BETA" : event.nick;
            for (const std::string& s : trust.Challenge(nick, now, true)) fuzz::CheckSentLine(s);
            if (event.kind == IrcEvent::Kind::Account) trust.TakeAccount(nick, event.text);
            for (const std::string& s : trust.Take(nick, event.text, now, proven))
                fuzz::CheckSentLine(s);
            MX_FUZZ_CHECK(!proven);  // the key is never on the wire
            // Only the account the sysop named vouches, and only for its board.
            MX_FUZZ_CHECK(!trust.TagOf(nick) || *trust.TagOf(nick) == "GAMMA");
            now += 1000;
            trust.Expired(now);
        }
        // Every parameter, as a text someone said in the channel.
        for (const std::string& text : message->params) {
            for (Sender sender : {Sender::Peer, Sender::User}) {
                auto speech = ReadSpeech(message->Nick(), text, sender);
                if (!speech) continue;
                const std::string speaker = RingText(speech->speaker);
                const std::string said = RingText(speech->text);
                fuzz::CheckRingText(speaker);
                fuzz::CheckRingText(said);
                speech->speaker = speaker;
                MX_FUZZ_CHECK(RingSpeakerName(*speech).size() <= 16);
                checkParts(said, speech->action ? kRingActionWidth : kRingLineWidth);
                fuzz::CheckSentLine(FormatIrcLine(
                    "PRIVMSG", {"#mx", RelayLine("Ann", "ALPHA", NetworkText(said))}));
            }
        }
    }
    return 0;
}
