// MCP tool and resource calls on a real application state: the approval
// round trip and what counts as a confirmation, the events and session
// traces, and the server checks made before the (absent) MCP client is asked.
#include <gtest/gtest.h>

#include <map>

#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "records/session_runtime_records.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/executor/mcp_resource_call.h"
#include "tools/executor/mcp_tool_call.h"
#include "tools/tool_route.h"

namespace zarvo {
namespace {

constexpr const char* kNotApproved = "MCP server `Files` has not been approved to connect; approve it in the MCP view";

Json J(const char* text) { return Json::parse(text); }

class McpCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json::object()));
  }

  void add_server(const std::string& id, const std::string& name, bool enabled, const char* oauth = "null") {
    McpServerRecord server;
    server.id = id;
    server.name = name;
    server.enabled = enabled;
    server.transport = "stdio";
    server.oauth = J(oauth);
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_list<McpServerRecord>(store).push_back(server);
      return false;
    }));
  }

  McpToolDescriptor tool(bool destructive = true) const {
    McpToolDescriptor entry;
    entry.server_id = "srv";
    entry.server_name = "Files";
    entry.raw_tool_name = "delete_file";
    entry.callable_name = "files__delete_file";
    entry.input_schema = Json::object();
    entry.destructive_hint = destructive;
    entry.destructive_annotation = destructive;
    return entry;
  }

  ToolRouteOutcome route(const Json& arguments) const {
    ToolRouteOutcome outcome;
    outcome.normalized_tool_name = "files__delete_file";
    outcome.arguments = arguments;
    outcome.mcp_tool = tool();
    return outcome;
  }

  InteractiveToolContext ctx(std::optional<std::string> session, std::optional<std::string> call_id) {
    return InteractiveToolContext{*state, "chat", std::move(session), std::move(call_id)};
  }

  // The envelopes of "runtime:event" of one type, in order.
  std::vector<Json> runtime_events(const std::string& type) {
    std::vector<Json> found;
    for (const auto& event : sink->named("runtime:event")) {
      Json envelope = event.payload();
      if (envelope["eventType"] == type) found.push_back(std::move(envelope));
    }
    return found;
  }

  std::vector<std::string> checkpoint_types() {
    std::vector<std::string> types;
    EXPECT_TRUE(with_store(*state, [&](const AppStore& store) {
                  for (const auto& c : store_list<SessionCheckpointRecord>(store)) types.push_back(c.checkpoint_type);
                  return true;
                }).ok());
    return types;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  testing::ScopedRecordingSink sink;
};

TEST_F(McpCalls, UnknownServerSendsNothing) {
  auto r = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(Json::object()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "MCP server `srv` is not configured");
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(McpCalls, ApprovalRoundTrip) {
  add_server("srv", "Files", true);
  const Json arguments = J(R"({"path":"a.txt"})");
  auto first = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(arguments));
  ASSERT_FALSE(first.ok());
  const Json refusal = Json::parse(first.error());
  EXPECT_EQ(json_compact_text(refusal), first.error());
  EXPECT_EQ(refusal["ok"], false);
  EXPECT_EQ(refusal["tool"], "files__delete_file");
  EXPECT_EQ(refusal["error"]["code"], "MCP_APPROVAL_REQUIRED");
  EXPECT_EQ(refusal["error"]["message"], "MCP tool call requires approval before execution");
  EXPECT_EQ(refusal["error"]["retryable"], true);
  const Json approval = refusal["error"]["approval"];
  EXPECT_EQ(approval["approvalId"], "mcp:srv:delete_file:c1");
  EXPECT_EQ(approval["sourceKey"], "mcp:srv:delete_file:c1");
  EXPECT_EQ(approval["sourceKind"], "mcp_tool");
  EXPECT_EQ(approval["sessionId"], "s1");
  EXPECT_EQ(approval["callId"], "c1");
  EXPECT_EQ(approval["status"], "pending");
  EXPECT_EQ(approval["details"]["title"], "调用 MCP 工具 delete_file");
  EXPECT_EQ(approval["details"]["description"], "files__delete_file 将调用 MCP server Files 的工具 delete_file");
  EXPECT_EQ(approval["details"]["impact"], "该 MCP 工具声明为 destructive，可能修改外部系统或本地数据。");
  EXPECT_EQ(approval["metadata"]["approvalMode"], "destructive");
  EXPECT_EQ(approval["metadata"]["argumentsDigest"], mcp_arguments_digest(arguments));
  EXPECT_EQ(runtime_events("runtime:mcp-tool-approval-required").size(), 1u);
  EXPECT_EQ(checkpoint_types(), std::vector<std::string>{"mcp.tool.approval_required"});

  ASSERT_TRUE(resolve_runtime_approval(*state, "mcp:srv:delete_file:c1", true).ok());
  sink->clear();
  // Confirmed: the call goes on to the MCP client, which refuses a server
  // the user has not approved to connect.
  auto second = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(arguments));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), kNotApproved);
  const auto starts = runtime_events("runtime:mcp-tool-start");
  ASSERT_EQ(starts.size(), 1u);
  const Json start = starts[0]["payload"];
  EXPECT_EQ(start["toolTimeoutMs"], 60000);
  EXPECT_EQ(start["callId"], "c1");
  const auto ends = runtime_events("runtime:mcp-tool-end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["payload"]["success"], false);
  EXPECT_EQ(ends[0]["payload"]["error"], kNotApproved);
  EXPECT_EQ(checkpoint_types(),
            (std::vector<std::string>{"mcp.tool.approval_required", "mcp.tool.start", "mcp.tool.end"}));
}

