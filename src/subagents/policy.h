// Which children a spawn starts and how each is set up: the spawn options of
// a request (allowed tool families, model, reasoning effort, prompt patch,
// free metadata, roles) and, per role, its stage, model configuration and,
// for torvane work, the task context naming its node of the task graph.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

// Reviewers run in this stage, after every other.
inline constexpr uint64_t kLastSubagentStage = std::numeric_limits<uint64_t>::max();

struct SubagentSpawnOptions {
  std::vector<std::string> allowed_tools;
  std::optional<std::string> model;
  std::optional<std::string> reasoning_effort;
  std::optional<std::string> system_prompt_patch;
  // Any JSON value, null included, when the options carried the key.
  std::optional<Json> subagent_metadata;

  bool operator==(const SubagentSpawnOptions&) const = default;
};

struct SubagentSpawnSpec {
  std::string role_id;
  std::string runtime_mode;
  std::string parent_task_id;
  SubagentSpawnOptions spawn_options;
  std::optional<std::string> parent_session_id;
  std::optional<std::string> collab_session_id;
  Json model_config = Json::object();
  std::optional<Json> task_context;
  uint64_t stage = 0;
  // The spawn was asked for in work a local program started: the child's
  // turn is that program's too.
  bool from_local_program = false;
};

// The distinct names of a JSON array of strings, each trimmed and mapped to
// its tool family (so "Bash" and "bash" are one "shell"); blanks and
// non-strings are skipped; anything but an array gives none.
std::vector<std::string> read_name_list(const Json* value);

// The tool families a child may use by default in the runtime mode.
std::vector<std::string> default_tool_families(const std::string& runtime_mode);

// The options record of a spawn options object (absent or no object: the
// mode's defaults and nothing else).
SubagentSpawnOptions read_spawn_options_record(const std::string& runtime_mode, const Json* options);

// One entry per role of the spawn, in role order: the options' "subagentRoles",
// else the roles the route's intent recommends. Never fails.
std::vector<SubagentSpawnSpec> read_subagent_spawn_options(const IntentRoute& route, const std::string& runtime_mode,
                                                           const std::string& parent_task_id,
                                                           const std::optional<std::string>& parent_session_id,
                                                           const Json* options, const Json* model_config);

// The stage of a role from the fixed table; a role outside it runs in stage
// `counter / 4 + 1`.
uint64_t subagent_stage_for_role(const std::string& role, uint64_t counter);

// Counters shared by the role entries of one spawn: the stage counter and the
// role's position.
struct SubagentSpecCounters {
  uint64_t stage_counter = 0;
  uint64_t position = 0;
};

// Appends the entry of the next role and advances the counters.
void build_subagent_spawn_spec(std::vector<SubagentSpawnSpec>& specs, const std::string& role,
                               const std::string& runtime_mode, const std::string& parent_task_id,
                               const SubagentSpawnOptions& spawn_options, const Json* model_config, const Json* options,
                               const std::optional<std::string>& parent_session_id, SubagentSpecCounters& counters);

// The child's model configuration: a copy of the given one (an empty object
// when absent) with the options' model and reasoning effort set on it when it
// is an object; a value that is no object is kept as it is.
Json subagent_model_config(const Json* model_config, const SubagentSpawnOptions& spawn_options);

// The index of the first profile from `from` on whose "id" is one of the
// skill ids.
std::optional<size_t> next_matching_skill_profile(const Json& profiles, const std::vector<std::string>& skill_ids,
                                                  size_t from);

// The context telling a child which node of the torvane task graph it runs,
// its skill profiles and its neighbours; none without a "torvaneTaskGraph",
// or outside torvane mode when no node has the role as its agent.
std::optional<Json> build_torvane_task_context(const std::string& role, const std::string& runtime_mode,
                                               const std::string& parent_task_id, const Json* options);

}  // namespace zarvo
