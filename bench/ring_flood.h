#pragma once
// The ring flooded by many writers (ring_bench.cpp's run: writer processes appending with
// Cfg.FileLocking on as fast as they can and reading the ring after each append, as a node in
// the chat reads it, and two reader processes that check every message arrives once and in
// its sender's order), as the flood benchmark times it.  Another build's
// runner does the same with that build's ring code when started as
//   mx_bench --ring-flood WRITERS MESSAGES
// and answers with one line of figures (FormatFlood).
#include <cstdint>
#include <optional>
#include <string>

namespace mx::bench {

struct FloodResult {
    bool ok = false;  // every reader got every message once, in each sender's order
    std::string why;  // when not
    int total = 0;    // messages sent
    int64_t received = 0, lost = 0, duplicated = 0;  // over both readers
    double readerRate[2] = {};  // messages a second each reader received, from the start
};

FloodResult RingFlood(int writers, int messages);

inline constexpr const char* kRingFlood = "--ring-flood";
/// Runs RingFlood and prints its line on standard output.
int RingFloodMain(int writers, int messages);

std::string FormatFlood(const FloodResult& r);
/// Empty when the text holds no such line.
std::optional<FloodResult> ParseFlood(const std::string& text);

}  // namespace mx::bench
