// The bytes a telnet client could send, through the decoder and the Enter folding a socket
// caller's input goes through.  Beside the fuzzed stream: data without IAC passes unchanged,
// the caller's own bytes survive encoding and decoding, every reply is one well-formed
// negotiation command, and two ends negotiating with each other come to rest.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/cr_folding.h"
#include "platform/telnet.h"

using namespace mx;

namespace {

void checkReplies(const std::string& replies) {
    MX_FUZZ_CHECK(replies.size() % 3 == 0);
    for (size_t i = 0; i < replies.size(); i += 3) {
        MX_FUZZ_CHECK(static_cast<uint8_t>(replies[i]) == telnet::kIAC);
        const auto command = static_cast<uint8_t>(replies[i + 1]);
        MX_FUZZ_CHECK(command >= telnet::kWILL && command <= telnet::kDONT);
    }
}

std::string decodeAll(TelnetDecoder& decoder, std::string_view bytes) {
    std::string out;
    for (char c : bytes)
        if (auto b = decoder.Feed(static_cast<uint8_t>(c))) out += static_cast<char>(*b);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view wire = fuzz::AsText(data, size);

    // The server, fed whatever the client sends.
    TelnetDecoder server;
    const std::string opening = server.Start();
    checkReplies(opening);
    CrFolding folding;
    std::string received;
    for (char c : wire) {
        auto b = server.Feed(static_cast<uint8_t>(c));
        if (b) b = folding.Feed(*b);
        if (b) received += static_cast<char>(*b);
        checkReplies(server.TakeReplies());
    }
    MX_FUZZ_CHECK(received.size() <= wire.size());
    if (wire.find('\xff') == std::string_view::npos) {
        TelnetDecoder plain;
        MX_FUZZ_CHECK(decodeAll(plain, wire) == wire);
    }

    // What the server sends the caller, decoded by a peer, with binary agreed and without.
    for (bool binary : {true, false}) {
        TelnetDecoder peer;
        const std::string decoded = decodeAll(peer, TelnetEncode(wire, binary));
        if (binary) {
            MX_FUZZ_CHECK(decoded == wire);
        } else if (wire.find('\0') == std::string_view::npos) {
            // The NUL after a lone CR is the only byte added; the network virtual terminal
            // takes CR NUL for CR, as the Enter folding does.
            CrFolding fold;
            std::string folded;
            for (char c : decoded)
                if (auto b = fold.Feed(static_cast<uint8_t>(c))) folded += static_cast<char>(*b);
            std::string want;
            CrFolding foldWant;
            for (char c : wire)
                if (auto b = foldWant.Feed(static_cast<uint8_t>(c))) want += static_cast<char>(*b);
            MX_FUZZ_CHECK(folded == want);
        }
    }

    // Two ends that each have been through the fuzzed stream negotiate with each other; the
    // rule against answering a request for the state an option is in must end the exchange.
    TelnetDecoder a, b;
    decodeAll(a, wire);
    decodeAll(b, wire.substr(wire.size() / 2));
    a.TakeReplies();
    b.TakeReplies();
    std::string toB = a.Start(), toA = b.Start();
    int rounds = 0;
    while (!toA.empty() || !toB.empty()) {
        MX_FUZZ_CHECK(++rounds < 64);
        decodeAll(b, toB);
        decodeAll(a, toA);
        toB = a.TakeReplies();
        toA = b.TakeReplies();
        checkReplies(toA);
        checkReplies(toB);
    }
    return 0;
}
