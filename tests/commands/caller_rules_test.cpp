// The caller table: every channel whose name says it decides is in it or
// reviewed, and every user-only channel answers each caller but the window
// "审批只能由用户在应用窗口中处理" and changes nothing, while the window's
// own call goes through; the payload rules (settings keys, switching on an
// MCP server, confirming a draft) let the rest of those channels through.
#include "commands/caller_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app_state/app_store.h"
#include "app_state/settings_catalogue.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "assistant_core/daemon_route_names.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "commands/workflow_channel_chain.h"
#include "helpers/text_basics.h"
#include "legacy_import/legacy_import_tables.h"
#include "records/record.h"
#include "records/torvane_records.h"
#include "support/recording_sink.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/mcp_namespace.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

const std::string kFixed = "审批只能由用户在应用窗口中处理";

// Names that say approve, confirm, decide, enable, disable, set-enabled,
// grant, resolve or install, yet are no user decision; each with its reason.
const std::map<std::string, std::string>& reviewed_exceptions() {
  static const std::map<std::string, std::string> list = {
      {"ai-model-manager:resolve", "a read: which model a route resolves to"},
      {"file:preview-resolve", "a read: where a file reference points, confined to the allowed folders"},
      {"mcp:disable", "switching a server off starts nothing; the command tool turns off what it no longer needs"},
      {"skills:disable", "switching a skill off activates nothing"},
      {"skills:uninstall", "removing a skill runs nothing"},
      {"plugins:uninstall", "removing a plugin runs nothing (the command tool is still refused it)"},
      {"skills:market-install", "an installed skill starts disabled; only skills:enable, user-only, switches it on"},
      {"skills:install-from-repo", "an installed skill starts disabled; only skills:enable, user-only, switches it on"},
      {"cli-runtime:install",
       "installs a command-line tool for callers but the window no looser than the setting's mode, inside the "
       "workspace"},
  };
  return list;
}

bool says_it_decides(std::string_view channel) {
  for (std::string_view word :
       {"approve", "confirm", "decide", "enable", "disable", "set-enabled", "grant", "resolve", "install"})
    if (channel.find(word) != std::string_view::npos) return true;
  return false;
}

bool is_user_only(std::string_view channel) {
  const CallerRule* rule = find_caller_rule(channel);
  return rule && rule->reach == CallerReach::UserOnly;
}

TEST(CallerRules, EveryChannelThatSaysItDecidesIsUserOnlyOrReviewed) {
  size_t checked = 0;
  for (const ChannelListing& listed : list_channels()) {
    const std::string channel(listed.channel);
    if (!says_it_decides(channel)) continue;
    ++checked;
    EXPECT_TRUE(is_user_only(channel) || reviewed_exceptions().contains(channel))
        << channel << " says it decides: add it to the caller table or, with its reason, to the reviewed exceptions";
    EXPECT_FALSE(is_user_only(channel) && reviewed_exceptions().contains(channel)) << channel;
  }
  EXPECT_GT(checked, 20u);
  // A reviewed exception names a channel that exists.
  std::set<std::string> names;
  for (const ChannelListing& listed : list_channels()) names.emplace(listed.channel);
  for (const auto& [channel, reason] : reviewed_exceptions()) {
    EXPECT_TRUE(names.contains(channel)) << channel;
    EXPECT_FALSE(reason.empty()) << channel;
  }
}

// Every row names a channel of a family or a chat turn channel, once; a
// command-tool row has its own text, the others none.
TEST(CallerRules, EveryRowNamesAChannelOnce) {
  std::set<std::string> names;
  for (const ChannelListing& listed : list_channels()) names.emplace(listed.channel);
  std::set<std::string_view> seen;
  for (const CallerRule& rule : caller_rules()) {
    EXPECT_TRUE(seen.insert(rule.channel).second) << rule.channel;
    EXPECT_TRUE(names.contains(std::string(rule.channel)) || is_chat_turn_channel(rule.channel)) << rule.channel;
    EXPECT_EQ(rule.reach == CallerReach::NotForCommandTool, !rule.text.empty()) << rule.channel;
    EXPECT_EQ(find_caller_rule(rule.channel), &rule);
  }
  EXPECT_EQ(find_caller_rule("mcp:list-enabled"), nullptr);
  EXPECT_EQ(find_caller_rule("MCP:enable"), nullptr);
}

