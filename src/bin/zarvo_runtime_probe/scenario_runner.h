// One mock scenario run: its identity and run folder, the body the catalogue
// names, the completion of its outcome, and the three run files.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/probe_records.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"

namespace probe {

// The catalogue, in the order list-scenarios and run-all use.
std::span<const std::string_view> scenario_names();
bool is_scenario_name(const std::string& name);

// The name with every character but an ASCII letter or digit turned into "_".
std::string scenario_slug(const std::string& name);

struct RunIdentity {
  unsigned long long started_ms = 0;
  std::string run_id;
  std::string session_id;
};
RunIdentity run_identity(const std::string& scenario, unsigned long long started_ms, uint64_t index);

// The options' scenario must be a catalogue name.
Result<ProbeReport> run_mock_scenario(const ProbeRoots& roots, const RunScenarioOptions& options, uint64_t index);

// run-scenario: each repetition's report printed; fails when the last failed.
Status run_scenario_command(const ProbeRoots& roots, const RunScenarioOptions& options);

}  // namespace probe
