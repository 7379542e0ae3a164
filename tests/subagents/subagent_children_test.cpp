// A child's records in one store step: the session and its role overlay, the
// runtime task under its parent with its trace, and the member with its
// collaboration task; no api key reaches any of them.
#include "subagents/subagent_children.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "collab/collab_fixture.h"
#include "collab/collab_sessions.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "agent_runs/task_runtime.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

struct SubagentChildren : ::testing::Test {
  test::CollabFixture fx;

  SubagentSpawnSpec spec(const std::string& role = "script_agent") {
    SubagentSpawnSpec s;
    s.role_id = role;
    s.runtime_mode = "chat";
    s.parent_task_id = "task-parent";
    s.spawn_options.allowed_tools = {"shell", "resource"};
    return s;
  }
  IntentRoute route() {
    IntentRoute r;
    r.intent = "script";
    r.goal = "写脚本";
    r.reasoning = "分工";
    return r;
  }
  void add_session(const std::string& id, Json metadata) {
    ChatSessionRecord session;
    session.id = id;
    session.metadata = std::move(metadata);
    fx.store.chat_sessions.push_back(session);
  }
  const ChatSessionRecord& session_of(const SubagentChildIdentity& identity) {
    for (const auto& s : fx.store.chat_sessions)
      if (s.id == identity.child_session_id) return s;
    throw std::runtime_error("no child session");
  }
  const RuntimeTask& task_of(const std::string& id) {
    for (const auto& t : fx.store.runtime_tasks)
      if (t.id == id) return t;
    throw std::runtime_error("no task " + id);
  }
  SubagentChildIdentity build(const SubagentSpawnSpec& s, std::optional<std::string> runtime = "runtime-parent") {
    return build_subagent_child(fx.store, "task-parent", runtime, s, route());
  }
};

TEST_F(SubagentChildren, MergeOfOptionalObjects) {
  const Json a = {{"a", 1}, {"b", {{"x", 1}}}};
  const Json b = {{"b", {{"y", 2}}}};
  const Json empty = Json::object();
  const Json text = "x";
  EXPECT_FALSE(merge_optional_json_objects(nullptr, nullptr).has_value());
  EXPECT_FALSE(merge_optional_json_objects(&empty, &empty).has_value());
  EXPECT_FALSE(merge_optional_json_objects(&text, nullptr).has_value());
  EXPECT_EQ(merge_optional_json_objects(&a, &b), (Json{{"a", 1}, {"b", {{"y", 2}}}}));
  EXPECT_EQ(merge_optional_json_objects(&text, &b), b);
}

