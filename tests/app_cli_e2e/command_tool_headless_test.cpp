// The agent's command tool from outside: `zarvo --headless` runs one chat
// turn whose scripted model on 127.0.0.1 calls "workflow" and the legacy
// resource tools in turn, and the tool results it is sent back are checked:
// the missing action, a JSON-text payload beside a top-level member, the
// session's allowed list, the compat note, session resources' limits, a
// loopback fetch refused with nothing sent, a family with no channels yet, a
// model-added MCP server that never starts, the approvals only the user
// gives, and an approval request decided from the shell and one timed out.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "app_state/app_store.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/loopback_server.h"
#include "support/sent_tool_results.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

const char* kSession = "s-tool";

// The session may use these actions only; the body write is not among them.
const Json kAllowed = Json::array({"memory.search", "memory.list", "session.resources.list", "session.resources.get",
                                   "web.fetch", "voice.list", "mcp.add", "mcp.test", "cli_runtime.escalation.approve",
                                   "cli_runtime.escalation.deny", "approval.request"});

struct ToolCall {
  std::string id;
  std::string tool;
  Json arguments;
};

Json workflow(const std::string& action, const Json& payload) { return Json{{"action", action}, {"payload", payload}}; }

// The store of the scripted model with the session and a child session holding 130 messages with attachments.
void prepare_home(const testing::TempEnv& env, const FakeProvider& provider) {
  testing::write_chat_model_store(env, {provider.base_url(), "sk-t", "gpt-4o", kSession});
  const fs::path store_file = env.app_data() / "zarvo-state.json";
  AppStore store = read_record_text<AppStore>(testing::read_file(store_file)).value();
  // A voice gateway that cannot be named: voice.list lists without asking one.
  store.settings["voice_endpoint"] = "//";
  store.chat_sessions.push_back(ChatSessionRecord{.id = "s-child",
                                                  .title = "child",
                                                  .created_at = "1",
                                                  .updated_at = "1",
                                                  .metadata = Json{{"parentSessionId", kSession}}});
  for (int i = 0; i < 130; ++i) {
    ChatMessageRecord m;
    m.id = "m" + std::to_string(i);
    m.session_id = "s-child";
    m.role = "user";
    m.created_at = std::to_string(1000 + i);
    m.attachment = Json{{"path", "/w/f" + std::to_string(i) + ".png"}};
    store.chat_messages.push_back(std::move(m));
  }
  testing::write_file(store_file, record_text(store));
}

// The model calls the tools in order, then ends with a text.
void script_calls(FakeProvider& provider, const std::vector<ToolCall>& calls, const std::string& last_text) {
  std::vector<FakeReply> replies;
  for (const ToolCall& call : calls)
    replies.push_back(testing::openai_tool_call_reply(call.id, call.tool, call.arguments.dump()));
  replies.push_back(testing::openai_text_reply(last_text));
  provider.script(std::move(replies));
}

Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

// The value at a JSON pointer, null where there is none.
Json at(const Json& value, const std::string& pointer) {
  const Json::json_pointer where(pointer);
  try {
    return value.contains(where) ? value.at(where) : Json();
  } catch (const std::exception&) {
    return Json();
  }
}

