// One subagent child from prompt to recorded output: its prompt pointing the
// model at the role overlay of its session, one generation in that session
// with the child's model configuration, the reply read as its output, the
// intake under the store lock, and the "subagent.output" checkpoint. Each
// step writes a "[subagent][…]" line to stderr and the application log; an
// api key is never written, only whether one is present.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"
#include "subagents/output_contract.h"
#include "subagents/output_intake.h"
#include "subagents/policy.h"
#include "subagents/subagent_children.h"

namespace zarvo {

// Counted tool rounds a child's turn may make (a chat turn gets 100).
inline constexpr unsigned kSubagentChildToolRounds = 24;

// The seven lines of a child's prompt, without a final line feed.
std::string subagent_child_prompt(const std::string& goal, const std::string& user_input,
                                  const std::optional<Json>& task_context,
                                  const std::vector<SubagentOutput>& prior_outputs);

// "baseURL=… | modelName=… | protocol=… | apiKeyPresent=… | reasoningEffort=…"
// for an object, "none" otherwise.
std::string subagent_model_summary(const Json& model_config);

// The log lines of a child's steps.
std::string subagent_start_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                const IntentRoute& route, const std::string& user_input, size_t prior_outputs);
std::string subagent_prompt_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                 const std::string& prompt);
std::string subagent_response_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                   const std::string& reply);
std::string subagent_parsed_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec,
                                 const SubagentOutput& output);
std::string subagent_finished_line(const SubagentChildIdentity& identity, const SubagentSpawnSpec& spec);

// To stderr and, through the debug log, to the application log.
void write_subagent_log_line(const AppState& state, const std::string& line);

// The intake as one store change; its events are sent once the lock is
// released.
Result<bool> record_subagent_output(AppState& state, const SubagentIntake& intake);

// Runs one child on this thread: the generation's error comes back
// unchanged, and nothing more is written or sent after it.
Result<SubagentOutput> run_subagent_child(AppState& state, const SubagentChildIdentity& identity,
                                          const SubagentSpawnSpec& spec, const IntentRoute& child_route,
                                          const std::string& user_input,
                                          const std::vector<SubagentOutput>& prior_outputs);

}  // namespace zarvo
