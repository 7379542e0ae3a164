// What the benchmarks share to measure a window call against its reference:
// shell services for a program without a desktop, and the median of the
// latencies one run noted.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell_services.h"

namespace zarvo {

// Notifications go nowhere; nothing opens outside the program.
class BenchNoDesktop : public ShellServices {
 public:
  Status show_notification(const std::string&, const std::optional<std::string>&,
                           const std::optional<std::string>&) override {
    return ok_status();
  }
  Status open_with_system(const std::string&) override { return Error{"no desktop"}; }
};

// The middle value (the upper one of two); 0 for none.
inline double bench_median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The value `per_cent` of the way up the sorted values (the median at 50);
// 0 for none.
inline double bench_percentile(std::vector<double> values, size_t per_cent) {
  if (values.empty()) return 0;
  const size_t at = std::min(values.size() - 1, values.size() * per_cent / 100);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// Both medians of a run that alternated ours with the bare reference,
// "<ours>_p50_us" and "bare_p50_us", and their ratio.
inline void report_against_bare(benchmark::State& bench, const std::string& ours, const std::vector<double>& ours_us,
                                const std::vector<double>& bare_us) {
  const double mine = bench_median(ours_us), bare = bench_median(bare_us);
  bench.counters[ours + "_p50_us"] = mine;
  bench.counters["bare_p50_us"] = bare;
  bench.counters["ratio"] = bare > 0 ? mine / bare : 0;
}

}  // namespace zarvo