TEST_F(SubagentChildren, SessionTaskTraceAndParentLink) {
  RuntimeTask parent =
      build_task_graph("orchestration", "running", "chat", std::nullopt, std::nullopt, route(), Json::object());
  parent.id = "task-parent";
  const int64_t parent_updated = parent.updated_at;
  fx.store.runtime_tasks.push_back(parent);

  SubagentChildIdentity child = build(spec());
  EXPECT_TRUE(child.child_task_id.starts_with("task-"));
  EXPECT_TRUE(child.child_session_id.starts_with("session-"));
  EXPECT_TRUE(child.child_runtime_id.starts_with("runtime-"));
  EXPECT_EQ(child.role_id, "script_agent");
  EXPECT_FALSE(child.member_id.has_value());
  EXPECT_FALSE(child.collab_task_id.has_value());

  const ChatSessionRecord& session = session_of(child);
  EXPECT_EQ(session.title, "script_agent · task-parent");
  EXPECT_EQ(session.created_at, session.updated_at);
  const Json& meta = *session.metadata;
  EXPECT_EQ(meta["contextType"], "chat");
  EXPECT_EQ(meta["runtimeId"], child.child_runtime_id);
  EXPECT_EQ(meta["parentRuntimeId"], "runtime-parent");
  EXPECT_TRUE(meta["parentSessionId"].is_null());
  EXPECT_TRUE(meta["rootSessionId"].is_null());
  EXPECT_EQ(meta["sourceTaskId"], "task-parent");
  EXPECT_EQ(meta["isSubagentSession"], true);
  EXPECT_EQ(meta["subagentRoleDirective"], builtin_role_definition("script_agent").system_prompt);
  EXPECT_EQ(meta["allowedTools"], (Json{"shell", "resource"}));
  EXPECT_FALSE(meta.contains("subagentSystemPromptPatch"));
  EXPECT_FALSE(meta.contains("collabMemberId"));

  const RuntimeTask& task = task_of(child.child_task_id);
  EXPECT_EQ(task.task_type, "subagent");
  EXPECT_EQ(task.status, "pending");
  EXPECT_EQ(task.owner_session_id, child.child_session_id);
  EXPECT_EQ(task.runtime_id, child.child_runtime_id);
  EXPECT_EQ(task.parent_runtime_id, "runtime-parent");
  EXPECT_EQ(task.parent_task_id, "task-parent");
  EXPECT_EQ(task.root_task_id, "task-parent");
  EXPECT_EQ(task.aggregation_status, "spawned");
  EXPECT_EQ(task.current_node, "spawn_agents");
  // The child's route asks for no team, so its graph has no spawn node.
  for (const RuntimeNode& node : task.graph) EXPECT_NE(node.id, "spawn_agents");
  EXPECT_EQ(task.metadata["useRealSubagents"], true);
  EXPECT_EQ(task.metadata["subagentRoleSpec"]["roleId"], "script_agent");
  EXPECT_EQ(task.metadata["subagentRoleSpec"].size(), 5u);
  EXPECT_TRUE(task.metadata["systemPromptPatch"].is_null());
  EXPECT_TRUE(task.metadata["taskContext"].is_null());

  const RuntimeTrace& trace = fx.store.runtime_task_traces.back();
  EXPECT_EQ(trace.task_id, child.child_task_id);
  EXPECT_EQ(trace.event_type, "created");
  EXPECT_EQ(trace.node_id, "spawn_agents");
  EXPECT_EQ(trace.source_task_id, "task-parent");
  EXPECT_EQ(trace.payload, (Json{{"roleId", "script_agent"}, {"runtimeMode", "chat"}}));

  const RuntimeTask& linked = task_of("task-parent");
  EXPECT_EQ(linked.child_task_ids, std::vector<std::string>{child.child_task_id});
  EXPECT_EQ(linked.aggregation_status, "running");
  EXPECT_EQ(linked.updated_at, parent_updated);
}

TEST_F(SubagentChildren, ContextTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"torvane", "torvane"}, {"knowledge", "knowledge"}, {"advisor-discussion", "advisor-discussion"},
      {"team", "chat"},       {"Wander", "chat"},         {"", "chat"}};
  for (const auto& [mode, expected] : cases) {
    SubagentSpawnSpec s = spec();
    s.runtime_mode = mode;
    EXPECT_EQ((*session_of(build(s)).metadata)["contextType"], expected) << mode;
  }
}

TEST_F(SubagentChildren, InheritedMetadataAndTheRootSession) {
  add_session("session-trimmed", Json{{"rootSessionId", "  session-root  "},
                                      {"subagentSystemPromptPatch", "parent patch"},
                                      {"subagentTaskContext", {{"k", 1}}},
                                      {"contextId", "ctx"}});
  add_session("session-number", Json{{"rootSessionId", 5}});
  add_session("session-blank", Json{{"rootSessionId", "   "}});
  struct Case {
    const char* parent;
    Json root;
  };
  const Case cases[] = {{"session-trimmed", "session-root"},
                        {"session-number", "session-number"},
                        {"session-blank", "session-blank"},
                        {"session-missing", "session-missing"}};
  for (const Case& c : cases) {
    SubagentSpawnSpec s = spec();
    s.parent_session_id = c.parent;
    const Json& meta = *session_of(build(s)).metadata;
    EXPECT_EQ(meta["rootSessionId"], c.root) << c.parent;
    EXPECT_EQ(meta["parentSessionId"], c.parent) << c.parent;
  }

  SubagentSpawnSpec s = spec();
  s.parent_session_id = "session-trimmed";
  s.spawn_options.subagent_metadata = Json{{"roleId", "other"}, {"isSubagentSession", false}, {"extra", 2}};
  const Json& meta = *session_of(build(s)).metadata;
  EXPECT_EQ(meta["subagentSystemPromptPatch"], "parent patch");
  EXPECT_EQ(meta["subagentTaskContext"], (Json{{"k", 1}}));
  EXPECT_EQ(meta["contextId"], "ctx");
  EXPECT_EQ(meta["extra"], 2);
  EXPECT_EQ(meta["roleId"], "script_agent");
  EXPECT_EQ(meta["isSubagentSession"], true);

  s.spawn_options.system_prompt_patch = "  own patch ";
  s.task_context = Json{{"k", 2}};
  const Json& own = *session_of(build(s)).metadata;
  EXPECT_EQ(own["subagentSystemPromptPatch"], "own patch");
  EXPECT_EQ(own["subagentTaskContext"], (Json{{"k", 2}}));
}