TEST_F(McpCalls, AConfirmationCoversOneKeySessionAndArguments) {
  add_server("srv", "Files", true);
  const Json arguments = J(R"({"path":"a.txt"})");
  ASSERT_FALSE(run_mcp_tool_call(ctx("s1", "c1"), tool(), route(arguments)).ok());
  ASSERT_TRUE(resolve_runtime_approval(*state, "mcp:srv:delete_file:c1", true).ok());
  struct Case {
    const char* what;
    std::optional<std::string> session;
    std::string call_id;
    Json arguments;
  };
  const Case cases[] = {
      {"other arguments", "s1", "c1", J(R"({"path":"b.txt"})")},
      {"other session", "s2", "c1", arguments},
      {"no session", std::nullopt, "c1", arguments},
      {"other call id", "s1", "c2", arguments},
  };
  for (const Case& c : cases) {
    auto r = run_mcp_tool_call(ctx(c.session, c.call_id), tool(), route(c.arguments));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(Json::parse(r.error())["error"]["code"], "MCP_APPROVAL_REQUIRED") << c.what;
  }
  // The same key, session and arguments (keys in any order) still run.
  auto same = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(J(R"({"path":"a.txt"})")));
  EXPECT_EQ(same.error(), kNotApproved);
}

TEST_F(McpCalls, WithoutACallIdTheToolNameIsTheKey) {
  add_server("srv", "Files", true, R"({"zarvo":{"approvalMode":"always"}})");
  auto r = run_mcp_tool_call(ctx(std::nullopt, std::nullopt), tool(false), route(Json::object()));
  ASSERT_FALSE(r.ok());
  const Json approval = Json::parse(r.error())["error"]["approval"];
  EXPECT_EQ(approval["approvalId"], "mcp:srv:delete_file:files__delete_file");
  EXPECT_EQ(approval["sessionId"], nullptr);
  EXPECT_EQ(approval["details"]["impact"], "该 MCP server 策略要求调用前确认。");
  // Without a session the events still go out, but nothing is traced.
  const auto events = runtime_events("runtime:mcp-tool-approval-required");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["sessionId"], nullptr);
  EXPECT_TRUE(checkpoint_types().empty());
}

TEST_F(McpCalls, WhenApprovalIsNeeded) {
  auto record = [](const char* oauth) {
    McpServerRecord server;
    server.id = "srv";
    server.enabled = true;
    server.oauth = J(oauth);
    return server;
  };
  struct Case {
    const char* oauth;
    bool destructive;
    bool needed;
  };
  const Case cases[] = {
      {"null", false, false},
      {"null", true, true},
      {R"({"zarvo":{"approvalMode":"unknown"}})", true, true},
      {R"({"zarvo":{"approvalMode":"always"}})", false, true},
      {R"({"zarvo":{"approvalMode":"always","perTool":{" DELETE_FILE ":"never"}}})", true, false},
      {R"({"zarvo":{"approvalMode":"never"}})", true, false},
      {R"({"zarvo":{"approvalMode":"never","disabledTools":["delete_file"]}})", false, true},
      {R"({"zarvo":{"approvalMode":"never","perTool":{"delete_file":{"approvalMode":"always"}}}})", false, true},
  };
  for (const Case& c : cases) {
    const McpServerRecord server = record(c.oauth);
    EXPECT_EQ(mcp_call_needs_approval(server, effective_mcp_server_config(server).policy, tool(c.destructive)), c.needed)
        << c.oauth << " destructive " << c.destructive;
  }
}

