// The bodies of the mock scenarios. Each plays one contract of the agent
// runtime against mocks and looks for the modules that implement it in the
// program's source tree; none reaches a running program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_child_process.h"
#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"
#include "bin/zarvo_runtime_probe/scenario_outcome.h"
#include "bin/zarvo_runtime_probe/stream_fixture.h"

namespace probe {

namespace fs = std::filesystem;

ScenarioOutcome run_smoke_scenario(const ProbeRoots& roots, const RunScenarioOptions& options,
                                   const std::string& session_id);
ScenarioOutcome run_agent_basic_turn_scenario(const fs::path& desktop_root, const std::string& session_id);
Result<ScenarioOutcome> run_mcp_scenario(const std::string& scenario, const fs::path& desktop_root,
                                         const RunScenarioOptions& options);
ScenarioOutcome run_team_scenario(const fs::path& desktop_root, const std::string& session_id,
                                  const RunScenarioOptions& options);
ScenarioOutcome run_skills_scenario(const fs::path& desktop_root, const RunScenarioOptions& options);
Result<ScenarioOutcome> run_cli_runtime_scenario(const fs::path& desktop_root, const RunScenarioOptions& options);
ScenarioOutcome run_wander_scenario(const fs::path& desktop_root, const std::string& session_id);
ScenarioOutcome run_tool_contract_scenario(const fs::path& desktop_root, const RunScenarioOptions& options);
Result<ScenarioOutcome> run_wander_to_creation_scenario(const fs::path& desktop_root, const fs::path& run_folder,
                                                        const std::string& session_id);
Result<ScenarioOutcome> run_stream_retry_scenario(const fs::path& desktop_root);
Result<ScenarioOutcome> run_interactive_recovery_scenario(const fs::path& desktop_root);

// The MCP fixture's parts, apart so their failures can be tried.
std::string normalize_mcp_name(const std::string& name);
std::string shell_single_quote(const std::string& text);
std::string mcp_fixture_text(const std::string& scenario);
// Runs the fixture program and reads its output as JSON.
struct McpFixtureReply {
  Json value;
  std::string output;
};
Result<McpFixtureReply> run_mcp_fixture(const std::string& program, const std::vector<std::string>& arguments,
                                        const ChildLimits& limits = {});

// The events of one attempt of the stream-retry scenario, and an attempt's
// summary for the recovery scenario.
std::vector<ProbeEvent> stream_attempt_events(const StreamAttempt& attempt);
Json stream_attempt_summary(const StreamAttempt& attempt);

}  // namespace probe
