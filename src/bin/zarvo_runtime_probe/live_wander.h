// The live forms of the two wander scenarios: notes captured through the
// app, a random draw and a brainstorm against the scripted model; for the
// creation, the idea handed on to a fresh authoring session that writes a
// folder project.
#pragma once

#include <vector>

#include "bin/zarvo_runtime_probe/live_run.h"
#include "bin/zarvo_runtime_probe/probe_options.h"

namespace probe {

// The scripted model's replies each form expects, in order.
std::vector<ScriptedReply> wander_loop_script();
std::vector<ScriptedReply> wander_to_creation_script();

Result<LiveOutcome> live_wander_loop(LiveRun& run, const RunScenarioOptions& options);
Result<LiveOutcome> live_wander_to_creation(LiveRun& run, const RunScenarioOptions& options);

}  // namespace probe
