// Spawn options and the per-role specs: tool families, model and effort,
// roles, stages, model configuration and the torvane task context.
#include "subagents/policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

std::vector<uint64_t> stages_of(const std::vector<SubagentSpawnSpec>& specs) {
  std::vector<uint64_t> stages;
  for (const SubagentSpawnSpec& spec : specs) stages.push_back(spec.stage);
  return stages;
}

std::vector<SubagentSpawnSpec> specs_for(const Json& options, const std::string& mode = "chat",
                                         const Json* model_config = nullptr) {
  return read_subagent_spawn_options(IntentRoute{}, mode, "task-1", std::string("session-1"), &options, model_config);
}

TEST(SubagentSpawnOptions, AllowedToolsAreFamiliesKeptOnlyAmongTheModeDefaults) {
  struct Case {
    const char* name;
    std::string mode;
    Json options;
    Names expected;
  };
  const Case cases[] = {
      {"bash twice and read", "chat", Json{{"allowedTools", {"Bash", "bash", "Read"}}}, {"shell", "resource"}},
      {"outside the wander defaults", "wander", Json{{"allowedTools", {"bash"}}}, {}},
      {"empty array", "torvane", Json{{"allowedTools", Json::array()}}, {"resource", "workflow"}},
      {"not an array", "background-maintenance", Json{{"allowedTools", "bash"}}, {"shell", "workflow"}},
      {"no options object", "manuscript-editor", Json("x"), {"workflow"}},
      {"blanks and non-strings", "chat", Json{{"allowedTools", {1, "  ", nullptr, " Read "}}}, {"resource"}},
      {"requested order kept", "chat", Json{{"allowedTools", {"workflow", "bash"}}}, {"workflow", "shell"}},
      {"default mode", "default", Json::object(), {"shell", "resource", "workflow"}},
      {"chatroom mode", "chatroom", Json::object(), {"shell", "resource", "workflow"}},
      {"unknown mode", "no-such-mode", Json::object(), {"shell", "resource", "workflow"}},
      {"knowledge mode", "knowledge", Json::object(), {"shell", "resource", "workflow"}},
      {"image generation", "image-generation", Json::object(), {"shell", "resource", "workflow"}},
      {"diagnostics", "diagnostics", Json::object(), {"shell", "resource", "workflow"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_spawn_options_record(c.mode, &c.options).allowed_tools, c.expected) << c.name;
  }
  EXPECT_EQ(read_spawn_options_record("wander", nullptr).allowed_tools, Names{"resource"});
}

TEST(SubagentSpawnOptions, ModelEffortPatchAndMetadata) {
  Json options = {{"subagentModel", "   "},
                  {"modelOverride", " gpt-x "},
                  {"reasoningEffortOverride", "high"},
                  {"systemPromptPatch", "  be brief "},
                  {"subagentMetadata", nullptr}};
  SubagentSpawnOptions record = read_spawn_options_record("chat", &options);
  EXPECT_EQ(record.model, "gpt-x");
  EXPECT_EQ(record.reasoning_effort, "high");
  EXPECT_EQ(record.system_prompt_patch, "be brief");
  ASSERT_TRUE(record.subagent_metadata.has_value());
  EXPECT_TRUE(record.subagent_metadata->is_null());

  Json first = {{"subagentModel", "a"},
                {"modelOverride", "b"},
                {"reasoningEffort", "low"},
                {"reasoningEffortOverride", "high"},
                {"systemPromptPatch", 5}};
  SubagentSpawnOptions preferred = read_spawn_options_record("chat", &first);
  EXPECT_EQ(preferred.model, "a");
  EXPECT_EQ(preferred.reasoning_effort, "low");
  EXPECT_FALSE(preferred.system_prompt_patch.has_value());
  EXPECT_FALSE(preferred.subagent_metadata.has_value());
}

TEST(SubagentSpawnOptions, RolesAreOneNameListOrTheIntentsRoles) {
  auto specs = specs_for(Json{{"subagentRoles", {" reviewer ", "reviewer", ""}}});
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].role_id, "reviewer");

  // Roles pass through the tool family mapping too.
  specs = specs_for(Json{{"subagentRoles", {"Bash", "bash"}}});
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].role_id, "shell");

  IntentRoute route;
  route.intent = "no-such-intent";
  route.recommended_role = "analyst";
  Json options = {{"allowedTools", {"bash"}}};
  specs = read_subagent_spawn_options(route, "chat", "task-1", std::nullopt, &options, nullptr);
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].role_id, "analyst");
  EXPECT_EQ(specs[0].spawn_options.allowed_tools, Names{"shell"});
  EXPECT_EQ(specs[0].parent_task_id, "task-1");
  EXPECT_FALSE(specs[0].parent_session_id.has_value());
}