TEST_F(McpCalls, ServerChecksAfterApproval) {
  add_server("srv", "Files", false, R"({"zarvo":{"approvalMode":"never"}})");
  auto disabled = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(Json::object()));
  EXPECT_EQ(disabled.error(), "MCP server `Files` is disabled");
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store_list<McpServerRecord>(store)[0].enabled = true;
    store_list<McpServerRecord>(store)[0].oauth =
        J(R"({"zarvo":{"approvalMode":"never","perTool":{"delete_file":{"enabled":false}}}})");
    return false;
  }));
  // A tool the policy switches off needs approval; once confirmed, it is refused.
  auto first = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(Json::object()));
  ASSERT_EQ(Json::parse(first.error())["error"]["code"], "MCP_APPROVAL_REQUIRED");
  ASSERT_TRUE(resolve_runtime_approval(*state, "mcp:srv:delete_file:c1", true).ok());
  auto second = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(Json::object()));
  EXPECT_EQ(second.error(), "MCP tool `delete_file` is disabled by server policy");
}

TEST_F(McpCalls, ResourceTools) {
  add_server("a", "Alpha", false);
  add_server("b", "Beta", false);
  struct Case {
    McpResourceTool kind;
    const char* arguments;
    std::optional<std::string> error;  // none: success
    const char* result;
  };
  const Case cases[] = {
      {McpResourceTool::ListResources, "{}", {}, R"({"success":true,"kind":"mcp_resources","resources":[]})"},
      {McpResourceTool::ListResourceTemplates,
       R"({"serverId":"  "})",
       {},
       R"({"success":true,"kind":"mcp_resource_templates","resourceTemplates":[]})"},
      {McpResourceTool::ListResources,
       R"({"serverId":"zzz"})",
       {},
       R"({"success":true,"kind":"mcp_resources","resources":[]})"},
      {McpResourceTool::ListResources, R"({"serverId":"a"})", "MCP server `Alpha` is disabled", ""},
      {McpResourceTool::ListResources,
       R"({"serverId":5,"server_id":"a"})",
       {},
       R"({"success":true,"kind":"mcp_resources","resources":[]})"},
      {McpResourceTool::ListResources, R"({"server_id":" b "})", "MCP server `Beta` is disabled", ""},
      {McpResourceTool::ReadResource, "{}", "read_mcp_resource requires serverId", ""},
      {McpResourceTool::ReadResource, R"({"serverId":"a","uri":" "})", "read_mcp_resource requires uri", ""},
      {McpResourceTool::ReadResource, R"({"serverId":"zzz","uri":"file:///x"})", "MCP server `zzz` is not configured",
       ""},
      {McpResourceTool::ReadResource, R"({"serverId":"a","uri":"file:///x"})", "MCP server `Alpha` is disabled", ""},
  };
  for (const Case& c : cases) {
    sink->clear();
    ToolRouteOutcome routed;
    routed.normalized_tool_name = "list_mcp_resources";
    routed.arguments = J(c.arguments);
    auto r = run_mcp_resource_tool(ctx("s1", "c9"), routed, c.kind);
    EXPECT_EQ(runtime_events("runtime:mcp-resource-tool-start").size(), 1u) << c.arguments;
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.arguments;
      EXPECT_EQ(r.error(), *c.error);
      EXPECT_TRUE(runtime_events("runtime:mcp-resource-tool-end").empty());
    } else {
      ASSERT_TRUE(r.ok()) << c.arguments << " " << r.error();
      EXPECT_EQ(r.value(), J(c.result));
      EXPECT_EQ(runtime_events("runtime:mcp-resource-tool-end").size(), 1u);
    }
  }
  // An enabled server is asked; it has not been approved to connect.
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store_list<McpServerRecord>(store)[1].enabled = true;
    return false;
  }));
  ToolRouteOutcome routed;
  routed.normalized_tool_name = "list_mcp_resources";
  routed.arguments = Json::object();
  EXPECT_EQ(run_mcp_resource_tool(ctx("s1", std::nullopt), routed, McpResourceTool::ListResources).error(),
            "MCP server `Beta` has not been approved to connect; approve it in the MCP view");
  const auto start = runtime_events("runtime:mcp-resource-tool-start").back()["payload"];
  EXPECT_EQ(start, J(R"({"callId":"list_mcp_resources","toolName":"list_mcp_resources","serverId":null})"));
}

