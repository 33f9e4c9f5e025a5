/*
 * Renders a report as text or Markdown and holds the rules that turn figures into verdicts. Both
 * forms walk the same rows through number, ratio and verdictText, so they show the same figures,
 * with the notes after the rows in the order they were added. AtMost, AtLeast and Within do not
 * touch a report: they return a verdict, which becomes words only when a row that carries it is
 * rendered.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

namespace mx::bench {
namespace {

// Figures keep three significant digits, which is all repeated runs on a shared machine
// support; large ones are shown whole.
std::string number(double v) {
    char buffer[32];
    // The size without its sign picks the decimals: 27169.4 becomes "27169", 12.5 becomes "12.50"
    // and 0.25 becomes "0.250".
    const double magnitude = std::fabs(v);
    if (magnitude >= 1000)
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else if (magnitude >= 100)
        std::snprintf(buffer, sizeof buffer, "%.1f", v);
    else if (magnitude >= 10)
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string ratio(const Summary& value, const Summary& base) {
    // A base of 0 shows "-" instead of dividing: 30 and 45 against 20 and 0 give "1.500 / -".
    auto one = [](double a, double b) { return b > 0 ? number(a / b) : std::string("-"); };
    return one(value.p50, base.p50) + " / " + one(value.p99, base.p99);
}

std::string verdictText(const std::string& target, Verdict verdict) {
    // Without a target nothing is shown, whatever the verdict; a target with Verdict::None is
    // shown without a judgement.
    if (target.empty()) return "";
    switch (verdict) {
        case Verdict::Met:
            return target + ": met";
        case Verdict::Missed:
            return target + ": MISSED";
        case Verdict::NotMeasured:
            return target + ": not measured";
        case Verdict::None:
            break;
    }
    return target;
}

std::string verdictText(const Row& r) {
    const std::string first = verdictText(r.target, r.verdict);
    const std::string second = verdictText(r.referenceTarget, r.referenceVerdict);
    // At least one part is empty here, so joining them needs no separator.
    if (first.empty() || second.empty()) return first + second;
    return first + "; " + second;
}

std::string pad(const std::string& text, size_t width, bool right = false) {
    // Longer text is never cut; it pushes the rest of its line to the right.
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

void Report::Failure(std::string text) {
    failed_ = true;
    notes_.push_back("FAILED: " + std::move(text));
}

std::string Report::Text() const {
    // The smallest widths are the lengths of the headings "figure" and "baseline".
    size_t figureWidth = 6, baselineWidth = 8;
    for (const Row& r : rows_) {
        figureWidth = std::max(figureWidth, r.figure.size());
        baselineWidth = std::max(baselineWidth, r.baseline.size());
    }
    std::string out = pad("figure", figureWidth) + "  " + pad("unit", 6) + pad("p50", 10, true) +
                      pad("p99", 10, true) + "  " + pad("baseline", baselineWidth) +
                      pad("p50", 10, true) + pad("p99", 10, true) + "  " +
                      pad("ratio p50 / p99", 17) + "  target\n";
    // At this point out holds only the heading line, so its size less the newline is the length of
    // the rule.
    out += std::string(out.size() - 1, '-') + "\n";
    for (const Row& r : rows_) {
        // A row that repeats the figure above leaves its unit and values blank, so that several
        // baselines stand under one figure.
        const bool again = r.figure.empty();
        out += pad(r.figure, figureWidth) + "  " + pad(again ? "" : r.unit, 6) +
               pad(again ? "" : number(r.value.p50), 10, true) +
               pad(again ? "" : number(r.value.p99), 10, true) + "  " +
               pad(r.baseline, baselineWidth);
        // Without a usable baseline, 20 and 17 blanks fill the two number columns and the ratio
        // column, which keeps the targets aligned.
        if (!r.baseline.empty() && r.base.valid())
            out += pad(number(r.base.p50), 10, true) + pad(number(r.base.p99), 10, true) + "  " +
                   pad(ratio(r.value, r.base), 17);
        else
            out += std::string(20, ' ') + "  " + std::string(17, ' ');
        // Blanks left at the end by an empty verdict are trimmed before the newline is added, so
        // the trimming cannot reach into the line before.
        out += "  " + verdictText(r);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
    }
    for (const std::string& n : notes_) out += "  * " + n + "\n";
    return out;
}

std::string Report::Markdown() const {
    std::string out =
        "| figure | unit | p50 | p99 | baseline | p50 | p99 | ratio p50 / p99 | target |\n"
        "|---|---|--:|--:|---|--:|--:|--:|---|\n";
    for (const Row& r : rows_) {
        const bool again = r.figure.empty();
        const bool base = !r.baseline.empty() && r.base.valid();
        out += "| " + r.figure + " | " + (again ? "" : r.unit) + " | " +
               (again ? "" : number(r.value.p50)) + " | " + (again ? "" : number(r.value.p99)) +
               " | " + r.baseline + " | " + (base ? number(r.base.p50) : "") + " | " +
               (base ? number(r.base.p99) : "") + " | " + (base ? ratio(r.value, r.base) : "") +
               " | " + verdictText(r) + " |\n";
    }
    // The table ends in a newline, so the first note's own newline makes the blank line that sets
    // the list apart from it.
    for (const std::string& n : notes_) out += "\n- " + n;
    if (!notes_.empty()) out += "\n";
    return out;
}

Verdict AtMost(const Summary& value, const Summary& limit) {
    // The value is checked first: without it there is no verdict, while a missing limit counts as
    // not measured. Both percentiles must hold: 10 and 30 against 12 and 25 is missed by its p99.
    if (!value.valid()) return Verdict::None;
    if (!limit.valid()) return Verdict::NotMeasured;
    return value.p50 <= limit.p50 && value.p99 <= limit.p99 ? Verdict::Met : Verdict::Missed;
}

Verdict AtMost(const Summary& value, double limit) {
    if (!value.valid()) return Verdict::None;
    return value.p50 <= limit && value.p99 <= limit ? Verdict::Met : Verdict::Missed;
}

Verdict Within(const Summary& value, const Summary& base, double p50Factor, double p99Factor) {
    // Unlike in AtMost, a missing value also counts as not measured. With a base of 100 and 200
    // and factors 1.5 and 2, values up to 150 and 400 are met.
    if (!value.valid() || !base.valid()) return Verdict::NotMeasured;
    return value.p50 <= base.p50 * p50Factor && value.p99 <= base.p99 * p99Factor ? Verdict::Met
                                                                                  : Verdict::Missed;
}

Verdict AtLeast(const Summary& value, double limit) {
    if (!value.valid()) return Verdict::None;
    // Only the median is judged; p99 has no say here.
    return value.p50 >= limit ? Verdict::Met : Verdict::Missed;
}

}  // namespace mx::bench
