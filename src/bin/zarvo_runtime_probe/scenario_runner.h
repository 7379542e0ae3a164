// One mock scenario run: its identity and run folder, the body the catalogue
// names, the completion of its outcome, and the three run files.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/probe_records.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"
#include "bin/zarvo_runtime_probe/scenario_outcome.h"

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

// A run's identity and folder, made when it starts.
struct RunPlace {
  RunIdentity identity;
  fs::path folder;
};
Result<RunPlace> open_run(const ProbeRoots& roots, const std::string& scenario, uint64_t index);

// What kind of run wrote a report.
struct RunMode {
  std::string probe_mode = "mock-contract";
  std::string workspace_kind = "probe-temp";
  bool skipped = false;  // the app lacks what the scenario plays
};
// Completes the outcome (notes, ideal loop, status) and writes the three files.
Result<ProbeReport> close_run(const RunPlace& place, const RunScenarioOptions& options, ScenarioOutcome outcome,
                              const RunMode& mode);

// The options' scenario must be a catalogue name.
Result<ProbeReport> run_mock_scenario(const ProbeRoots& roots, const RunScenarioOptions& options, uint64_t index);

// run-scenario: each repetition's report printed; fails when the last failed.
Status run_scenario_command(const ProbeRoots& roots, const RunScenarioOptions& options);

}  // namespace probe
