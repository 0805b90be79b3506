// The nearest-rank percentile of a sample: the smallest of its values that at least the
// given percentage of the sample does not exceed. Always one of the sample's own values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// `percent` from 0 to 100; 0 for an empty sample. The rank, ceil(percent * n / 100), is
// worked out in integers: in floating point 99% of 300 may round up to 298.
inline double Percentile(std::vector<double> values, unsigned percent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t rank = (std::size_t{percent} * values.size() + 99) / 100;
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace bench
