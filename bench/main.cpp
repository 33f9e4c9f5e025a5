// The benchmark runner: mx_bench [--quick] [--only NAME,...] [--markdown FILE]
// NAME is one of delivery, ring, idle, startup, memory, link (all of them by default).  Prints the
// table of medians and 99th percentiles, each beside its baseline; with --markdown also
// writes the table as Markdown.  Exits 1 when a run proved something wrong (a lost message),
// never because a target was missed.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "benchmarks.h"

namespace mx::bench {

void Progress(const std::string& text) { std::fprintf(stderr, "[bench] %s\n", text.c_str()); }

namespace {

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown CPU";
}

std::string machine() {
    utsname u{};
    uname(&u);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::ostringstream out;
    out << date << ", " << std::thread::hardware_concurrency() << " CPUs (nproc "
        << sysconf(_SC_NPROCESSORS_ONLN) << "), " << cpuModel() << ", Linux " << u.release;
    return out.str();
}

int usage() {
    std::fprintf(
        stderr,
        "usage: mx_bench [--quick] [--only delivery,ring,idle,startup,memory,link] [--markdown "
        "FILE]\n");
    return 2;
}

}  // namespace
}  // namespace mx::bench

int main(int argc, char** argv) {
    using namespace mx::bench;
    const std::vector<std::pair<std::string, std::function<void(Report&, const Options&)>>> all = {
        {"delivery", DeliveryBench}, {"ring", RingBench},     {"idle", IdleBench},
        {"startup", StartupBench},   {"memory", MemoryBench}, {"link", LinkBench},
    };
    Options options;
    std::set<std::string> only;
    std::string markdown;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.quick = true;
            options.deliveryRounds = 60;
            options.ringRuns = 2;
            options.ringMessages = 8000;
            options.idleSeconds = 5;
            options.idleNodes = 16;
            options.startupRuns = 8;
            options.memoryNodes = 4;
        } else if (arg == "--only" && i + 1 < argc) {
            std::stringstream names(argv[++i]);
            std::string name;
            while (std::getline(names, name, ',')) only.insert(name);
        } else if (arg == "--markdown" && i + 1 < argc) {
            markdown = argv[++i];
        } else {
            return usage();
        }
    }
    for (const std::string& name : only) {
        bool known = false;
        for (const auto& [n, run] : all) known = known || n == name;
        if (!known) {
            std::fprintf(stderr, "mx_bench: no benchmark called %s\n", name.c_str());
            return usage();
        }
    }

    Report report;
    for (const auto& [name, run] : all) {
        if (!only.empty() && !only.count(name)) continue;
        try {
            run(report, options);
        } catch (const std::exception& e) {
            report.Failure(name + ": " + e.what());
        }
    }
    const std::string where = machine();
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