TEST_F(SubagentChildren, MemberAndCollaborationTask) {
  const std::string collab = fx.session();
  SubagentSpawnSpec s = spec("reviewer");
  s.collab_session_id = collab;
  s.model_config = Json{{"modelName", "m"}, {"apiKey", "sk-secret-value"}};
  s.spawn_options.subagent_metadata = Json{{"childTaskId", "given"}, {"note", "n"}};
  SubagentChildIdentity child = build(s);
  ASSERT_TRUE(child.member_id.has_value());
  ASSERT_TRUE(child.collab_task_id.has_value());

  const CollabMemberRecord& member = fx.store.collab_members.back();
  EXPECT_EQ(member.id, *child.member_id);
  EXPECT_EQ(member.backend, kRealSubagentBackend);
  EXPECT_EQ(member.status, "working");
  EXPECT_EQ(member.conversation_id, child.child_session_id);
  EXPECT_EQ(member.current_task_id, child.collab_task_id);
  EXPECT_TRUE(member.last_seen_at.has_value());
  EXPECT_EQ(member.metadata["childTaskId"], child.child_task_id);
  EXPECT_EQ(member.metadata["note"], "n");

  const CollabTaskRecord& task = fx.store.collab_tasks.back();
  EXPECT_EQ(task.id, *child.collab_task_id);
  EXPECT_EQ(task.priority, 1);
  EXPECT_EQ(task.status, "running");
  EXPECT_EQ(task.title, "reviewer: 写脚本");
  EXPECT_EQ(task.runtime_task_id, child.child_task_id);

  const Json& meta = *session_of(child).metadata;
  EXPECT_EQ(meta["collabMemberId"], *child.member_id);
  EXPECT_EQ(meta["memberId"], *child.member_id);

  // The key reaches neither the task nor the member.
  EXPECT_EQ(task_of(child.child_task_id).metadata["modelConfig"], (Json{{"modelName", "m"}}));
  std::string stored = record_text(fx.store);
  EXPECT_EQ(stored.find("sk-secret-value"), std::string::npos);

  SubagentSpawnSpec other = spec("Reviewer");
  other.collab_session_id = collab;
  other.model_config = "config-name";
  SubagentChildIdentity second = build(other);
  EXPECT_EQ(fx.store.collab_tasks.back().priority, 0);
  EXPECT_EQ(task_of(second.child_task_id).metadata["modelConfig"], "config-name");
}

TEST_F(SubagentChildren, AFailedRegistrationLeavesTheChildWithoutAMember) {
  SubagentSpawnSpec s = spec();
  s.collab_session_id = "collab-session-none";
  SubagentChildIdentity child = build(s);
  EXPECT_FALSE(child.member_id.has_value());
  EXPECT_FALSE(session_of(child).metadata->contains("collabMemberId"));
  EXPECT_TRUE(fx.store.collab_members.empty());
  SubagentChildIdentity again = child;
  EXPECT_EQ(register_subagent_member(fx.store, s, again, route()), "协作会话不存在");
}

TEST(SubagentChildStep, CreatedInOneSavedStoreChange) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  SubagentSpawnSpec s;
  s.role_id = "planner";
  s.runtime_mode = "chat";
  s.parent_task_id = "task-parent";
  s.model_config = Json{{"apiKey", "sk-in-the-home"}};
  auto child = create_subagent_child(*state, "task-parent", std::nullopt, s, IntentRoute{});
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  std::ifstream in(state->store_path);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find(child->child_session_id), std::string::npos);
  EXPECT_NE(saved.find(child->child_task_id), std::string::npos);
  EXPECT_EQ(saved.find("sk-in-the-home"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
