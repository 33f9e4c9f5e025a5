/*
 * Keeps figures as lines of key and number, and judges a report's rows against them. Writing and
 * comparing both take a row's figure through keyed, so the stored number and the later one are the
 * same quantity. Compare fills only the reference fields of a row and leaves its own target and
 * verdict alone.
 */
#include "reference.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace mx::bench {

namespace {

double keyed(const Row& r) { return r.keyValue >= 0 ? r.keyValue : r.value.p50; }

std::string shortNumber(double v) {
    char text[32];
    // From 100 up no exponent may appear: %.3g would show 27169 as 2.72e+04.
    std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : "%.3g", v);
    return text;
}

}  // namespace

std::optional<Reference> ReadReference(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Reference r;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("measured ", 0) == 0) {
            r.measured = line.substr(9);
            continue;
        }
        std::istringstream words(line);
        std::string key;
        double value = 0;
        // A key that occurs twice keeps its last value; a line without a number is passed over.
        if (words >> key >> value) r.figures[key] = value;
    }
    if (r.figures.empty()) return std::nullopt;
    return r;
}

bool WriteReference(const std::string& path, const Report& report, const std::string& measured) {
    std::ofstream out(path);
    out << "# Today's figures, which the benchmark compares every run with (bench/reference.h).\n"
        << "# Written by scripts/bench.sh --write-reference bench/reference.txt\n"
        << "measured " << measured << "\n";
    for (const Row& r : report.Rows())
        if (!r.key.empty() && r.value.valid()) out << r.key << " " << keyed(r) << "\n";
    return static_cast<bool>(out);
}

void Compare(Report& report, const Reference& reference) {
    for (Row& r : report.Rows()) {
        if (r.key.empty() || !r.value.valid()) continue;
        const auto found = reference.figures.find(r.key);
        if (found == reference.figures.end()) continue;
        const double today = found->second, now = keyed(r);
        // With 27169 today, a higher-is-better row must reach about 24699; an idle CPU of 20 us/s
        // today may rise to 32. A figure exactly on the limit is met.
        const double limit =
            r.higherIsBetter ? today / 1.10 : today * 1.10 + (r.unit == "us/s" ? 10.0 : 0.0);
        r.referenceTarget = std::string(r.keyIsRatio ? "ratio " : "") +
                            (r.higherIsBetter ? ">= " : "<= ") + shortNumber(limit) +
                            " (no worse than " + shortNumber(today) + ")";
        r.referenceVerdict =
            (r.higherIsBetter ? now >= limit : now <= limit) ? Verdict::Met : Verdict::Missed;
    }
}

}  // namespace mx::bench