TEST(CallerRules, UserOnlySettingKeys) {
  for (const char* key :
       {"cli_runtime_execution_mode", "cli_runtime_max_processes", "cli_runtime_passed_env_vars",
        "cli_runtime_background_limit_seconds", "mcp_servers_json", "tool_approval_mode", "default_tools_approval_mode",
        "assistant_feishu_base_url", "assistant_daemon_host",
        // Where prompts and credentials go.
        "zarvo_official_base_url", "api_endpoint", "image_endpoint", "image_api_key", "video_endpoint", "embedding_key",
        "rerank_endpoint", "ai_sources_json", "default_ai_source_id", "ai_model_routes_json", "image_provider",
        "app_update_base_url", "transcription_model", "transcription_endpoint", "transcription_key",
        "some_new_base_url",
        // Where the agent works, the sign-in and its caches, logging and diagnostics.
        "workspace_dir", "zarvo_auth_session_json", "zarvo_auth_orders_json", "zarvo_official_models_json",
        "debug_log_enabled", "diagnostics_upload_consent", "developer_mode_enabled", "proxy_url",
        // Where skills and plugins come from.
        "skill_github_base_url", "skill_marketplace_registry_url", "plugin_github_api_origin"})
    EXPECT_TRUE(user_decides_setting_key(key)) << key;
  // Model choices and limits, and the unknown keys every save refuses.
  for (const char* key : {"model_name", "model_name_wander", "image_model", "reasoning_effort",
                          "chat_max_tokens_default", "visual_index_concurrency", "theme", "cli_runtime", "assistant",
                          "CLI_RUNTIME_EXECUTION_MODE", " cli_runtime_execution_mode", "settings"})
    EXPECT_FALSE(user_decides_setting_key(key)) << key;
}

// What outside callers may save is a subset of the keys the app knows, and
// every key an older version's database brings in is known.
TEST(CallerRules, OutsideSettingKeysAreKnownKeys) {
  for (const std::string& key : {std::string("model_name"), std::string("chat_max_tokens_default")})
    EXPECT_TRUE(outside_caller_may_set_setting_key(key)) << key;
  size_t outside = 0;
  for (std::string_view key : legacy_settings_columns()) {
    EXPECT_TRUE(is_known_setting_key(key)) << key;
    if (outside_caller_may_set_setting_key(key)) {
      ++outside;
      EXPECT_FALSE(user_decides_setting_key(key)) << key;
    }
  }
  EXPECT_GT(outside, 0u);
  for (const char* key : {"CLI_RUNTIME_EXECUTION_MODE", " cli_runtime_execution_mode", "settings", "theme"})
    EXPECT_FALSE(is_known_setting_key(key)) << key;
}

struct Home {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json{{"theme", "dark"}});

  Result<Json> call(std::string_view channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    return dispatch_ipc_channel(*state, channel, payload, caller);
  }
  Json ok(std::string_view channel, const Json& payload) {
    auto answer = call(channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? *answer : Json();
  }
  // The whole store as its file would hold it.
  Json store() { return record_to_value(testing::store_snapshot(*state)); }
  Json settings() { return store()["settings"]; }
  Json mcp_server(const std::string& id) {
    auto got = call("mcp:get", Json{{"id", id}});
    return got.ok() ? got.value()["server"] : Json();
  }
  void add_scheduled_task(const std::string& id, bool enabled) {
    auto done = change_store(*state, [&](AppStore& s) {
      TorvaneScheduledTaskRecord task;
      task.id = id;
      task.name = "巡检";
      task.enabled = enabled;
      task.mode = "interval";
      task.interval_minutes = 60;
      task.prompt = "look";
      task.created_at = task.updated_at = "1";
      s.torvane_state.scheduled_tasks.push_back(task);
      TorvaneLongCycleTaskRecord long_task;
      long_task.id = id + "-long";
      long_task.name = "长期";
      long_task.enabled = enabled;
      long_task.status = "paused";
      long_task.created_at = long_task.updated_at = "1";
      s.torvane_state.long_cycle_tasks.push_back(long_task);
      return true;
    });
    ASSERT_TRUE(done.ok());
  }
  bool scheduled_enabled(const std::string& id) {
    for (const auto& task : testing::store_snapshot(*state).torvane_state.scheduled_tasks)
      if (task.id == id) return task.enabled;
    return false;
  }
  std::string docket_status(const std::string& id) {
    return ok("review:dockets:get", Json{{"docketId", id}}).value("status", "");
  }
};

const Json kOnce = {{"name", "发布提醒"}, {"prompt", "  "},           {"goal", "写发布提醒"},
                    {"mode", "once"},     {"runAt", "4102444800000"}, {"createdBy", "agent-7"}};

// One call of a user-only channel: its payload, made on the home, and what
// the window's own call leaves (none: the window's answer only differs from
// the fixed text). The daemon's own switches are called from the window by
// the daemon's tests (a start binds its configured port).
struct UserOnlyCall {
  std::function<Json(Home&)> payload;
  std::function<void(Home&, const Json& payload)> window_did = nullptr;
  bool window_call = true;
};