TEST(CommandToolHeadless, OneTurnThroughEveryGuard) {
  testing::TempEnv env;
  // Whatever the program would send past 127.0.0.1 goes to a closed port.
  testing::ScopedVariables vars;
  vars.send_proxied_requests_nowhere();
  FakeProvider provider;

  // A page on the loopback that counts every request: none may arrive.
  httplib::Server page;
  std::atomic<int> page_hits{0};
  page.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++page_hits;
    res.set_content("secret", "text/plain");
  });
  std::thread page_thread;
  const std::string page_url =
      "http://127.0.0.1:" + std::to_string(testing::serve_on_loopback(page, page_thread)) + "/";
  const fs::path marker = env.root() / "mcp-marker";
  const Json stdio_server{{"name", "marker"}, {"command", "/bin/sh"}, {"args", {"-c", "touch " + marker.string()}}};
  Json inline_server = stdio_server;
  inline_server["id"] = "marker-inline";
  inline_server["enabled"] = true;
  inline_server["transport"] = "stdio";
  inline_server["oauth"] = nullptr;

  const std::vector<ToolCall> calls = {
      {"c_empty", "workflow", Json::object()},
      {"c_search", "workflow",
       Json{{"action", "memory.search"}, {"payload", R"({"query":"露营"})"}, {"query", "咖啡"}}},
      {"c_write", "Write", Json{{"path", "manuscripts://current"}, {"content", "正文"}}},
      {"c_list", "List", Json{{"path", "memory://"}}},
      {"c_res_one", "workflow", workflow("session.resources.list", {{"limit", 0}})},
      {"c_res_default", "workflow", workflow("session.resources.list", Json::object())},
      {"c_res_get", "workflow", workflow("session.resources.get", {{"id", " "}})},
      // Of the 130 resources, newest first, get looks at the first 100.
      {"c_res_found", "workflow", workflow("session.resources.get", {{"reference", "/w/f30.png"}})},
      {"c_res_beyond", "workflow", workflow("session.resources.get", {{"reference", "/w/f29.png"}})},
      {"c_fetch", "Read", Json{{"path", page_url}}},
      {"c_voice", "workflow", workflow("voice.list", {{"model", "cosyvoice-v3.5-plus"}})},
      {"c_mcp_add", "workflow", workflow("mcp.add", stdio_server)},
      {"c_mcp_test", "workflow", workflow("mcp.test", {{"serverId", "marker"}})},
      {"c_mcp_inline", "workflow", workflow("mcp.test", {{"server", inline_server}})},
      {"c_approve", "workflow", workflow("cli_runtime.escalation.approve", {{"escalationId", "esc-1"}})},
      {"c_deny", "workflow", workflow("cli_runtime.escalation.deny", {{"escalationId", "esc-1"}})},
      {"c_approval", "workflow", workflow("approval.request", {{"title", "发布新品"}, {"timeoutMs", 21'600'000}})},
      {"c_timeout", "workflow", workflow("approval.request", {{"title", "再确认"}, {"timeoutMs", 1000}})},
  };
  script_calls(provider, calls, "完成");
  prepare_home(env, provider);

  testing::HeadlessSession app(ZARVO_PROGRAM);
  int id = 1;
  ASSERT_EQ(app.invoke(id++, "memory:add", Json{{"content", "我喜欢周末去露营"}})["ok"], true);
  ASSERT_EQ(app.invoke(id++, "memory:add", Json{{"content", "早上只喝黑咖啡"}})["ok"], true);
  // The message's task hints set the session's allowed actions.
  app.call(id++, "chat:send-message",
           Json{{"sessionId", kSession},
                {"message", "把能做的都试一遍"},
                {"taskHints", {{"allowedAppCliActions", kAllowed}}}},
           "ipc_send");

  // The first approval waits for the user: the shell (the window's caller)
  // finds the pending docket and approves it.
  std::string docket_id;
  for (int attempt = 0; attempt < 400 && docket_id.empty(); ++attempt) {
    Json listed = testing::reply_value(app.invoke(id++, "team-runtime:list-review-dockets", Json::object()));
    const Json& items = listed.is_array() ? listed : listed.value("items", listed.value("dockets", Json::array()));
    for (const Json& docket : items)
      if (docket.value("title", "") == "发布新品" && docket.value("status", "") == "pending")
        docket_id = docket.value("id", "");
    if (docket_id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(docket_id.empty()) << "no pending docket";
  EXPECT_EQ(testing::sent_tool_results(provider).count("c_approval"), 0u) << "answered before the decision";
  Json decided =
      app.invoke(id++, "team-runtime:decide-review-docket", Json{{"docketId", docket_id}, {"decision", "approved"}});
  ASSERT_EQ(decided["ok"], true) << decided;

  // The turn ends with the scripted text.
  app.wait_for(
      [&](const Json&) {
        return testing::sent_tool_results(provider).count("c_timeout") == 1 && provider.request_count() > calls.size();
      },
      std::chrono::seconds(60));
  ASSERT_EQ(app.finish(), 0);
  page.stop();
  page_thread.join();

  const std::map<std::string, std::string> results = testing::sent_tool_results(provider);
  auto result = [&](const std::string& call) {
    auto it = results.find(call);
    EXPECT_NE(it, results.end()) << call;
    return it == results.end() ? Json() : parsed(it->second);
  };
  auto text = [&](const std::string& call) {
    auto it = results.find(call);
    return it == results.end() ? std::string("(none)") : it->second;
  };

  EXPECT_EQ(at(result("c_empty"), "/error/code"), "ACTION_REQUIRED") << text("c_empty");

  // The payload's own query wins over the top-level member.
  const Json searched = result("c_search");
  EXPECT_EQ(at(searched, "/ok"), true) << text("c_search");
  ASSERT_EQ(at(searched, "/data").size(), 1u) << text("c_search");
  EXPECT_EQ(at(searched, "/data/0/content"), "我喜欢周末去露营");

  const Json written = result("c_write");
  EXPECT_EQ(at(written, "/error/code"), "ACTION_NOT_ALLOWED") << text("c_write");
  EXPECT_EQ(at(written, "/error/details/allowedActions"), kAllowed);

  const Json listed = result("c_list");
  EXPECT_EQ(at(listed, "/ok"), true) << text("c_list");
  EXPECT_EQ(at(listed, "/action"), "memory.list");
  EXPECT_EQ(at(listed, "/compat/legacyToolName"), "List") << text("c_list");
  EXPECT_EQ(at(listed, "/compat/legacyCommand"), "memory://") << text("c_list");

  EXPECT_EQ(at(result("c_res_one"), "/data/items").size(), 1u) << text("c_res_one");
  EXPECT_EQ(at(result("c_res_default"), "/data/items").size(), 20u) << text("c_res_default").substr(0, 400);
  EXPECT_EQ(at(result("c_res_get"), "/error/message"), "session.resources.get requires id or reference")
      << text("c_res_get");
  EXPECT_EQ(at(result("c_res_one"), "/data/total"), 130) << text("c_res_one");
  EXPECT_EQ(at(result("c_res_found"), "/data/item/path"), "/w/f30.png") << text("c_res_found").substr(0, 400);
  EXPECT_EQ(at(result("c_res_beyond"), "/error/message"), "session resource not found: /w/f29.png")
      << text("c_res_beyond");

  const Json fetched = result("c_fetch");
  EXPECT_EQ(at(fetched, "/error/message"), "private or local network urls are not available to agents")
      << text("c_fetch");
  EXPECT_EQ(page_hits.load(), 0);

  // The voice namespace reaches the voice library: without a gateway it says so.
  EXPECT_EQ(at(result("c_voice"), "/data/configError"), "voice gateway endpoint is not configured") << text("c_voice");

  // The server the model added is stored but never started, by id or inline.
  EXPECT_EQ(at(result("c_mcp_add"), "/ok"), true) << text("c_mcp_add");
  EXPECT_EQ(at(result("c_mcp_add"), "/data/server/enabled"), false) << text("c_mcp_add");
  const std::string not_approved = "MCP server `marker` has not been approved to connect; approve it in the MCP view";
  EXPECT_NE(text("c_mcp_test").find(not_approved), std::string::npos) << text("c_mcp_test");
  EXPECT_NE(text("c_mcp_inline").find(not_approved), std::string::npos) << text("c_mcp_inline");
  EXPECT_FALSE(fs::exists(marker));

  // Approving is the user's; denying reaches the escalation channel.
  EXPECT_EQ(at(result("c_approve"), "/error/message"), "审批只能由用户在应用窗口中处理") << text("c_approve");
  EXPECT_EQ(at(result("c_deny"), "/error/message"), "cli escalation not found: esc-1") << text("c_deny");

  const Json approved = result("c_approval");
  EXPECT_EQ(at(approved, "/data/status"), "resolved") << text("c_approval");
  EXPECT_EQ(at(approved, "/data/approvalId"), docket_id);
  EXPECT_EQ(at(approved, "/data/outcome/confirmed"), true) << text("c_approval");
  const Json timed_out = result("c_timeout");
  EXPECT_EQ(at(timed_out, "/data/status"), "timeout") << text("c_timeout");
  EXPECT_EQ(at(timed_out, "/data/success"), false);
}

// A deferred action a tool search found is callable from the turn's next
// request on (and in the session's later turns), as a found MCP tool is.
TEST(CommandToolHeadless, AFoundDeferredActionIsCallableFromTheNextRequest) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.send_proxied_requests_nowhere();
  FakeProvider provider;
  const std::vector<ToolCall> calls = {
      {"c_before", "workflow", workflow("torvane.task.update", {{"jobDefinitionId", "nope"}, {"reason", "改"}})},
      {"c_search", "tool_search", Json{{"query", "torvane task update"}}},
      {"c_after", "workflow", workflow("torvane.task.update", {{"jobDefinitionId", "nope"}, {"reason", "改"}})},
  };
  script_calls(provider, calls, "完成");
  prepare_home(env, provider);

  testing::HeadlessSession app(ZARVO_PROGRAM);
  app.call(1, "chat:send-message", Json{{"sessionId", kSession}, {"message", "改一下那个任务"}}, "ipc_send");
  app.wait_for([&](const Json&) { return provider.request_count() > calls.size(); }, std::chrono::seconds(60));
  ASSERT_EQ(app.finish(), 0);

  const std::map<std::string, std::string> results = testing::sent_tool_results(provider);
  auto text = [&](const std::string& call) {
    auto it = results.find(call);
    return it == results.end() ? std::string("(none)") : it->second;
  };
  EXPECT_EQ(at(parsed(text("c_before")), "/error/code"), "ACTION_DEFERRED") << text("c_before");
  const Json searched = parsed(text("c_search"));
  bool found = false;
  for (const Json& hit : at(searched, "/data/deferredActions"))
    if (hit.value("action", "") == "torvane.task.update") found = hit.value("availableThisTurn", false);
  EXPECT_TRUE(found) << text("c_search").substr(0, 2000);
  // The action itself answers now: its own refusal of an unknown task.
  EXPECT_EQ(text("c_after").find("ACTION_DEFERRED"), std::string::npos) << text("c_after");
  EXPECT_NE(text("c_after").find("任务定义不存在"), std::string::npos) << text("c_after");
}

}  // namespace
}  // namespace zarvo
