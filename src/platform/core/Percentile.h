// Quantiles of measured samples (latencies, frame times), by nearest rank.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sk {

// The q-quantile (q in 0..1) of the samples: the value at rank floor(q * n), so 0.5 is the median and
// 0.99 the 99th percentile. `none` when there are no samples.
inline double percentile(std::vector<double> samples, double q, double none = 0) {
    if (samples.empty()) return none;
    const size_t k =
        std::min(samples.size() - 1, static_cast<size_t>(q * static_cast<double>(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
    return samples[k];
}

// The median and the 99th percentile of the samples (0, 0 when there are none).
inline std::pair<double, double> medianAndP99(const std::vector<double>& samples) {
    return {percentile(samples, 0.5), percentile(samples, 0.99)};
}

}  // namespace sk