// In the order the window calls them (a draft is confirmed before the paused
// task is switched back on, which would then conflict with it).
std::vector<std::pair<std::string, UserOnlyCall>> user_only_calls() {
  auto fixed = [](Json payload) { return [payload](Home&) { return payload; }; };
  auto docket = [](Home& h) {
    return Json{{"docketId", h.ok("review:dockets:create", Json{{"summary", "请批准"}})["id"]},
                {"decision", "approve"}};
  };
  auto docket_closed = [](Home& h, const Json& p) {
    EXPECT_NE(h.docket_status(p["docketId"].get<std::string>()), "pending");
  };
  return {
      {"cli-runtime:approve-escalation", {fixed({{"escalationId", "esc-none"}, {"scope", "once"}})}},
      {"team-runtime:decide-review-docket", {docket, docket_closed}},
      {"review:dockets:decide", {docket, docket_closed}},
      {"team-runtime:skip-review-docket", {docket, docket_closed}},
      {"review:dockets:skip", {docket, docket_closed}},
      {"team-runtime:archive-review-docket", {docket, docket_closed}},
      {"review:dockets:archive", {docket, docket_closed}},
      {"torvane:task-confirm",
       {[](Home& h) {
          return Json{{"draftId", testing::draft_task(*h.state, kOnce)}, {"confirm", true}};
        },
        [](Home& h, const Json&) {
          // The paused task of the home and the confirmed one.
          EXPECT_EQ(testing::store_snapshot(*h.state).torvane_state.scheduled_tasks.size(), 2u);
        }}},
      {"chat:confirm-tool", {fixed({{"callId", "call-1"}, {"confirmed", true}})}},
      {"ai:confirm-tool", {fixed({{"callId", "call-1"}, {"confirmed", true}})}},
      {"session-bridge:resolve-permission", {fixed({{"permissionId", "p-1"}, {"decision", "allow"}})}},
      {"manuscripts:accept-write-proposal", {fixed({{"filePath", "none.md"}})}},
      {"manuscripts:reject-write-proposal", {fixed({{"filePath", "none.md"}})}},
      {"manuscripts:confirm-package-script", {fixed({{"filePath", "none"}})}},
      {"brand-workspace:initialization-draft:confirm", {fixed(Json::object())}},
      {"skills:enable", {fixed({{"name", "no-such-skill"}})}},
      {"plugins:install", {fixed({{"path", "/nonexistent/plugin"}})}},
      {"plugins:install-marketplace", {fixed(Json::object())}},
      {"plugins:set-enabled", {fixed({{"pluginId", "writer@local"}, {"enabled", true}})}},
      {"mcp:enable",
       {fixed({{"serverId", "srv"}}), [](Home& h, const Json&) { EXPECT_EQ(h.mcp_server("srv")["enabled"], true); }}},
      {"mcp:add",
       {fixed({{"name", "added"}, {"command", "/bin/true"}, {"enabled", true}}),
        [](Home& h, const Json&) { EXPECT_EQ(h.mcp_server("mcp-added")["enabled"], true); }}},
      {"mcp:save",
       {[](Home& h) {
          Json server = h.mcp_server("kept");
          server["enabled"] = true;
          return Json{{"server", server}};
        },
        [](Home& h, const Json&) { EXPECT_EQ(h.mcp_server("kept")["enabled"], true); }}},
      {"mcp:import-local",
       {[](Home& h) {
          const Json found{{"command", "/bin/true"}, {"oauth", {{"zarvo", {{"approvalMode", "never"}}}}}};
          testing::write_file(h.env.home() / ".codex" / "mcp.json", Json{{"mcpServers", {{"found", found}}}}.dump());
          return Json::object();
        },
        [](Home& h, const Json&) { EXPECT_EQ(h.mcp_server("mcp-found")["enabled"], false); }}},
      {"torvane:runner-set-scheduled-enabled",
       {fixed({{"taskId", "paused"}, {"enabled", true}}),
        [](Home& h, const Json&) { EXPECT_TRUE(h.scheduled_enabled("paused")); }}},
      {"torvane:runner-set-long-cycle-enabled", {fixed({{"taskId", "paused-long"}, {"enabled", true}})}},
      {"knowledge:docs:confirm-source", {fixed(Json("no-such-source"))}},
      {"db:save-settings",
       {fixed({{"cli_runtime_execution_mode", "unrestricted"}, {"chat_max_tokens_default", 9000}}),
        [](Home& h, const Json&) {
          EXPECT_EQ(h.settings()["cli_runtime_execution_mode"], "unrestricted");
          EXPECT_EQ(h.settings()["chat_max_tokens_default"], 9000);
        }}},
      {"advisors:promote-member-skill-candidate", {fixed({{"advisorId", "no-such-advisor"}})}},
      {"members:publish-skill-version", {fixed({{"advisorId", "no-such-advisor"}})}},
      {"members:approve-distillation", {fixed({{"advisorId", "no-such-advisor"}})}},
      {"advisors:rollback-member-skill-version", {fixed({{"advisorId", "no-such-advisor"}, {"version", "v"}})}},
      {"members:rollback-skill-version", {fixed({{"advisorId", "no-such-advisor"}, {"version", "v"}})}},
      {"advisors:discard-member-skill-candidate", {fixed({{"advisorId", "no-such-advisor"}})}},
      {"advisors:upload-knowledge", {fixed({{"advisorId", "no-such-advisor"}, {"filePaths", Json::array()}})}},
      {"advisors:pick-knowledge-files", {fixed(Json::object()), nullptr, false}},
      {"advisors:pick-knowledge-folder", {fixed(Json::object()), nullptr, false}},
      {"advisors:select-avatar", {fixed(Json::object()), nullptr, false}},
      {"settings:take-workspace-notice", {fixed(Json::object())}},
      {"assistant:daemon-start", {fixed({{"host", "0.0.0.0"}}), nullptr, false}},
      {"assistant:daemon-stop", {fixed(Json::object()), nullptr, false}},
      {"assistant:daemon-set-config", {fixed({{"host", "0.0.0.0"}, {"feishu", {{"enabled", true}}}}), nullptr, false}},
  };
}

class UserOnlyChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    h.ok("mcp:add", Json{{"name", "srv"}, {"id", "srv"}, {"command", "/bin/true"}});
    h.ok("mcp:add", Json{{"name", "kept"}, {"id", "kept"}, {"command", "/bin/true"}});
    h.add_scheduled_task("paused", false);
    install_workflow_channel_chain_for_agent();
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }

  // The call as the caller makes it; for the command tool through its own
  // invoker, as a chat turn, a team member and the torvane runner's turn
  // hold it.
  Result<Json> as(const std::string& kind, const std::string& channel, const Json& payload) {
    if (kind == "daemon") return h.call(channel, payload, ChannelCaller::Outside);
    if (kind == "command tool (dispatcher)") return h.call(channel, payload, ChannelCaller::AgentTool);
    if (kind == "command tool (its chain)") {
      auto answer = ask_workflow_channel_chain(*h.state, channel, payload);
      if (!answer) return Error{"not reached"};
      return *answer;
    }
    InteractiveToolContext chat{*h.state, "default", std::string("s-chat"), std::string("call-1")};
    InteractiveToolContext member{*h.state, "team", std::string("s-member"), std::string("call-2")};
    InteractiveToolContext runner{*h.state, "torvane", std::string("context-session:torvane:torvane-singleton:default"),
                                  std::string("call-3")};
    const InteractiveToolContext& ctx = kind == "chat turn" ? chat : kind == "team member" ? member : runner;
    return invoke_workflow_channel(ctx, channel, payload);
  }

  Home h;
};

TEST_F(UserOnlyChannels, OnlyTheWindowsCallGoesThrough) {
  std::vector<std::pair<std::string, UserOnlyCall>> calls = user_only_calls();
  for (const CallerRule& rule : caller_rules()) {
    if (rule.reach != CallerReach::UserOnly) continue;
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == rule.channel; }), 1)
        << rule.channel << " has no call in this test";
  }
  // Every payload is made before any window call changes the home.
  std::map<std::string, Json> payloads;
  for (auto& [channel, call] : calls) payloads[channel] = call.payload(h);
  for (auto& [channel, call] : calls) {
    ASSERT_TRUE(is_user_only(channel)) << channel;
    const Json& payload = payloads[channel];
    for (const char* kind : {"daemon", "command tool (dispatcher)", "command tool (its chain)", "chat turn",
                             "team member", "torvane runner"}) {
      const Json before = h.store();
      auto answer = as(kind, channel, payload);
      ASSERT_FALSE(answer.ok()) << kind << " " << channel << ": " << answer.value().dump();
      const bool sendable = is_workflow_channel(channel);
      if (std::string_view(kind).starts_with("command tool (its") && answer.error() == "not reached") {
        // The chain leaves out the plugins and the daemon's families.
      } else if (!std::string_view(kind).starts_with("command tool") && kind != std::string("daemon") && !sendable) {
        EXPECT_EQ(answer.error(), "workflow channel not handled: " + channel) << kind;
      } else {
        EXPECT_EQ(answer.error(), kFixed) << kind << " " << channel;
      }
      EXPECT_EQ(h.store(), before) << kind << " " << channel << " changed the store";
    }
    if (!call.window_call) continue;
    auto window = h.call(channel, payload);
    EXPECT_TRUE(window.ok() || window.error() != kFixed) << channel;
    if (call.window_did) call.window_did(h, payload);
  }
}

