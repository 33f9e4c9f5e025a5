#pragma once
// The table the benchmark runner prints: one row per figure and baseline, the figure's median
// and 99th percentile beside the baseline's, their ratio, and the target when there is one.
#include <string>
#include <vector>

#include "stats.h"

namespace mx::bench {

enum class Verdict { None, Met, Missed, NotMeasured };

struct Row {
    std::string figure = "";  // what was measured; empty: the figure of the row above again
    std::string unit = "";    // "us", "ms", "msg/s", "us/s", "MB"
    Summary value = {};
    std::string baseline = "";  // what it is compared with; empty: no baseline
    Summary base = {};
    std::string target = "";  // "<= ngircd", ">= 10000"; empty: none
    Verdict verdict = Verdict::None;
    /// A name for the figure in the file of today's figures (reference.h); empty: none.
    std::string key = "";
    bool higherIsBetter = false;
    double keyValue = -1;     // the figure compared with today's; negative: value.p50
    bool keyIsRatio = false;  // keyValue is the p50 ratio to the baseline, not the figure
    // Filled in by Report::Compare: the comparison with today's figure.
    std::string referenceTarget = "";
    Verdict referenceVerdict = Verdict::None;
};

class Report {
public:
    void Add(Row row) { rows_.push_back(std::move(row)); }
    /// A line printed under the table: a baseline that could not run, a check that failed.
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    /// Something the run proved wrong (lost messages); the runner's exit code says so.
    void Failure(std::string text);
    bool Failed() const { return failed_; }
    std::vector<Row>& Rows() { return rows_; }
    const std::vector<Row>& Rows() const { return rows_; }

    /// The table as text, also in a form README.md can hold (a Markdown table).
    std::string Text() const;
    std::string Markdown() const;

private:
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
    bool failed_ = false;
};

/// p50 and p99 at or below the limit's (lower is better).
Verdict AtMost(const Summary& value, const Summary& limit);
Verdict AtMost(const Summary& value, double limit);
/// The median at or above the limit (higher is better).
Verdict AtLeast(const Summary& value, double limit);
/// p50 at most p50Factor times the baseline's p50 and p99 at most p99Factor times its p99.
Verdict Within(const Summary& value, const Summary& base, double p50Factor, double p99Factor);
/// A single figure (a total, an average) as a row's value.
inline Summary One(double v) { return Summary{v, v, 1}; }

}  // namespace mx::bench
