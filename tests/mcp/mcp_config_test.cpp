// A server record's effective settings and tool policy, the per-tool
// settings reader, the policy's JSON form, resource items and the listing's
// fingerprint.
#include <gtest/gtest.h>

#include "mcp/mcp_resource_info.h"
#include "mcp/mcp_server_config.h"
#include "mcp/mcp_servers.h"

namespace zarvo {
namespace {

Json J(const char* text) { return Json::parse(text); }

McpServerRecord server_with(const char* oauth) {
  McpServerRecord record;
  record.id = "s1";
  record.name = "Files";
  record.enabled = true;
  record.transport = "stdio";
  record.oauth = J(oauth);
  return record;
}

TEST(McpServerConfig, Defaults) {
  for (const char* oauth : {"null", "{}", R"({"zarvo":5})", R"({"other":{"toolTimeoutMs":9000}})", "[1]"}) {
    const McpEffectiveServerConfig config = effective_mcp_server_config(server_with(oauth));
    EXPECT_EQ(config.id, "s1");
    EXPECT_EQ(config.name, "Files");
    EXPECT_TRUE(config.enabled);
    EXPECT_FALSE(config.required) << oauth;
    EXPECT_EQ(config.startup_timeout_ms, 15000u) << oauth;
    EXPECT_EQ(config.tool_timeout_ms, 60000u) << oauth;
    EXPECT_TRUE(config.supports_parallel_tool_calls);
    EXPECT_TRUE(config.elicitation_pauses_timeout);
    EXPECT_EQ(config.policy, McpToolPolicy{}) << oauth;
  }
}

TEST(McpServerConfig, PolicyObjectAndClamps) {
  struct Case {
    const char* oauth;
    uint64_t startup;
    uint64_t tool;
    McpToolApprovalMode mode;
  };
  const Case cases[] = {
      {R"({"zarvo":{"startupTimeoutMs":5,"toolTimeoutMs":900000,"approvalMode":" Never "}})", 1000, 600000,
       McpToolApprovalMode::Never},
      {R"({"policy":{"startupTimeoutMs":400000,"toolTimeoutMs":-1,"approvalMode":" ","defaultToolsApprovalMode":"required"}})",
       300000, 60000, McpToolApprovalMode::Always},
      {R"({"mcp":{"toolTimeoutMs":2500.5,"approvalMode":7,"defaultToolsApprovalMode":"trusted"}})", 15000, 60000,
       McpToolApprovalMode::Never},
      // The first of "zarvo", "policy", "mcp" present decides, even when empty.
      {R"({"zarvo":{},"policy":{"approvalMode":"always","toolTimeoutMs":2000}})", 15000, 60000,
       McpToolApprovalMode::Destructive},
      {R"({"mcp":{"approvalMode":"whatever","toolTimeoutMs":1234}})", 15000, 1234, McpToolApprovalMode::Destructive},
  };
  for (const Case& c : cases) {
    const McpEffectiveServerConfig config = effective_mcp_server_config(server_with(c.oauth));
    EXPECT_EQ(config.startup_timeout_ms, c.startup) << c.oauth;
    EXPECT_EQ(config.tool_timeout_ms, c.tool) << c.oauth;
    EXPECT_EQ(config.policy.approval_mode, c.mode) << c.oauth;
  }
}

TEST(McpServerConfig, ApprovalModes) {
  const std::pair<const char*, McpToolApprovalMode> cases[] = {
      {"never", McpToolApprovalMode::Never},           {" NONE ", McpToolApprovalMode::Never},
      {"Trusted", McpToolApprovalMode::Never},         {"always", McpToolApprovalMode::Always},
      {"require", McpToolApprovalMode::Always},        {"REQUIRED", McpToolApprovalMode::Always},
      {"", McpToolApprovalMode::Destructive},          {"destructive", McpToolApprovalMode::Destructive},
      {"nevermore", McpToolApprovalMode::Destructive},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(parse_mcp_approval_mode(text), mode) << text;
  EXPECT_EQ(mcp_approval_mode_to_value(McpToolApprovalMode::Never), "never");
  EXPECT_EQ(mcp_approval_mode_to_value(McpToolApprovalMode::Destructive), "destructive");
  EXPECT_EQ(mcp_approval_mode_to_value(McpToolApprovalMode::Always), "always");
}

TEST(McpServerConfig, PerToolSettings) {
  using Entry = std::optional<std::pair<std::string, McpPerToolPolicy>>;
  auto entry = [](std::optional<McpToolApprovalMode> mode, std::optional<bool> enabled,
                  std::optional<uint64_t> timeout) {
    return McpPerToolPolicy{mode, enabled, timeout};
  };
  EXPECT_EQ(load_tool_approval_settings("  ", J(R"("never")")), Entry());
  EXPECT_EQ(load_tool_approval_settings(" Read_File ", J(R"("never")")),
            Entry({"read_file", entry(McpToolApprovalMode::Never, {}, {})}));
  EXPECT_EQ(load_tool_approval_settings("t", J(R"({"approvalMode":5,"defaultToolsApprovalMode":"never"})")),
            Entry({"t", entry({}, {}, {})}));
  EXPECT_EQ(load_tool_approval_settings("t", J(R"({"approvalMode":""})")),
            Entry({"t", entry(McpToolApprovalMode::Destructive, {}, {})}));
  EXPECT_EQ(load_tool_approval_settings(
                "t", J(R"({"defaultToolsApprovalMode":"always","enabled":false,"toolTimeoutMs":10})")),
            Entry({"t", entry(McpToolApprovalMode::Always, false, 1000)}));
  EXPECT_EQ(load_tool_approval_settings("t", J(R"({"enabled":"no","toolTimeoutMs":-5})")),
            Entry({"t", entry({}, {}, {})}));
  EXPECT_EQ(load_tool_approval_settings("t", J("true")), Entry());

  // Two names folding alike: the later key wins; "per_tool" only when "perTool" is absent.
  auto config = effective_mcp_server_config(
      server_with(R"({"zarvo":{"perTool":{"A":"always","a ":"never"},"per_tool":{"b":"never"}}})"));
  ASSERT_EQ(config.policy.per_tool.size(), 1u);
  EXPECT_EQ(config.policy.per_tool.at("a").approval_mode, McpToolApprovalMode::Never);
}

TEST(McpServerConfig, PerToolMapComesFromPerToolWheneverItIsPresent) {
  struct Case {
    const char* oauth;
    std::vector<std::string> tools;
  };
  const Case cases[] = {
      {R"({"zarvo":{"per_tool":{"b":"never"}}})", {"b"}},
      {R"({"zarvo":{"perTool":{"a":"never"},"per_tool":{"b":"never"}}})", {"a"}},
      {R"({"zarvo":{"perTool":[1],"per_tool":{"b":"never"}}})", {}},
      {R"({"zarvo":{"perTool":null,"per_tool":{"b":"never"}}})", {}},
      {R"({"zarvo":{"perTool":"a","per_tool":{"b":"never"}}})", {}},
      {R"({"zarvo":{"perTool":7,"per_tool":{"b":"never"}}})", {}},
      {R"({"zarvo":{"perTool":{},"per_tool":{"b":"never"}}})", {}},
      {R"({"zarvo":{"per_tool":[{"b":"never"}]}})", {}},
  };
  for (const Case& c : cases) {
    const auto config = effective_mcp_server_config(server_with(c.oauth));
    std::vector<std::string> tools;
    for (const auto& entry : config.policy.per_tool) tools.push_back(entry.first);
    EXPECT_EQ(tools, c.tools) << c.oauth;
  }
}

TEST(McpServerConfig, EnabledToolsAndTimeouts) {
  const McpServerRecord record = server_with(R"({"zarvo":{
      "enabledTools":[" Read ","write",7,"  "],"disabledTools":["WRITE"],"toolTimeoutMs":5000,
      "perTool":{"read":{"toolTimeoutMs":700000},"list":{"enabled":false}}}})");
  const auto policy = effective_mcp_server_config(record).policy;
  EXPECT_EQ(policy.enabled_tools, (std::vector<std::string>{"Read", "write"}));
  const std::pair<const char*, bool> cases[] = {
      {"read", true}, {" READ ", true}, {"write", false}, {"list", false}, {"other", false},
  };
  for (const auto& [tool, enabled] : cases) EXPECT_EQ(is_mcp_tool_enabled(record, tool), enabled) << tool;
  EXPECT_TRUE(is_mcp_tool_enabled(server_with("null"), "anything"));
  EXPECT_FALSE(is_mcp_tool_enabled(server_with(R"({"zarvo":{"perTool":{"x":{"enabled":false}}}})"), "X"));