TEST(SubagentSpawnOptions, EverySpecCopiesTheSpawnsFields) {
  Json options = {{"subagentRoles", {"planner", "script_agent"}},
                  {"collabSessionId", " collab-session-1 "},
                  {"subagentModel", "m"}};
  auto specs = specs_for(options, "knowledge");
  ASSERT_EQ(specs.size(), 2u);
  for (const SubagentSpawnSpec& spec : specs) {
    EXPECT_EQ(spec.runtime_mode, "knowledge");
    EXPECT_EQ(spec.parent_session_id, "session-1");
    EXPECT_EQ(spec.collab_session_id, "collab-session-1");
    EXPECT_EQ(spec.spawn_options.model, "m");
    EXPECT_EQ(spec.model_config, (Json{{"modelName", "m"}}));
  }
}

TEST(SubagentPolicy, StagesFollowTheTableTheCounterOrThePosition) {
  constexpr uint64_t last = kLastSubagentStage;
  struct Case {
    const char* name;
    std::string mode;
    Names roles;
    std::vector<uint64_t> expected;
  };
  const Case cases[] = {
      {"table and counter",
       "chat",
       {"planner", "research_agent", "script_agent", "analyst", "reviewer"},
       {0, 0, 2, 1, last}},
      {"reviewer first", "chat", {"reviewer", "planner", "script_agent"}, {last, 0, 2}},
      {"torvane positions", "torvane", {"reviewer", "planner", "script_agent"}, {last, 1, 2}},
      {"five unknown roles", "chat", {"a", "b", "c", "d", "e"}, {1, 1, 1, 1, 2}},
      {"review_agent last", "chat", {"review_agent", "media_agent", "publish_agent"}, {last, 4, 6}},
      {"exact comparison", "chat", {"Planner", "REVIEWER", "reviewer "}, {1, 1, last}},
  };
  for (const Case& c : cases) {
    Json options = {{"subagentRoles", c.roles}};
    EXPECT_EQ(stages_of(specs_for(options, c.mode)), c.expected) << c.name;
  }
  // "reviewer " is trimmed by the role list, so compare exactly on the table.
  EXPECT_EQ(subagent_stage_for_role("reviewer ", 0), 1u);
  EXPECT_EQ(subagent_stage_for_role("Planner", 4), 2u);
  EXPECT_EQ(subagent_stage_for_role("planner", 9), 0u);
}

TEST(SubagentPolicy, ModelConfiguration) {
  SubagentSpawnOptions none;
  SubagentSpawnOptions both;
  both.model = "m";
  both.reasoning_effort = "low";
  const Json null_config = nullptr;
  const Json text_config = "config";
  const Json object_config = {{"modelName", "old"}, {"provider", "p"}};
  EXPECT_EQ(subagent_model_config(nullptr, none), Json::object());
  EXPECT_EQ(subagent_model_config(nullptr, both), (Json{{"modelName", "m"}, {"reasoningEffort", "low"}}));
  EXPECT_TRUE(subagent_model_config(&null_config, both).is_null());
  EXPECT_EQ(subagent_model_config(&text_config, both), Json("config"));
  EXPECT_EQ(subagent_model_config(&object_config, both),
            (Json{{"modelName", "m"}, {"provider", "p"}, {"reasoningEffort", "low"}}));
  EXPECT_EQ(subagent_model_config(&object_config, none), object_config);
}

