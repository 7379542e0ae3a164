// The scenarios against the real app: each run starts `zarvo --headless`
// with a throwaway home whose model is the probe's scripted model server,
// plays the scenario through the daemon, reads the session's transcript back,
// and sets every assertion from what it saw. A scenario whose feature the app
// lacks is reported skipped with the app's own text.
#pragma once

#include <chrono>

#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/probe_records.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"

namespace probe {

inline constexpr std::chrono::seconds kLiveScenarioDeadline{60};

Result<ProbeReport> run_live_scenario(const ProbeRoots& roots, const RunScenarioOptions& options, uint64_t index,
                                      std::chrono::seconds deadline = kLiveScenarioDeadline);

}  // namespace probe