  EXPECT_EQ(mcp_tool_timeout_ms(record, "Read"), 600000u);
  EXPECT_EQ(mcp_tool_timeout_ms(record, "write"), 5000u);
  EXPECT_EQ(mcp_tool_timeout_ms(server_with("null"), "x"), 60000u);
}

TEST(McpServerConfig, PolicyValue) {
  const auto policy = effective_mcp_server_config(server_with(
      R"({"zarvo":{"approvalMode":"always","enabledTools":["a"],"perTool":{"B":{"enabled":true},"c":"never"}}})"));
  EXPECT_EQ(mcp_tool_policy_to_value(policy.policy), J(R"({
      "approvalMode":"always","enabledTools":["a"],"disabledTools":[],
      "perTool":{"b":{"approvalMode":null,"enabled":true,"toolTimeoutMs":null},
                 "c":{"approvalMode":"never","enabled":null,"toolTimeoutMs":null}}})"));
}

TEST(McpResourceItems, Reading) {
  auto resource = parse_mcp_resource("s", "S", J(R"({"uri":"","name":"  ","title":" T ","mime_type":"text/plain"})"));
  ASSERT_TRUE(resource);
  EXPECT_EQ(record_to_value(*resource), J(R"({"serverId":"s","serverName":"S","uri":"","name":null,"title":"T",
                                              "description":null,"mimeType":"text/plain"})"));
  EXPECT_FALSE(parse_mcp_resource("s", "S", J(R"({"uri":5})")));
  EXPECT_FALSE(parse_mcp_resource("s", "S", J(R"("x")")));
  auto number_mime = parse_mcp_resource("s", "S", J(R"({"uri":"u","mimeType":1,"mime_type":"text/plain"})"));
  ASSERT_TRUE(number_mime);
  EXPECT_EQ(number_mime->mime_type, std::nullopt);

  auto templated = parse_mcp_resource_template("s", "S", J(R"({"uri_template":"file:///{p}","description":"d"})"));
  ASSERT_TRUE(templated);
  EXPECT_EQ(templated->uri_template, "file:///{p}");
  EXPECT_EQ(templated->description, "d");
  EXPECT_FALSE(parse_mcp_resource_template("s", "S", J(R"({"uriTemplate":null,"uri_template":"x"})")));
}

TEST(McpListing, Fingerprint) {
  // An empty listing is the hash of no input (SipHash-1-3, zero key).
  EXPECT_EQ(mcp_tool_listing_fingerprint({}), "d1fba762150c532c");
  McpToolDescriptor tool;
  tool.server_id = "s";
  tool.raw_tool_name = "r";
  tool.callable_name = "c";
  tool.input_schema = J(R"({"b":1,"a":2})");
  const std::string base = mcp_tool_listing_fingerprint({tool});
  EXPECT_EQ(base.size(), 16u);
  McpToolDescriptor renamed = tool;
  renamed.callable_name = "c2";
  McpToolDescriptor reschemed = tool;
  reschemed.input_schema = J(R"({"a":2})");
  McpToolDescriptor described = tool;
  described.description = "only the description changed";
  EXPECT_NE(mcp_tool_listing_fingerprint({renamed}), base);
  EXPECT_NE(mcp_tool_listing_fingerprint({reschemed}), base);
  EXPECT_EQ(mcp_tool_listing_fingerprint({described}), base);
}

}  // namespace
}  // namespace zarvo
