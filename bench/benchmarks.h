#pragma once
// The benchmarks the runner knows, each adding its rows (figure beside baseline) to the report.
#include <set>
#include <string>
#include <vector>

#include "report.h"

namespace mx::bench {

struct Options {
    bool quick = false;              // fewer repetitions, for a first look
    int deliveryRounds = 3000;       // samples per delivery path
    int fanoutRounds = 1000;         // lines sent per fan-out size
    std::set<std::string> paths;     // the delivery paths to time (delivery_paths.h)
    std::vector<int> fanoutReaders;  // the fan-out sizes to measure
    std::string against;      // a second build whose nodes are timed beside this build's; "": none
    std::string againstName;  // how the report names it: as given on the command line
    int boardRounds = 1000;   // lines sent on each board size and placement
    std::vector<int> boardSizes;  // the board sizes to measure beside a board of two
    int floodRuns = 5;            // runs of 64 writers flat out, each kind
    int floodMessages = 16000;
    int ringRuns = 5;
    int ringMessages = 16000;
    int idleSeconds = 10;  // also --quick: about one room-check period, which fewer can miss
    int idleNodes = 64;
    int startupRuns = 30;
    int memoryNodes = 8;
};

void DeliveryBench(Report& report, const Options& options);
void FanoutBench(Report& report, const Options& options);
void BoardBench(Report& report, const Options& options);
void FloodBench(Report& report, const Options& options);
void RingBench(Report& report, const Options& options);
void IdleBench(Report& report, const Options& options);
void StartupBench(Report& report, const Options& options);
void MemoryBench(Report& report, const Options& options);
void LinkBench(Report& report, const Options& options);
void WebBench(Report& report, const Options& options);

/// One line of progress on standard error, so that a long run shows where it is.
void Progress(const std::string& text);

}  // namespace mx::bench
