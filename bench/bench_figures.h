// What the benchmarks share to measure a window call against its reference:
// shell services for a program without a desktop, and the median of the
// latencies one run noted.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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