TEST_F(McpCalls, HostEntries) {
  // No enabled server: the empty listing; the router then has no MCP tools.
  auto routed = dispatch_routed_tool_call(ctx("s1", "c1"), "read_mcp_resource", Json::object());
  ASSERT_FALSE(routed.ok());
  EXPECT_EQ(Json::parse(routed.error())["error"]["code"], "TOOL_NOT_AVAILABLE");
  // An enabled server makes the listing fail; routing goes on without MCP tools.
  add_server("a", "Alpha", true);
  auto read = dispatch_routed_tool_call(ctx("s1", "c1"), "Read", J(R"({"path":"notes.md"})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().normalized_tool_name, "resource");
  EXPECT_EQ(read.value().tool_plan_fingerprint.size(), 16u);

  ToolRouteOutcome other;
  other.normalized_tool_name = " shell";
  EXPECT_FALSE(dispatch_shell_tool_call(ctx("s1", "c1"), other));
  EXPECT_FALSE(dispatch_tool_search_call(ctx("s1", "c1"), other));
  other.normalized_tool_name = "tool_search";
  other.arguments = J(R"({"query":"memory"})");
  auto search = dispatch_tool_search_call(ctx("s1", "c1"), other);
  ASSERT_TRUE(search && search->ok());
  EXPECT_EQ(search->value()["mcpTools"], Json::array());
  other.normalized_tool_name = "workflow";
  auto workflow = dispatch_shell_tool_call(ctx("s1", "c1"), other);
  ASSERT_TRUE(workflow);
  EXPECT_EQ(Json::parse(workflow->error())["error"]["code"], "ACTION_REQUIRED");
}

// A stand-in server: answers each request from a script and logs it.
struct ScriptedServers {
  std::vector<std::string> asked;
  std::map<std::string, Result<Json>> answers;  // by "server method"

  McpCallOutcome answer_of(const McpServerRecord& server, Json response) const {
    McpCallOutcome answer;
    answer.session.key = "k-" + server.id;
    answer.session.server_id = server.id;
    answer.session.call_count = 3;
    McpCapabilitySnapshot capabilities;
    capabilities.connection_strategy = "persistent";
    capabilities.tools_response = J(R"({"result":{"tools":[{"name":"delete_file"}]}})");
    answer.capabilities = std::make_shared<const McpCapabilitySnapshot>(std::move(capabilities));
    answer.response = std::move(response);
    return answer;
  }

  McpClientCalls calls() {
    McpClientCalls client;
    client.session_request = [this](AppState&, const McpServerRecord& server, const std::string& method,
                                    const Json&) -> Result<McpCallOutcome> {
      const std::string key = server.id + " " + method;
      asked.push_back(key);
      auto it = answers.find(key);
      if (it == answers.end()) return make_error("unscripted " + key);
      if (!it->second.ok()) return make_error(it->second.error());
      return answer_of(server, it->second.value());
    };
    client.read_resource = [this](AppState&, const McpServerRecord& server,
                                  const std::string& uri) -> Result<McpCallOutcome> {
      asked.push_back(server.id + " read " + uri);
      return answer_of(server, Json{{"result", {{"contents", Json::array()}}}});
    };
    client.call_tool = [this](AppState&, const std::vector<McpServerRecord>& servers, const McpToolDescriptor& entry,
                              const Json& arguments) -> Result<McpCallOutcome> {
      asked.push_back(entry.raw_tool_name + " " + json_compact_text(arguments));
      return answer_of(servers.front(), Json{{"result", {{"content", Json::array()}}}});
    };
    return client;
  }
};

TEST_F(McpCalls, ASuccessfulToolCall) {
  add_server("srv", "Files", true, R"({"zarvo":{"approvalMode":"never","toolTimeoutMs":3000,
      "perTool":{"delete_file":{"toolTimeoutMs":9000}}}})");
  ScriptedServers servers;
  auto r = run_mcp_tool_call(ctx("s1", "c1"), tool(), route(J(R"({"path":"a"})")), servers.calls());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(servers.asked, std::vector<std::string>{R"(delete_file {"path":"a"})"});
  const Json& result = r.value();
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["kind"], "mcp_tool");
  EXPECT_EQ(result["toolName"], "files__delete_file");
  EXPECT_EQ(result["rawToolName"], "delete_file");
  EXPECT_EQ(result["serverName"], "Files");
  // The server's time-out is reported, not the tool's own.
  EXPECT_EQ(result["toolTimeoutMs"], 3000);
  EXPECT_EQ(result["policy"]["perTool"]["delete_file"]["toolTimeoutMs"], 9000);
  EXPECT_EQ(result["response"], J(R"({"result":{"content":[]}})"));
  EXPECT_EQ(result["session"]["key"], "k-srv");
  EXPECT_EQ(result["capabilities"]["connectionStrategy"], "persistent");
  // The server's cached listing is not repeated in every answer to the model.
  EXPECT_TRUE(result["capabilities"].value("toolsResponse", Json()).is_null()) << result["capabilities"];
  const auto ends = runtime_events("runtime:mcp-tool-end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["payload"], J(R"({"callId":"c1","toolName":"files__delete_file","serverId":"srv",
                                       "serverName":"Files","rawToolName":"delete_file","success":true})"));
  EXPECT_EQ(runtime_events("runtime:mcp-tool-start")[0]["payload"]["toolTimeoutMs"], 3000);
  EXPECT_EQ(checkpoint_types(), (std::vector<std::string>{"mcp.tool.start", "mcp.tool.end"}));
}

