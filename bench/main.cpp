// The benchmark runner:
//   mx_bench [--quick] [--only NAME,...] [--rounds N] [--against BUILD] [--markdown FILE]
//            [--reference FILE] [--write-reference FILE]
// NAME is a benchmark (delivery, fanout, board, flood, ring, idle, startup, memory, link, web;
// all of them by default) or one delivery path, fan-out size or board size (usage() lists them).
// Prints the table of medians and 99th percentiles, each beside its baseline; with --markdown also
// writes the table as Markdown.  Exits 1 when a run proved something wrong (a lost message), never
// because a target was missed.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "benchmarks.h"
#include "chat_installation.h"
#include "delivery_paths.h"
#include "reference.h"
#include "relay.h"
#include "ring_flood.h"

namespace mx::bench {

void Progress(const std::string& text) {
    // Set on the first call, so the elapsed times count from the first progress line, not from the
    // start of the process.
    static const auto start = std::chrono::steady_clock::now();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[bench %6.1f s] %s\n", elapsed, text.c_str());
}

namespace {

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            // The value follows the colon and one space, hence colon + 2: "model name : X" yields
            // "X".
            const size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    if (!(in >> one)) return "unknown";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", one);
    return text;
}

// Called after the benchmarks have run, so the load read here is the one at the end; the one at
// the start has to be passed in, because the runs themselves raise it.
std::string machine(const std::string& loadAtStart) {
    utsname u{};
    uname(&u);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::ostringstream out;
    out << date << ", " << std::thread::hardware_concurrency() << " CPUs (nproc "
        << sysconf(_SC_NPROCESSORS_ONLN) << "), " << cpuModel() << ", Linux " << u.release
        << ", load average " << loadAtStart << " at the start and " << loadAverage()
        << " at the end";
    return out.str();
}

// These sizes serve twice: they are what a full run measures, and they define the names --only
// accepts, such as fanout-16 or board-128. Adding a size adds its name, but the usage text lists
// the names by hand.
constexpr int kFanoutSizes[] = {16, 64};
constexpr int kBoardSizes[] = {16, 64, 128};

std::string fanoutName(int readers) { return "fanout-" + std::to_string(readers); }
std::string boardName(int nodes) { return "board-" + std::to_string(nodes); }

// Returns 2, the exit status for a bad command line, so that main() can return the call directly;
// 1 is kept for a run that reported a failure.
int usage() {
    std::string paths;
    for (const std::string& p : DeliveryPathNames()) paths += "  " + p + "\n";
    std::fprintf(
        stderr,
        "usage: mx_bench [--quick] [--only NAME,...] [--rounds N] [--against BUILD]\n"
        "                [--markdown FILE] [--reference FILE] [--write-reference FILE]\n"
        "NAME: delivery (every delivery path), fanout (fanout-16 and fanout-64), board "
        "(board-16, board-64\nand board-128), flood, ring, idle, startup, memory, link, web, or "
        "one delivery path (a Murmurix\npath brings the floor of its transport along):\n%s",
        paths.c_str());
    return 2;
}

}  // namespace
}  // namespace mx::bench

