// What a chat server and the other boards' links could send the link about who is on the
// network, through the presence lists and the whispers between links, and whatever bytes a
// process could leave in MURMURIX.NET.  Beside the fuzzed bytes: every line the link sends
// is one well-formed protocol line, every name it tells MAIN is a ring name without "@",
// byte 128 or a control character, and the lists it writes read back as at most the file's
// entries, each safe to show.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/net_presence.h"
#include "fuzz_support.h"
#include "link/irc_message.h"
#include "link/presence.h"
#include "link/remote_whisper.h"
#include "link_checks.h"

using namespace mx;

namespace {

void checkList(const NetPresence& p) {
    MX_FUZZ_CHECK(p.Present.size() <= kNetPresentMax);
    for (const NetPresent& e : p.Present) {
        fuzz::CheckRingText(e.Name);
        fuzz::CheckRingText(e.Tag);
        MX_FUZZ_CHECK(!e.Name.empty() && e.Name.size() <= kNetNameWidth);
    }
    fuzz::CheckRingText(p.Topic);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view wire = fuzz::AsText(data, size);
    // The bytes as a region of MURMURIX.NET.
    NetPresenceBytes region{};
    for (size_t i = 0; i < region.size() && i < size; ++i) region[i] = data[i];
    checkList(DecodeNetPresence(region));

    // The bytes as what the server passes on; BETA and GAMMA are peers.
    NetworkPresence presence{PresenceSettings{
        "ALPHA", "#mx", [](std::string_view nick) { return nick == "BETA" || nick == "GAMMA"; },
        [] {
            return std::vector<std::string>{"Ann", "Abe"};
        },
        [](std::string_view nick) { return nick == "BETA" ? std::string("BETA") : std::string(); },
        [](std::string_view nick) { return nick == "GAMMA"; }}};
    IrcLineReader reader;
    for (const std::string& line : reader.Feed(wire)) {
        const auto message = ParseIrcLine(line);
        if (!message) continue;
        std::vector<std::string> send;
        std::vector<PresenceNotice> notices;
        presence.Take(*message, "ALPHA", send, notices);
        for (const std::string& s : send) fuzz::CheckSentLine(s);
        for (const PresenceNotice& n : notices) {
            fuzz::CheckRingText(n.name);
            fuzz::CheckRingText(n.text);
            MX_FUZZ_CHECK(n.name.size() <= 16);
        }
        const NetPresence list = presence.Snapshot();
        const NetPresence read = DecodeNetPresence(Encode(list));
        checkList(read);
        MX_FUZZ_CHECK(read.Present.size() == std::min(list.Present.size(), kNetPresentMax));
        for (const std::string& text : message->params) {
            if (const auto w = ReadNetWhisper(text)) {
                MX_FUZZ_CHECK(!w->to.empty() && !w->from.empty() && !w->text.empty());
                MX_FUZZ_CHECK(w->to.find('@') == std::string::npos);
            }
            if (const auto order = ReadNetWhisperOrder(text))
                MX_FUZZ_CHECK(order->name.find('@') == std::string::npos && !order->text.empty());
            ReadNetRefusal(text);
        }
    }
    presence.Reset();
    MX_FUZZ_CHECK(presence.Snapshot().Present.empty());
    return 0;
}