TEST_F(McpCalls, ResourceListingsAcrossServers) {
  add_server("a", "Alpha", true);
  add_server("off", "Off", false);
  add_server("b", "Beta", true);
  ScriptedServers servers;
  servers.answers.emplace("a resources/list", J(R"({"result":{"resources":[{"uri":"file:///1","name":" one "},
                                                                          {"uri":7},{"uri":"file:///2"}]}})"));
  servers.answers.emplace("b resources/list",
                          J(R"({"result":{"resources":[{"uri":"mem://3","mimeType":"text/plain"}]}})"));
  servers.answers.emplace("a resources/templates/list", J(R"({"result":{}})"));
  servers.answers.emplace("b resources/templates/list", Result<Json>(make_error("broken pipe")));
  ToolRouteOutcome routed;
  routed.normalized_tool_name = "list_mcp_resources";
  routed.arguments = Json::object();

  auto listed = run_mcp_resource_tool(ctx("s1", "c1"), routed, McpResourceTool::ListResources, servers.calls());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value()["resources"], J(R"([
      {"serverId":"a","serverName":"Alpha","uri":"file:///1","name":"one","title":null,"description":null,"mimeType":null},
      {"serverId":"a","serverName":"Alpha","uri":"file:///2","name":null,"title":null,"description":null,"mimeType":null},
      {"serverId":"b","serverName":"Beta","uri":"mem://3","name":null,"title":null,"description":null,"mimeType":"text/plain"}])"));
  EXPECT_EQ(checkpoint_types(), (std::vector<std::string>{"mcp.resource.start", "mcp.resource.end"}));

  // One failing server fails the whole listing, after the servers before it.
  servers.asked.clear();
  auto templates =
      run_mcp_resource_tool(ctx("s1", "c1"), routed, McpResourceTool::ListResourceTemplates, servers.calls());
  ASSERT_FALSE(templates.ok());
  EXPECT_EQ(templates.error(), "broken pipe");
  EXPECT_EQ(servers.asked, (std::vector<std::string>{"a resources/templates/list", "b resources/templates/list"}));

  routed.normalized_tool_name = "read_mcp_resource";
  routed.arguments = J(R"({"server_id":"b","uri":" mem://3 "})");
  auto read = run_mcp_resource_tool(ctx("s1", std::nullopt), routed, McpResourceTool::ReadResource, servers.calls());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(servers.asked.back(), "b read mem://3");
  EXPECT_EQ(read.value()["uri"], "mem://3");
  EXPECT_EQ(read.value()["kind"], "mcp_resource");
  EXPECT_EQ(read.value()["serverName"], "Beta");
  EXPECT_EQ(runtime_events("runtime:mcp-resource-tool-end").back()["payload"],
            J(R"({"callId":"read_mcp_resource","toolName":"read_mcp_resource","serverId":"b","success":true})"));
}

}  // namespace
}  // namespace zarvo