int main(int argc, char** argv) {
    using namespace mx::bench;
    // These two forms run a helper's main function in place of the benchmarks. They are tested
    // before the options are parsed, since the loop below would turn their first argument down as
    // unknown.
    if (argc == 3 && std::string(argv[1]) == kRelayOnTerminal)
        return RelayOnTerminalMain(std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[1]) == kRingFlood)
        return RingFloodMain(std::atoi(argv[2]), std::atoi(argv[3]));
    // Read before any benchmark starts, so it shows how busy the machine was without the runner's
    // own load.
    const std::string loadAtStart = loadAverage();

    Options options;
    std::set<std::string> only;
    std::string markdown, writeReference;
    std::string reference = SourceDir() + "/bench/reference.txt";
    // 0 means that --rounds was not given; the parser turns down zero and negative values, so the
    // two can't be confused.
    int rounds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // False on the last argument, so an option that lacks its value matches no branch and ends
        // in usage().
        const bool value = i + 1 < argc;
        if (arg == "--quick") {
            options.quick = true;
            options.deliveryRounds = 200;
            options.fanoutRounds = 100;
            options.boardRounds = 60;
            options.floodRuns = 2;
            options.floodMessages = 8000;
            options.ringRuns = 2;
            options.ringMessages = 8000;
            options.idleNodes = 16;
            options.startupRuns = 8;
            options.memoryNodes = 4;
        } else if (arg == "--only" && value) {
            std::stringstream names(argv[++i]);
            std::string name;
            while (std::getline(names, name, ',')) only.insert(name);
        } else if (arg == "--rounds" && value) {
            // atoi() gives 0 for text that is no number, which the test below rejects along with
            // negative counts.
            rounds = std::atoi(argv[++i]);
            if (rounds <= 0) return usage();
        } else if (arg == "--against" && value) {
            // Absolute: the nodes start in their own working directories.
            options.againstName = argv[++i];
            // The name is kept as typed, for display, less its trailing slashes: "build/" becomes
            // "build". The size test leaves a lone "/" as it is.
            while (options.againstName.size() > 1 && options.againstName.back() == '/')
                options.againstName.pop_back();
            // lexically_normal() keeps a trailing slash, so the path needs the same trimming as
            // the name.
            options.against = std::filesystem::absolute(argv[i]).lexically_normal().string();
            while (options.against.size() > 1 && options.against.back() == '/')
                options.against.pop_back();
            // Checked here so that a wrong directory ends the run at once instead of after some
            // benchmarks have been measured.
            if (access((options.against + "/murmurix").c_str(), X_OK) != 0) {
                std::fprintf(stderr, "mx_bench: no murmurix in %s\n", options.against.c_str());
                return 2;
            }
        } else if (arg == "--markdown" && value) {
            markdown = argv[++i];
        } else if (arg == "--reference" && value) {
            reference = argv[++i];
        } else if (arg == "--write-reference" && value) {
            writeReference = argv[++i];
        } else {
            return usage();
        }
    }
    // Applied after the whole command line is read, so --rounds wins over the counts of --quick in
    // either order: "--rounds 50 --quick" still gives 50 delivery, fan-out and board rounds.
    if (rounds > 0) options.deliveryRounds = options.fanoutRounds = options.boardRounds = rounds;

    // What --only names: whole benchmarks, delivery paths, fan-out sizes and board sizes.
    const std::vector<std::pair<std::string, std::function<void(Report&, const Options&)>>> all = {
        {"delivery", DeliveryBench}, {"fanout", FanoutBench}, {"board", BoardBench},
        {"flood", FloodBench},       {"ring", RingBench},     {"idle", IdleBench},
        {"startup", StartupBench},   {"memory", MemoryBench}, {"link", LinkBench},
        {"web", WebBench},
    };
    // The benchmarks to run. A name for one path or size selects its benchmark here and also
    // narrows the options: "board-64" inserts "board" and leaves 64 as the only board size.
    std::set<std::string> benches;
    for (const std::string& name : only) {
        bool known = false;
        for (const auto& [n, run] : all) known = known || n == name;
        for (const std::string& p : DeliveryPathNames())
            if (p == name) known = true, options.paths.insert(p), benches.insert("delivery");
        for (int size : kFanoutSizes)
            if (fanoutName(size) == name)
                known = true, options.fanoutReaders.push_back(size), benches.insert("fanout");
        for (int size : kBoardSizes)
            if (boardName(size) == name)
                known = true, options.boardSizes.push_back(size), benches.insert("board");
        // One unknown name stops the run before anything is measured, even if the other names are
        // good.
        if (!known) {
            std::fprintf(stderr, "mx_bench: no benchmark called %s\n", name.c_str());
            return usage();
        }
    }
    for (const auto& [n, run] : all)
        if (only.empty() || only.count(n)) benches.insert(n);
    // The whole benchmark takes in every path, also when single paths were named beside it.
    if (only.empty() || only.count("delivery"))
        for (const std::string& p : DeliveryPathNames()) options.paths.insert(p);
    // assign() replaces what single names added, so "fanout,fanout-16" measures 16 once, not
    // twice.
    if (only.empty() || only.count("fanout"))
        options.fanoutReaders.assign(std::begin(kFanoutSizes), std::end(kFanoutSizes));
    if (only.empty() || only.count("board"))
        options.boardSizes.assign(std::begin(kBoardSizes), std::end(kBoardSizes));
    // The names came out of a set in string order, which puts board-128 before board-16 and
    // board-64; sorting the numbers restores 16, 64, 128.
    std::sort(options.boardSizes.begin(), options.boardSizes.end());
    // Murmurix's delivery is measured against the floor of its transport, in the same run.
    if (options.paths.count(path::kDeliveryTcp)) options.paths.insert(path::kRelayTwo);
    // Inserted after all names are resolved, so the floor comes along even when --only named just
    // the Murmurix path.
    if (options.paths.count(path::kDeliveryPty)) options.paths.insert(path::kRelayTwoPty);

    Report report;
    // Benchmarks run in the order of this table, whatever the order of the names after --only.
    for (const auto& [name, run] : all) {
        if (!benches.count(name)) continue;
        try {
            run(report, options);
        } catch (const std::exception& e) {
            // An exception costs only the benchmark that threw it: it is recorded as a failure,
            // which makes the exit status 1, and the next one still runs.
            report.Failure(name + ": " + e.what());
        }
    }
    const std::string where = machine(loadAtStart);
    // A run that writes a reference isn't compared with one. Otherwise a reference that can't be
    // read just leaves the comparison and its note out.
    if (!writeReference.empty()) {
        if (!WriteReference(writeReference, report, where))
            report.Failure("cannot write " + writeReference);
    } else if (auto today = ReadReference(reference)) {
        Compare(report, *today);
        // A file inside the source tree is shown relative to it, so the default appears as
        // bench/reference.txt; the + 1 drops the slash.
        const std::string shown = reference.rfind(SourceDir() + "/", 0) == 0
                                      ? reference.substr(SourceDir().size() + 1)
                                      : reference;
        report.Note("\"no worse than\": today's figures from " + shown + ", measured " +
                    today->measured);
    }
    // The table goes to stdout while progress lines go to stderr, so redirecting stdout keeps the
    // two apart.
    std::cout << "\nMurmurix benchmarks, " << where << "\n"
              << "p50 = median, p99 = 99th percentile; ratio = murmurix / baseline, measured in "
                 "the same run\n\n"
              << report.Text() << std::flush;
    if (!markdown.empty()) {
        std::ofstream out(markdown);
        out << "Measured " << where << (options.quick ? " (--quick)" : "") << ".\n\n"
            << report.Markdown();
    }
    return report.Failed() ? 1 : 0;
}