Json torvane_options() {
  return Json{{"runId", " run-1 "},
              {"projectId", ""},
              {"torvaneTaskGraph",
               {{"platform", "douyin"},
                {"nodes",
                 {{{"id", "n-script"}, {"agentId", "script_agent"}, {"skillIds", {"s1", "s2", "s1", " ", 3}}},
                  {{"id", "n-second"}, {"agentId", "script_agent"}},
                  {{"agentId", "media_agent"}}}},
                {"edges",
                 {{{"from", "n-plan"}, {"to", "n-script"}},
                  {{"from", "n-script"}, {"to", "n-media"}},
                  {{"from", "n-plan"}, {"to", "n-script"}},
                  {{"from", "media_agent"}, {"to", "n-publish"}},
                  {{"from", "x"}},
                  {{"from", "editor_agent"}, {"to", "n-publish"}}}}}},
              {"torvaneSkillProfiles",
               {{{"id", "s2"}, {"name", "second"}}, {{"id", "s1"}}, {{"id", "s3"}}, {{"id", "s2"}, {"name", "again"}}}}};
}

TEST(SubagentPolicy, TorvaneTaskContextOfAMatchedNode) {
  Json options = torvane_options();
  auto context = build_torvane_task_context("script_agent", "chat", "task-1", &options);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->size(), 12u);
  EXPECT_EQ((*context)["source"], "torvane-orchestrator");
  EXPECT_EQ((*context)["parentTaskId"], "task-1");
  EXPECT_EQ((*context)["runId"], "run-1");
  EXPECT_TRUE((*context)["projectId"].is_null());
  EXPECT_TRUE((*context)["graphId"].is_null());
  EXPECT_EQ((*context)["platform"], "douyin");
  EXPECT_TRUE((*context)["contentFormat"].is_null());
  // The first node with the agent wins; a profile listed twice is copied twice,
  // a skill id listed twice copies nothing more.
  EXPECT_EQ((*context)["node"]["id"], "n-script");
  EXPECT_EQ((*context)["skillProfiles"],
            (Json{{{"id", "s2"}, {"name", "second"}}, {{"id", "s1"}}, {{"id", "s2"}, {"name", "again"}}}));
  EXPECT_EQ((*context)["upstreamNodeIds"], (Json{"n-plan", "n-plan"}));
  EXPECT_EQ((*context)["downstreamNodeIds"], (Json{"n-media"}));
  EXPECT_EQ((*context)["graph"], options["torvaneTaskGraph"]);
}

TEST(SubagentPolicy, TorvaneTaskContextWithoutANodeId) {
  Json options = torvane_options();
  // Found by its agent id, its edges are looked up by the role name.
  auto context = build_torvane_task_context("media_agent", "chat", "task-1", &options);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ((*context)["node"], (Json{{"agentId", "media_agent"}}));
  EXPECT_EQ((*context)["downstreamNodeIds"], (Json{"n-publish"}));
  EXPECT_EQ((*context)["skillProfiles"], Json::array());
}

TEST(SubagentPolicy, TorvaneTaskContextWithoutAMatch) {
  Json options = torvane_options();
  EXPECT_FALSE(build_torvane_task_context("editor_agent", "chat", "task-1", &options).has_value());
  auto context = build_torvane_task_context("editor_agent", "torvane", "task-1", &options);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ((*context)["node"], (Json{{"id", "editor_agent"}, {"agentId", "editor_agent"}}));
  EXPECT_EQ((*context)["skillProfiles"], Json::array());
  EXPECT_EQ((*context)["downstreamNodeIds"], (Json{"n-publish"}));
  EXPECT_EQ((*context)["upstreamNodeIds"], Json::array());

  const Json no_graph = {{"runId", "r"}};
  const Json not_object = Json::array();
  EXPECT_FALSE(build_torvane_task_context("script_agent", "torvane", "t", &no_graph).has_value());
  EXPECT_FALSE(build_torvane_task_context("script_agent", "torvane", "t", &not_object).has_value());
  EXPECT_FALSE(build_torvane_task_context("script_agent", "torvane", "t", nullptr).has_value());
  // A graph without nodes matches nothing, and still gives a torvane context.
  const Json bare = {{"torvaneTaskGraph", Json::object()}};
  auto bare_context = build_torvane_task_context("script_agent", "torvane", "t", &bare);
  ASSERT_TRUE(bare_context.has_value());
  EXPECT_EQ((*bare_context)["graph"], Json::object());
}

TEST(SubagentPolicy, SpecsCarryTheTaskContext) {
  Json options = torvane_options();
  options["subagentRoles"] = {"script_agent", "editor_agent"};
  auto specs = specs_for(options);
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_TRUE(specs[0].task_context.has_value());
  EXPECT_FALSE(specs[1].task_context.has_value());
}

}  // namespace
}  // namespace zarvo
