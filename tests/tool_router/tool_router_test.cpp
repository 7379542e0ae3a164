// The tool router against a hand-made session tool policy: which calls are
// routed where, and the code, message, tool, action and details of every
// refusal.
#include <gtest/gtest.h>

#include "tools/catalog/action_catalog.h"
#include "tools/router/tool_router.h"

namespace zarvo {
namespace {

Json J(const char* text) { return Json::parse(text); }

McpToolDescriptor mcp_tool(std::string server, std::string callable, std::optional<std::string> description) {
  McpToolDescriptor entry;
  entry.server_id = server;
  entry.server_name = server + " server";
  entry.raw_tool_name = callable + "_raw";
  entry.callable_name = std::move(callable);
  entry.description = std::move(description);
  entry.input_schema = Json::object();
  return entry;
}

SessionToolPolicy chat_policy() {
  SessionToolPolicy policy;
  policy.runtime_mode = "team";
  policy.internal_tools = {"shell", "resource", "workflow"};
  for (const char* name : {"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"}) {
    policy.visible_tools.push_back(*builtin_tool_spec(name));
  }
  for (const char* name : {"memory.search", "manuscripts.list"}) {
    const ActionDescriptor* row = find_catalog_action(name);
    EXPECT_NE(row, nullptr) << name;
    if (row) policy.direct_actions.push_back(*row);
  }
  policy.deferred_actions.push_back(DeferredAction{"memory.add", "memory", "Add a memory", {"team"}, true, false});
  policy.deferred_namespaces = {"memory"};
  policy.fingerprint = "0123456789abcdef";
  return policy;
}

SessionToolPolicy mcp_policy() {
  SessionToolPolicy policy = chat_policy();
  policy.direct_mcp_tools = {mcp_tool("files", "files__read", "Read a file"), mcp_tool("files", "workflow", {})};
  policy.deferred_mcp_tools = {mcp_tool("web", "web__fetch", std::nullopt)};
  policy.mcp_namespaces = {"files", "web"};
  return policy;
}

Json refusal_of(const SessionToolPolicy& policy, const std::string& name, const Json& arguments) {
  auto routed = route_tool_call(policy, name, arguments);
  EXPECT_FALSE(routed.ok()) << name << " " << arguments.dump();
  if (routed.ok()) return Json();
  EXPECT_EQ(routed.error_kind(), ErrorKind::Refused);
  Json refusal = Json::parse(routed.error());
  // Every refusal is compact and stamped with the plan's fingerprint.
  EXPECT_EQ(json_compact_text(refusal), routed.error());
  EXPECT_EQ(refusal["error"]["details"]["toolPlanFingerprint"], policy.fingerprint);
  EXPECT_EQ(refusal["ok"], false);
  return refusal;
}

const Json kVisible = J(R"(["Read","List","Search","Write","Operate","shell","tool_search"])");

TEST(ToolRouter, Refusals) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* code;
    const char* message;
    std::optional<std::string> tool;
    std::optional<std::string> action;
  };
  const Case cases[] = {
      {" zarvo_list_spaces ",
       "{}",
       "LEGACY_TOOL_ALIAS_DISABLED",
       "legacy tool alias ` zarvo_list_spaces ` is disabled for this session; use the canonical tools shown in visibleTools",
       " zarvo_list_spaces ",
       {}},
      {"editor",
       "{}",
       "LEGACY_TOOL_ALIAS_DISABLED",
       "legacy tool alias `editor` is disabled for this session; use the canonical tools shown in visibleTools",
       "editor",
       {}},
      {"Operate",
       "null",
       "MISSING_OPERATE_FIELDS",
       "Operate requires structured resource and operation fields",
       "Operate",
       {}},
      {" Operate",
       R"({"resource":"memory","operation":" "})",
       "MISSING_OPERATE_FIELDS",
       "Operate requires non-empty resource and operation fields",
       "Operate",
       {}},
      {"Operate", R"({"resource":"Manuscripts","operation":"write_current"})", "MANUSCRIPT_WRITE_REQUIRES_WRITE",
       "Use Write(path=\"manuscripts://current\", content=\"完整正文\") instead of Operate for manuscript body saves",
       "Operate", "manuscripts.writeCurrent"},
      {"Operate", R"({"resource":"manuscript","operation":"Write-Current"})", "MANUSCRIPT_WRITE_REQUIRES_WRITE",
       "Use Write(path=\"manuscripts://current\", content=\"完整正文\") instead of Operate for manuscript body saves",
       "Operate", "manuscripts.writeCurrent"},
      {"workflow",
       R"({"command":"spaces list"})",
       "LEGACY_COMMAND_DISABLED",
       "legacy workflow command strings are disabled for this session; use Operate with a structured resource and operation",
       "workflow",
       {}},
      {"read", "{}", "TOOL_NOT_AVAILABLE", "tool `read` is not available in this turn", "read", {}},
      {"read_mcp_resource",
       "{}",
       "TOOL_NOT_AVAILABLE",
       "tool `read_mcp_resource` is not available in this turn",
       "read_mcp_resource",
       {}},
      {"workflow", R"({"action":" memory.add "})", "ACTION_DEFERRED",
       "action `memory.add` is available but not directly exposed in this turn", "workflow", "memory.add"},
      {"Operate", R"({"resource":"memory","operation":"create"})", "ACTION_DEFERRED",
       "action `memory.add` is available but not directly exposed in this turn", "workflow", "memory.add"},
      {"Read", R"({"path":"manuscripts://current"})", "ACTION_NOT_AVAILABLE",
       "action `manuscripts.readCurrent` is not available in this runtime", "workflow", "manuscripts.readCurrent"},
      {"workflow", R"({"action":"spaces.list"})", "ACTION_NOT_AVAILABLE",
       "action `spaces.list` is not available in this runtime", "workflow", "spaces.list"},
      {"workflow", R"({"command":"spaces list","action":"memory.recall"})", "ACTION_NOT_AVAILABLE",
       "action `memory.recall` is not available in this runtime", "workflow", "memory.recall"},
  };
  const SessionToolPolicy policy = chat_policy();
  for (const Case& c : cases) {
    Json refusal = refusal_of(policy, c.name, J(c.arguments));
    EXPECT_EQ(refusal["error"]["code"], c.code) << c.name << " " << c.arguments;
    EXPECT_EQ(refusal["error"]["message"], c.message) << c.name;
    EXPECT_EQ(refusal.value("tool", Json()), c.tool ? Json(*c.tool) : Json()) << c.name;
    EXPECT_EQ(refusal.value("action", Json()), c.action ? Json(*c.action) : Json()) << c.name;
    const bool deferred = std::string(c.code).find("DEFERRED") != std::string::npos;
    EXPECT_EQ(refusal["error"]["retryable"], deferred) << c.name;
  }
}

