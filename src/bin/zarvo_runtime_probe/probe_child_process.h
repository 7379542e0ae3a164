// Small child processes of the probe's scenarios (the probe's own runner;
// the app's is `helpers/child_process.h`, which the probe may not include):
// started directly with their arguments, the null device as input, both
// outputs captured up to a bound, a time limit after which the child's whole
// process group is killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_result.h"
#include "bin/zarvo_runtime_probe/probe_text.h"

namespace probe {

struct ChildLimits {
  std::chrono::milliseconds time_limit{30000};
  size_t output_cap = size_t{1} << 20;  // per stream; the rest is read and dropped
  std::string working_dir;              // the probe's own when empty
};

struct ChildOutput {
  std::string out;
  std::string err;
  int exit_code = -1;  // 128 + the signal for a child ended by one
};

// The error is the system's text ("No such file or directory") or the
// time-out's ("timed out after 30s").
Result<ChildOutput> run_child(const std::string& program, const std::vector<std::string>& arguments,
                              const ChildLimits& limits = {});

struct ProbeCommandOutput {
  std::string stdout_text;  // decoded lossily as UTF-8, trimmed
  int exit_code = -1;
  std::string stderr_text;
};

// "failed to run <program>: <error>" when it cannot run.
Result<ProbeCommandOutput> run_probe_command(const std::string& program, const std::vector<std::string>& arguments,
                                             const ChildLimits& limits = {});

}  // namespace probe
