#pragma once
// Order statistics of repeated measurements: the median and the 99th percentile that every
// row of the benchmark table shows.
#include <chrono>
#include <cstddef>
#include <vector>

namespace mx::bench {

struct Summary {
    double p50 = 0;
    double p99 = 0;
    size_t count = 0;
    bool valid() const { return count > 0; }
};

/// The value below which the fraction q of the samples lie, interpolated between the two
/// nearest ranks; 0 for no samples.
double Percentile(std::vector<double> samples, double q);
Summary Summarize(const std::vector<double>& samples);

/// A measured time in microseconds, as the table shows it.
inline double Microseconds(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace mx::bench