TEST(ToolRouter, RefusalDetails) {
  const SessionToolPolicy policy = chat_policy();
  EXPECT_EQ(refusal_of(policy, "Operate", J(R"({"resource":"memory","operation":" "})"))["error"]["details"],
            J(R"({"requiredFields":["resource","operation"],"receivedFields":["operation","resource"],
                  "visibleTools":["Read","List","Search","Write","Operate","shell","tool_search"],
                  "toolPlanFingerprint":"0123456789abcdef"})"));
  EXPECT_EQ(refusal_of(policy, "Operate", J(R"({"resource":"manuscripts","operation":"run"})"))["error"]["details"],
            J(R"({"suggestedTool":"Write","suggestedArguments":{"path":"manuscripts://current","content":"完整正文"},
                  "toolPlanFingerprint":"0123456789abcdef"})"));
  EXPECT_EQ(refusal_of(policy, "workflow", J(R"({"action":"memory.add"})"))["error"]["details"],
            J(R"({"suggestedAction":"tool_search","queryHint":"memory Add a memory","deferredNamespaces":["memory"],
                  "toolPlanFingerprint":"0123456789abcdef"})"));
  EXPECT_EQ(refusal_of(policy, "workflow", J(R"({"action":"x.y"})"))["error"]["details"],
            J(R"({"runtimeMode":"team","directActions":["memory.search","manuscripts.list"],
                  "toolPlanFingerprint":"0123456789abcdef"})"));
  EXPECT_FALSE(refusal_of(policy, "read", Json::object())["error"]["details"].contains("normalizedToolName"));
  EXPECT_EQ(refusal_of(policy, "read", Json::object())["error"]["details"]["visibleTools"], kVisible);
}

