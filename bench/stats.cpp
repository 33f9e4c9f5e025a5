/*
 * Sorts a copy of the samples and interpolates between neighbouring ranks, leaving the caller's
 * order alone.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace mx::bench {

double Percentile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Ranks start at 0: for 10, 20, 30, 40 and q 0.5, rank 1.5 gives 25.
    const double rank = q * static_cast<double>(samples.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(rank));
    // With one sample or q = 1, below is already the last index.
    const size_t above = std::min(below + 1, samples.size() - 1);
    const double fraction = rank - static_cast<double>(below);
    return samples[below] + (samples[above] - samples[below]) * fraction;
}

Summary Summarize(const std::vector<double>& samples) {
    return Summary{Percentile(samples, 0.50), Percentile(samples, 0.99), samples.size()};
}

}  // namespace mx::bench