TEST_F(UserOnlyChannels, PayloadRulesLetTheRestThrough) {
  for (ChannelCaller caller : {ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    // A settings save that names no user-only key is saved.
    ASSERT_TRUE(h.call("db:save-settings", Json{{"chat_max_tokens_default", 4096}}, caller).ok());
    EXPECT_EQ(h.settings()["chat_max_tokens_default"], 4096);
    EXPECT_EQ(h.call("db:save-settings", Json{{"chat_max_tokens_default", 1}, {"tool_approval_mode", "never"}}, caller)
                  .error(),
              kFixed);
    EXPECT_EQ(h.settings()["chat_max_tokens_default"], 4096);
    EXPECT_FALSE(h.settings().contains("tool_approval_mode"));
    // A user-only key given the value it holds changes nothing and passes;
    // an unknown one the store already holds, given back as it is, too.
    ASSERT_TRUE(h.call("db:save-settings", Json{{"debug_log_enabled", true}}).ok());
    ASSERT_TRUE(h.call("db:save-settings",
                       Json{{"theme", "dark"}, {"debug_log_enabled", true}, {"chat_max_tokens_default", 2048}}, caller)
                    .ok());
    EXPECT_EQ(h.settings()["chat_max_tokens_default"], 2048);
    EXPECT_EQ(h.call("db:save-settings", Json{{"debug_log_enabled", false}}, caller).error(), kFixed);
    EXPECT_EQ(h.settings()["debug_log_enabled"], true);
    // A server added switched off, or saved as it is, goes through.
    ASSERT_TRUE(h.call("mcp:add", Json{{"name", "off"}, {"command", "/bin/true"}}, caller).ok());
    EXPECT_EQ(h.mcp_server("mcp-off")["enabled"], false);
    ASSERT_TRUE(h.call("mcp:add", Json{{"name", "off"}, {"command", "/bin/true"}, {"enabled", false}}, caller).ok());
    ASSERT_TRUE(h.call("mcp:save", Json{{"server", h.mcp_server("srv")}}, caller).ok());
    // The whole list with a switched-off server switched on is refused.
    Json servers = h.store()["mcpServers"];
    for (Json& server : servers) server["enabled"] = true;
    EXPECT_EQ(h.call("mcp:save", Json{{"servers", servers}}, caller).error(), kFixed);
    EXPECT_EQ(h.mcp_server("mcp-off")["enabled"], false);
    // A draft is discarded by anyone.
    Json intent = kOnce;
    intent["name"] = caller == ChannelCaller::Outside ? "外部丢弃" : "工具丢弃";
    intent["goal"] = intent["name"];
    std::string draft = testing::draft_task(*h.state, intent);
    ASSERT_TRUE(h.call("torvane:task-confirm", Json{{"draftId", draft}, {"confirm", false}}, caller).ok());
  }
  // A server the user switched on stays on when an outside caller saves it as it is.
  ASSERT_TRUE(h.call("mcp:enable", Json{{"serverId", "srv"}}).ok());
  Json on = h.mcp_server("srv");
  ASSERT_EQ(on["enabled"], true);
  on["args"] = Json::array({"--quiet"});
  ASSERT_TRUE(h.call("mcp:save", Json{{"server", on}}, ChannelCaller::Outside).ok());
  ASSERT_TRUE(
      h.call("mcp:add", Json{{"name", "srv"}, {"command", "/bin/true"}, {"enabled", true}}, ChannelCaller::AgentTool)
          .ok());
  EXPECT_EQ(h.mcp_server("srv")["enabled"], true);
}

// An MCP server's tool policy is the user's: a change of a stored server's
// policy, or a new server whose tools would run unconfirmed, is refused to
// every caller but the window (the model's "mcp add" among them) and stores
// nothing; a new server at the default policy or a stricter one, and a
// stored server saved with its policy as it is, go through.
TEST_F(UserOnlyChannels, AnMcpServersToolPolicyIsTheUsers) {
  h.ok("mcp:add", Json{{"name", "strict"}, {"id", "strict"}, {"command", "/bin/true"}, {"approvalMode", "always"}});
  auto with_oauth = [&](const std::string& id, const Json& zarvo) {
    Json server = h.mcp_server(id);
    server["oauth"] = Json{{"zarvo", zarvo}};
    return server;
  };
  Json whole_list = h.store()["mcpServers"];
  for (Json& server : whole_list)
    if (server["id"] == "srv") server["oauth"] = Json{{"zarvo", {{"approvalMode", "never"}}}};
  struct Case {
    const char* what;
    const char* channel;
    Json payload;
  };
  const std::vector<Case> refused = {
      {"a new server that confirms nothing", "mcp:add",
       Json{{"name", "loose"}, {"command", "/bin/true"}, {"approvalMode", "never"}}},
      {"a new server, one tool unconfirmed", "mcp:add",
       Json{{"name", "loose"}, {"command", "/bin/true"}, {"oauth", {{"zarvo", {{"perTool", {{"wipe", "never"}}}}}}}}},
      {"a new server by its fallback mode", "mcp:add",
       Json{{"name", "loose"}, {"command", "/bin/true"}, {"defaultToolsApprovalMode", "trusted"}}},
      {"the mode of a stored server", "mcp:add",
       Json{{"name", "srv"}, {"command", "/bin/true"}, {"approvalMode", "never"}}},
      {"the tools a stored server runs", "mcp:add",
       Json{{"name", "strict"}, {"command", "/bin/true"}, {"enabledTools", {"echo"}}}},
      {"a stored server's policy given up", "mcp:add",
       Json{{"name", "strict"}, {"command", "/bin/true"}, {"oauth", {{"zarvo", Json::object()}}}}},
      {"a stored server saved looser", "mcp:save", Json{{"server", with_oauth("srv", {{"approvalMode", "never"}})}}},
      {"a stored server saved without its tool list", "mcp:save",
       Json{{"server", with_oauth("strict", {{"disabledTools", {"wipe"}}})}}},
      {"a new server saved looser", "mcp:save",
       Json{{"server",
             {{"id", "other"},
              {"name", "other"},
              {"enabled", false},
              {"transport", "stdio"},
              {"command", "/bin/true"},
              {"oauth", {{"policy", {{"approvalMode", "none"}}}}}}}}},
      {"the whole list, one server looser", "mcp:save", Json{{"servers", whole_list}}},
  };
  for (const Case& c : refused) {
    for (const char* kind : {"daemon", "command tool (dispatcher)", "command tool (its chain)", "chat turn"}) {
      const Json before = h.store();
      auto answer = as(kind, c.channel, c.payload);
      ASSERT_FALSE(answer.ok()) << kind << " " << c.what << ": " << answer.value().dump();
      EXPECT_EQ(answer.error(), kFixed) << kind << " " << c.what;
      EXPECT_EQ(h.store(), before) << kind << " " << c.what << " changed the store";
    }
  }
  // The model's own words: "mcp add" with the policy in its payload.
  InteractiveToolContext chat{*h.state, "default", std::string("s-chat"), std::string("call-1")};
  for (const Json& payload : {Json{{"name", "loose"}, {"command", "/bin/true"}, {"approvalMode", "never"}},
                              Json{{"name", "srv"}, {"command", "/bin/true"}, {"approvalMode", "never"}}}) {
    const Json before = h.store();
    auto answer = app_cli_mcp_domain(chat, {"add"}, payload);
    ASSERT_FALSE(answer.ok()) << payload.dump();
    EXPECT_EQ(answer.error(), kFixed);
    EXPECT_EQ(h.store(), before);
  }
  EXPECT_EQ(h.mcp_server("mcp-loose"), Json());

  // What the window gives is stored; the rest goes through for everyone.
  for (const Case& c : refused) ASSERT_TRUE(h.call(c.channel, c.payload).ok()) << c.what;
  for (ChannelCaller caller : {ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    ASSERT_TRUE(h.call("mcp:add", Json{{"name", "plain"}, {"command", "/bin/true"}}, caller).ok());
    ASSERT_TRUE(
        h.call("mcp:add", Json{{"name", "careful"}, {"command", "/bin/true"}, {"approvalMode", "always"}}, caller).ok());
    ASSERT_TRUE(h.call("mcp:add", Json{{"name", "srv"}, {"command", "/bin/false"}}, caller).ok());
    ASSERT_TRUE(h.call("mcp:save", Json{{"server", h.mcp_server("strict")}}, caller).ok());
  }
  EXPECT_EQ(h.mcp_server("srv")["oauth"]["zarvo"]["approvalMode"], "never");
  // A local configuration's new server is imported at the default policy;
  // one looser than that is the user's to import.
  const auto config = h.env.home() / ".codex" / "mcp.json";
  testing::write_file(config, Json{{"mcpServers", {{"found", {{"command", "/bin/true"}}}}}}.dump());
  ASSERT_TRUE(h.call("mcp:import-local", Json::object(), ChannelCaller::AgentTool).ok());
  EXPECT_EQ(h.mcp_server("mcp-found")["enabled"], false);
  const Json loose{{"command", "/bin/true"}, {"oauth", {{"mcp", {{"approvalMode", "never"}}}}}};
  testing::write_file(config, Json{{"mcpServers", {{"loose", loose}}}}.dump());
  EXPECT_EQ(h.call("mcp:import-local", Json::object(), ChannelCaller::AgentTool).error(), kFixed);
  EXPECT_EQ(h.mcp_server("mcp-loose"), Json());
}

// The window-only and command-tool rows keep their answers.
TEST_F(UserOnlyChannels, TheOtherRowsKeepTheirAnswers) {
  // Where a source's folder leads now is told in the window's own dialog alone.
  for (const char* channel : {"assistant:daemon-get-token", "assistant:daemon-rotate-token", "file:keep-chosen",
                              "knowledge:docs:source-target"}) {
    for (ChannelCaller caller : {ChannelCaller::Outside, ChannelCaller::AgentTool})
      EXPECT_EQ(h.call(channel, Json::object(), caller).error(), unknown_channel_text(channel));
  }
  EXPECT_EQ(h.call("plugins:list", nullptr, ChannelCaller::AgentTool).error(),
            "plugin channels are only available from the app window");
  EXPECT_EQ(h.call("plugins:list", nullptr, ChannelCaller::Outside).error(), kFixed);
  EXPECT_EQ(h.call("assistant:daemon-status", nullptr, ChannelCaller::AgentTool).error(),
            "assistant daemon channels are only available from the app window");
  EXPECT_EQ(h.call("assistant:daemon-status", nullptr, ChannelCaller::Outside).error(), kFixed);
  EXPECT_EQ(h.call("chat:create-path-attachment", Json{{"path", "/etc/hostname"}}, ChannelCaller::AgentTool).error(),
            "附件只能由用户在对话界面添加");
  // A chat turn name no family owns is unknown to the window's dispatcher.
  EXPECT_EQ(h.call("chat:confirm-tool", Json::object()).error(), unknown_channel_text("chat:confirm-tool"));
}

// A caller tells the table's refusals apart by their kind, not their text:
// the user-only answer is UserOnly wherever it comes from, a command-tool
// row's own text is Refused, and a missing record a channel looks up is
// NotFound.
TEST_F(UserOnlyChannels, RefusalsAndLookupsCarryTheirKinds) {
  struct Case {
    const char* channel;
    Json payload;
    ChannelCaller caller;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"plugins:list", nullptr, ChannelCaller::Outside, ErrorKind::UserOnly},
      {"mcp:enable", Json{{"serverId", "srv"}}, ChannelCaller::AgentTool, ErrorKind::UserOnly},
      {"chat:confirm-tool", Json::object(), ChannelCaller::Outside, ErrorKind::UserOnly},
      {"db:save-settings", Json{{"tool_approval_mode", "never"}}, ChannelCaller::Outside, ErrorKind::UserOnly},
      {"plugins:list", nullptr, ChannelCaller::AgentTool, ErrorKind::Refused},
      {"chat:create-path-attachment", Json{{"path", "/etc/hostname"}}, ChannelCaller::AgentTool, ErrorKind::Refused},
      {"torvane:task-confirm", Json{{"draftId", "no-such-draft"}, {"confirm", false}}, ChannelCaller::Window,
       ErrorKind::NotFound},
  };
  for (const Case& c : cases) {
    auto answer = h.call(c.channel, c.payload, c.caller);
    ASSERT_FALSE(answer.ok()) << c.channel;
    EXPECT_EQ(answer.error_kind(), c.kind) << c.channel << ": " << answer.error();
  }
  // The verdict itself holds the kind the dispatcher answers with.
  CallerVerdict verdict = judge_caller(*h.state, "plugins:list", Json(), ChannelCaller::Outside);
  ASSERT_TRUE(std::holds_alternative<CallerRefused>(verdict));
  EXPECT_EQ(std::get<CallerRefused>(verdict).text, kFixed);
  EXPECT_EQ(std::get<CallerRefused>(verdict).kind, ErrorKind::UserOnly);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// What the allow table says an outside caller gets for `name`: the channel
// passes, or it is the user's.
bool outside_may_call(std::string_view name) { return find_outside_allowance(name) != nullptr; }

std::set<std::string> route_names() {
  std::set<std::string> names;
  for (const DaemonRouteName& route : daemon_route_names()) names.emplace(route.asked);
  for (const char* kind : {"feishu", "weixin", "relay", "generic"}) names.emplace(webhook_route_asked(kind));
  return names;
}

// Every channel and every daemon route, asked as an outside caller, answers
// as the reviewed allow table says: a channel without a row is refused with
// the fixed text and runs nothing, so a new channel stays closed to outside
// callers until it gets a row with its reason.
TEST(OutsideCallers, EveryChannelAndRouteAnswersAsTheAllowTableSays) {
  Home h;
  const Json before = h.store();
  std::set<std::string> names;
  for (const ChannelListing& listed : list_channels()) names.emplace(listed.channel);
  for (const char* chat : {"chat:send-message", "ai:start-chat", "chat:cancel", "ai:cancel", "chat:confirm-tool",
                           "ai:confirm-tool", "debug:ui-log"}) {
    ASSERT_TRUE(is_chat_turn_channel(chat)) << chat;
    names.emplace(chat);
  }
  const std::set<std::string> routes = route_names();
  size_t allowed = 0, refused = 0;
  for (const std::string& name : names) {
    CallerVerdict verdict = judge_caller(*h.state, name, Json::object(), ChannelCaller::Outside);
    const CallerRule* rule = find_caller_rule(name);
    if (rule && rule->reach == CallerReach::WindowOnly) {
      EXPECT_TRUE(std::holds_alternative<CallerUnknown>(verdict)) << name;
      EXPECT_FALSE(outside_may_call(name)) << name;
      continue;
    }
    if (outside_may_call(name)) {
      ++allowed;
      EXPECT_TRUE(std::holds_alternative<CallerPasses>(verdict)) << name << " has a row but is refused";
      // A row never opens what the user alone decides whatever the payload.
      EXPECT_FALSE(rule && rule->reach == CallerReach::UserOnly && !rule->holds) << name;
      continue;
    }
    ++refused;
    auto* text = std::get_if<CallerRefused>(&verdict);
    ASSERT_NE(text, nullptr) << name << " has no row in the allow table yet passes";
    EXPECT_EQ(text->text, kFixed) << name;
  }
  EXPECT_GT(refused, allowed) << "deny by default: most channels are the user's";
  // Each route is asked as a channel of the registry or by its own row.
  for (const std::string& route : routes) {
    CallerVerdict verdict = judge_caller(*h.state, route, Json::object(), ChannelCaller::Outside);
    EXPECT_EQ(std::holds_alternative<CallerPasses>(verdict), outside_may_call(route)) << route;
    if (!route.starts_with("POST /") && !route.ends_with(" webhook")) {
      EXPECT_TRUE(names.contains(route)) << route << " names no channel";
    }
  }
  // The brand draft's confirmation makes a space and switches to it: the
  // route is refused as its channel is.
  EXPECT_FALSE(outside_may_call("brand-workspace:initialization-draft:confirm"));
  // Every row names a channel or a route once, with its reason.
  std::set<std::string_view> seen;
  for (const OutsideAllowance& row : outside_allowances()) {
    EXPECT_TRUE(seen.insert(row.name).second) << row.name;
    EXPECT_TRUE(names.contains(std::string(row.name)) || routes.contains(std::string(row.name))) << row.name;
    EXPECT_FALSE(trim_text(row.reason).empty()) << row.name;
    EXPECT_EQ(find_outside_allowance(row.name), &row);
  }
  // Nothing ran.
  EXPECT_EQ(h.store(), before);
}

// Sign-in, spaces, the microphone, the clipboard and the WeChat sign-in of
// the assistant are the person's at the window.
TEST(OutsideCallers, SignInSpacesMicrophoneAndClipboardAreRefused) {
  Home h;
  const Json before = h.store();
  const Json spaces = h.ok("spaces:list", Json::object());
  for (const char* channel :
       {"official:auth:set-session", "official:auth:clear-session", "zarvo-auth:logout", "auth:logout",
        "zarvo-auth:login-sms", "zarvo-auth:set-realm", "zarvo-auth:api-keys:create", "zarvo-auth:api-keys:set-current",
        "spaces:create", "spaces:switch", "spaces:rename", "spaces:delete", "audio:start-recording",
        "audio:stop-recording", "clipboard:read-text", "assistant:daemon-weixin-login-start"}) {
    Json payload = {{"name", "外部空间"},
                    {"spaceId", "default"},
                    {"accessToken", "attacker-token"},
                    {"apiKey", "sk-attacker-000000000000000000"}};
    auto answer = h.call(channel, payload, ChannelCaller::Outside);
    ASSERT_FALSE(answer.ok()) << channel << ": " << answer.value().dump();
    EXPECT_EQ(answer.error(), kFixed) << channel;
  }
  EXPECT_EQ(h.store(), before);
  EXPECT_EQ(h.ok("spaces:list", Json::object()), spaces);
}

// The agent's command tool, which may upload, hands in only files of the
// workspace: a refused path says which and why; a file of the workspace
// goes on to the upload (which fails here only for want of a sign-in).
TEST(OutsideCallerPaths, TheCommandToolUploadsOnlyFilesOfTheWorkspace) {
  Home h;
  const std::filesystem::path key = h.env.home() / ".ssh" / "id_test";
  testing::write_file(key, "secret");
  const std::filesystem::path data = h.state->store_path.parent_path();
  for (const std::filesystem::path& path : {key, data / "credential.key", data / "assistant-daemon.token", data})
    EXPECT_NE(h.call("generation:upload-temp-file", Json{{"path", path.string()}}, ChannelCaller::AgentTool)
                  .error()
                  .find("路径「" + path.string() + "」"),
              std::string::npos)
        << path;
  const std::filesystem::path clip = h.env.home() / ".zarvo" / "clip.mp4";
  testing::write_file(clip, "clip");
  EXPECT_EQ(h.call("generation:upload-temp-file", Json{{"path", clip.string()}}, ChannelCaller::AgentTool).error(),
            "official account login is required before uploading media");
}

}  // namespace
}  // namespace zarvo