TEST(ToolRouter, WriteTargets) {
  SessionToolPolicy policy = chat_policy();
  // No list: no check (the translated manuscript write then runs by its note).
  auto open = route_tool_call(policy, "Write", J(R"({"path":"manuscripts://current","content":"c"})"));
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_EQ(open.value().normalized_tool_name, "workflow");
  EXPECT_EQ(open.value().arguments["action"], "manuscripts.writeCurrent");

  policy.allowed_write_targets = {"manuscripts://current"};
  EXPECT_TRUE(route_tool_call(policy, "Write", J(R"({"path":"  manuscripts://current  ","content":"c"})")).ok());
  Json refusal = refusal_of(policy, "Write", J(R"({"path":" notes.md "})"));
  EXPECT_EQ(refusal["error"]["code"], "WRITE_TARGET_NOT_ALLOWED");
  EXPECT_EQ(refusal["error"]["message"], "Write target `notes.md` is not available in this turn");
  EXPECT_EQ(refusal["error"]["details"]["allowedWriteTargets"], J(R"(["manuscripts://current"])"));
  EXPECT_EQ(refusal["tool"], "Write");
  EXPECT_EQ(refusal_of(policy, "Write", Json("x"))["error"]["message"],
            "Write target `` is not available in this turn");
}

TEST(ToolRouter, HostToolsAreRoutedTranslated) {
  const SessionToolPolicy policy = chat_policy();
  struct Case {
    const char* name;
    const char* arguments;
    const char* tool;
    const char* input;
  };
  const Case cases[] = {
      {"Read", R"({"path":"notes.md"})", "resource",
       R"({"action":"workspace.read","path":"notes.md","__compat":{"legacyToolName":"Read","translatedAction":"workspace.read"}})"},
      {"List", R"({"path":"manuscripts://"})", "workflow",
       R"({"action":"manuscripts.list","payload":{},"__compat":{"legacyToolName":"List",
           "legacyCommand":"manuscripts://","translatedAction":"manuscripts.list"}})"},
      {"bash", R"({"command":"ls"})", "shell", R"({"command":"ls"})"},
      {"tool_search", R"({"query":"q"})", "tool_search", R"({"query":"q"})"},
      {"Operate", R"({"resource":"memory","operation":"search","input":{"query":"q"}})", "workflow",
       R"({"action":"memory.search","payload":{"query":"q"},"__compat":{"legacyToolName":"Operate",
           "legacyCommand":"memory.search","translatedAction":"memory.search"}})"},
      {"workflow", R"({"command":"spaces list","action":"memory.search"})", "workflow",
       R"({"command":"spaces list","action":"memory.search"})"},
      {"workflow", R"({"payload":{}})", "workflow", R"({"payload":{},"__compat":{"legacyToolName":"workflow"}})"},
  };
  for (const Case& c : cases) {
    auto routed = route_tool_call(policy, c.name, J(c.arguments));
    ASSERT_TRUE(routed.ok()) << c.name << " " << routed.error();
    EXPECT_EQ(routed.value().normalized_tool_name, c.tool) << c.name;
    EXPECT_EQ(routed.value().arguments, J(c.input)) << c.name << " got " << routed.value().arguments.dump();
    EXPECT_EQ(routed.value().tool_plan_fingerprint, policy.fingerprint);
    EXPECT_FALSE(routed.value().mcp_tool);
    EXPECT_FALSE(routed.value().mcp_resource);
  }
}

TEST(ToolRouter, ToolsOutsideThePolicy) {
  SessionToolPolicy policy = chat_policy();
  policy.internal_tools = {"resource"};
  policy.visible_tools = {*builtin_tool_spec("Read")};
  // "bash" is neither offered nor is "shell": refused with the translation named.
  Json refusal = refusal_of(policy, "bash", J(R"({"command":"ls"})"));
  EXPECT_EQ(refusal["error"]["code"], "TOOL_NOT_AVAILABLE");
  EXPECT_EQ(refusal["error"]["message"], "tool `bash` is not available in this turn");
  EXPECT_EQ(refusal["tool"], "shell");
  EXPECT_EQ(refusal["error"]["details"]["normalizedToolName"], "shell");
  // "List" is not visible, but its family is internal.
  EXPECT_TRUE(route_tool_call(policy, "List", Json::object()).ok());
}

TEST(ToolRouter, McpTools) {
  const SessionToolPolicy policy = mcp_policy();
  auto direct = route_tool_call(policy, "files__read", J(R"({"path":"a"})"));
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(direct.value().normalized_tool_name, "files__read");
  EXPECT_EQ(direct.value().mcp_tool, policy.direct_mcp_tools[0]);
  EXPECT_EQ(direct.value().arguments, J(R"({"path":"a"})"));
  EXPECT_EQ(route_tool_call(policy, "files__read", Json::array()).value().arguments, Json::object());

  // An MCP tool named like a host family wins over the family.
  auto shadow = route_tool_call(policy, "workflow", J(R"({"action":"nope"})"));
  ASSERT_TRUE(shadow.ok());
  ASSERT_TRUE(shadow.value().mcp_tool);
  EXPECT_EQ(shadow.value().mcp_tool->server_id, "files");

  auto resource = route_tool_call(policy, "read_mcp_resource", J(R"({"serverId":"files"})"));
  ASSERT_TRUE(resource.ok());
  EXPECT_EQ(resource.value().mcp_resource, McpResourceTool::ReadResource);
  EXPECT_FALSE(resource.value().mcp_tool);
  EXPECT_EQ(route_tool_call(policy, "list_mcp_resource_templates", Json()).value().mcp_resource,
            McpResourceTool::ListResourceTemplates);

  Json deferred = refusal_of(policy, "web__fetch", Json::object());
  EXPECT_EQ(deferred["error"]["code"], "TOOL_DEFERRED");
  EXPECT_EQ(deferred["error"]["message"], "MCP tool `web__fetch` is available but not directly exposed in this turn");
  EXPECT_EQ(deferred["error"]["retryable"], true);
  EXPECT_EQ(deferred["tool"], "web__fetch");
  EXPECT_EQ(deferred["error"]["details"],
            J(R"({"suggestedAction":"tool_search","queryHint":"web server ","deferredMcpNamespaces":["files","web"],
                  "toolPlanFingerprint":"0123456789abcdef"})"));
  // Names are matched as sent: blanks make it a different, unknown tool.
  EXPECT_EQ(refusal_of(policy, " files__read", Json::object())["error"]["code"], "TOOL_NOT_AVAILABLE");
}

TEST(ToolRouter, WorkflowActionCheck) {
  const SessionToolPolicy policy = chat_policy();
  EXPECT_EQ(route_workflow_action(policy, J(R"({"action":" "})")), std::nullopt);
  EXPECT_EQ(route_workflow_action(policy, J(R"({"command":"x"})")), std::nullopt);
  EXPECT_EQ(route_workflow_action(policy, J(R"({"action":"memory.search"})")), std::nullopt);
  EXPECT_EQ(route_workflow_action(policy, J(R"({"action":"manuscripts.writeCurrent",
      "__compat":{"legacyToolName":"Write","legacyCommand":" MANUSCRIPTS://current "}})")),
            std::nullopt);
  for (const char* note : {R"({"legacyToolName":"Operate","legacyCommand":"manuscripts://current"})",
                           R"({"legacyToolName":"Write","legacyCommand":"manuscripts://a.md"})", R"("Write")"}) {
    Json arguments{{"action", "manuscripts.writeCurrent"}, {"__compat", J(note)}};
    auto refusal = route_workflow_action(policy, arguments);
    ASSERT_TRUE(refusal) << note;
    EXPECT_EQ(Json::parse(*refusal)["error"]["code"], "ACTION_NOT_AVAILABLE");
  }
}

TEST(ToolRouter, OfferedTools) {
  const SessionToolPolicy policy = mcp_policy();
  EXPECT_TRUE(is_offered_tool(policy, "Read"));
  EXPECT_TRUE(is_offered_tool(policy, "bash"));  // family "shell" is internal
  EXPECT_TRUE(is_offered_tool(policy, " Read "));
  EXPECT_TRUE(is_offered_tool(policy, "web__fetch"));
  EXPECT_TRUE(is_offered_tool(policy, "list_mcp_resources"));
  EXPECT_FALSE(is_offered_tool(chat_policy(), "list_mcp_resources"));
  EXPECT_FALSE(is_offered_tool(policy, "read"));
}

}  // namespace
}  // namespace zarvo
