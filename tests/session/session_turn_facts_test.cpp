// Session turn facts read from a session's metadata, and the turn's tools:
// the tool plan recorded in the session and the definitions built from it.
#include <gtest/gtest.h>

#include "agent/turn_tools.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "mcp/mcp_servers.h"
#include "records/chat_records.h"
#include "records/session_runtime_records.h"
#include "session/required_task_actions.h"
#include "session/session_turn_facts.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class TurnFacts : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }

  void put(const std::string& id, std::optional<Json> metadata) {
    ChatSessionRecord s;
    s.id = id;
    s.metadata = std::move(metadata);
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_list<ChatSessionRecord>(store).push_back(s);
      return false;
    }));
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(TurnFacts, AuthoringProjectPath) {
  struct Case {
    Json metadata;
    std::optional<std::string> expected;
  };
  const Json both{{"currentAuthoringProjectPath", " /p "}, {"currentAuthoringContentPath", "/p/c.md"}};
  auto with = [&](Json extra) {
    Json m = both;
    m.update(extra);
    return m;
  };
  const Case cases[] = {
      {with({{"intent", "manuscript_creation"}}), "/p"},
      {with({{"taskHints", {{"intent", " manuscript_creation "}}}}), "/p"},
      {with({{"intent", "Manuscript_Creation"}}), std::nullopt},
      {with({{"intent", "manuscript_creation"}, {"currentAuthoringContentPath", "  "}}), std::nullopt},
      {with({{"intent", "chat"}, {"taskHints", {{"intent", "manuscript_creation"}}}}), std::nullopt},
      {with({{"taskHints", "manuscript_creation"}}), std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "s" + std::to_string(n++);
    put(id, c.metadata);
    auto r = session_authoring_project_path(*state, id);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), c.expected) << c.metadata.dump();
  }
  EXPECT_EQ(session_authoring_project_path(*state, "unknown").value(), std::nullopt);
}

TEST_F(TurnFacts, TaskRequirements) {
  struct Case {
    Json metadata;
    bool source, profile, save, voice;
    std::optional<std::string> artifact;
  };
  const Case cases[] = {
      {Json{{"taskHints", {{"requireSave", "true"}, {"requireSourceRead", true}, {"saveArtifact", " a.md "}}}}, true,
       false, false, false, "a.md"},
      {Json{{"contextType", "generation-agent"}, {"generationTarget", "video"}}, false, false, false, false,
       std::nullopt},
      {Json{{"contextType", "generation-agent"}, {"generationTarget", "audio"}}, false, false, false, true,
       std::nullopt},
      {Json{{"contextType", "generation-agent"}, {"generationTarget", "audio"}, {"taskHints", 5}}, false, false, false,
       true, std::nullopt},
      {Json{{"contextType", "generation-agent"},
            {"generationTarget", "video"},
            {"taskHints", {{"requireVoiceSpeech", true}, {"requireProfileRead", true}, {"saveArtifact", " "}}}},
       false, true, false, true, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "t" + std::to_string(n++);
    put(id, c.metadata);
    auto r = session_task_requirements(*state, id);
    ASSERT_TRUE(r.ok());
    const auto& q = r.value();
    EXPECT_EQ(q.require_source_read, c.source) << c.metadata.dump();
    EXPECT_EQ(q.require_profile_read, c.profile) << c.metadata.dump();
    EXPECT_EQ(q.require_save, c.save) << c.metadata.dump();
    EXPECT_EQ(q.require_voice_speech, c.voice) << c.metadata.dump();
    EXPECT_EQ(q.save_artifact, c.artifact) << c.metadata.dump();
    EXPECT_EQ(session_requires_task_actions(*state, id).value(), c.source || c.profile || c.save || c.voice);
  }
}

TEST_F(TurnFacts, GenerationAgentContextComparesAsWritten) {
  EXPECT_FALSE(is_generation_agent_context(nullptr));
  const Json yes{{"contextType", "generation-agent"}, {"generationTarget", "audio"}};
  EXPECT_TRUE(is_generation_agent_context(&yes));
  const Json spaced{{"contextType", "generation-agent "}, {"generationTarget", "audio"}};
  EXPECT_FALSE(is_generation_agent_context(&spaced));
}

TEST_F(TurnFacts, MetadataCopies) {
  put("null-meta", Json(nullptr));
  put("no-meta", std::nullopt);
  auto null_meta = get_chat_session_metadata(*state, "null-meta");
  ASSERT_TRUE(null_meta.ok());
  ASSERT_TRUE(null_meta.value().has_value());
  EXPECT_TRUE(null_meta.value()->is_null());
  EXPECT_FALSE(get_chat_session_metadata(*state, "no-meta").value().has_value());
  EXPECT_FALSE(session_task_requirements(*state, "no-meta").value().require_voice_speech);
  EXPECT_FALSE(session_resources_prompt(*state, "no-meta").value().has_value());
}

TEST_F(TurnFacts, TurnToolsRecordThePlanAndOfferItsDefinitions) {
  put("s1", Json::object());
  const Json tools = collect_turn_tools(*state, "team", std::string("s1"));
  auto plans = with_store(*state, [](const AppStore& store) {
    std::vector<SessionCheckpointRecord> out;
    for (const auto& checkpoint : store_list<SessionCheckpointRecord>(store))
      if (checkpoint.checkpoint_type == "tool_plan") out.push_back(checkpoint);
    return out;
  });
  ASSERT_TRUE(plans.ok());
  ASSERT_EQ(plans.value().size(), 1u);
  const SessionCheckpointRecord& plan = plans.value().front();
  EXPECT_EQ(plan.session_id, "s1");
  EXPECT_EQ(plan.summary, "tool plan generated");
  const Json& inventory = plan.payload;
  EXPECT_EQ(inventory["sessionId"], "s1");
  EXPECT_EQ(inventory["runtimeMode"], "team");

  // The definitions follow the plan's visible tools, in its order.
  ASSERT_TRUE(tools.is_array());
  std::vector<std::string> visible = inventory["visibleTools"].get<std::vector<std::string>>();
  size_t at = 0;
  bool operate = false;
  for (const Json& tool : tools) {
    const std::string name = tool["function"]["name"].get<std::string>();
    operate = operate || name == "Operate";
    while (at < visible.size() && visible[at] != name) ++at;
    ASSERT_LT(at, visible.size()) << name;
  }
  EXPECT_TRUE(operate);

  // Without a session nothing is recorded.
  auto plan_without = resolve_turn_tool_plan(*state, "team", std::nullopt, std::nullopt);
  ASSERT_TRUE(plan_without.ok());
  auto count =
      with_store(*state, [](const AppStore& store) { return store_list<SessionCheckpointRecord>(store).size(); });
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), 1u);
  // Recording the plan scheduled a save; it must not outlive the state.
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
}

TEST_F(TurnFacts, McpServersAreACopyOfTheStoresList) {
  McpServerRecord server;
  server.id = "m1";
  server.name = "files";
  server.enabled = true;
  server.transport = "stdio";
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store_list<McpServerRecord>(store).push_back(server);
    return false;
  }));
  auto servers = load_mcp_server_records(*state);
  ASSERT_TRUE(servers.ok());
  EXPECT_EQ(servers.value(), std::vector<McpServerRecord>{server});
  auto tools = list_mcp_tools(*state, servers.value());
  ASSERT_FALSE(tools.ok());
  EXPECT_EQ(tools.error(), "files: MCP server `files` has not been approved to connect; approve it in the MCP view");
}

}  // namespace
}  // namespace zarvo
