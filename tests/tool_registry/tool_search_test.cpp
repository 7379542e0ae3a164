// Tool search over real chat policies and over small hand-made action lists:
// argument quirks, scores, tie order, the direct retry and the result object.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/catalog/action_catalog.h"
#include "tools/tool_search/action_search.h"
#include "tools/tool_search/tool_search.h"

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

SessionToolPolicy chat_policy(Json metadata = Json::object(), std::optional<McpToolListing> listing = std::nullopt) {
  SessionToolPolicyRequest request;
  request.runtime_mode = "chat";
  request.session_metadata = std::move(metadata);
  request.mcp_listing = std::move(listing);
  return build_session_tool_policy(request);
}

Names actions_of(const Json& hits) {
  Names names;
  for (const Json& hit : hits) names.push_back(hit["action"].get<std::string>());
  return names;
}

DeferredAction deferred_of(std::string name, std::string namespace_name, std::string description) {
  DeferredAction action;
  action.name = std::move(name);
  action.namespace_name = std::move(namespace_name);
  action.description = std::move(description);
  action.runtime_modes = {"team"};
  return action;
}

constexpr std::array<std::string_view, 1> kTeam = {"team"};

Json two_property_schema() {
  return Json{{"type", "object"}, {"properties", {{"snippetChars", Json::object()}, {"max_chars", Json::object()}}}};
}

TEST(ToolSearch, ExampleScoresOverTheChatCatalogAsDeferred) {
  std::vector<DeferredAction> all;
  for (const ActionDescriptor& row : actions_for_runtime_mode(workflow_action_table(), "team", false))
    all.push_back(deferred_of(std::string(row.name), std::string(row.namespace_name), std::string(row.description)));
  ToolSearchQuery query = parse_tool_search_query(Json{{"query", "memory search"}, {"limit", 50}});
  std::map<std::string, uint64_t> scores;
  for (const ActionSearchResult& hit : search_deferred_actions({}, all, query)) scores[hit.action] = hit.score;
  EXPECT_EQ(scores["memory.search"], 8u);
  EXPECT_EQ(scores["memory.list"], 4u);
  EXPECT_EQ(scores["assets.search"], 4u);
  EXPECT_EQ(scores["web.fetch"], 2u);
  EXPECT_FALSE(scores.contains("skills.list"));
}

TEST(ToolSearch, ChatSessionFallsBackToItsDirectActions) {
  const Json result = run_tool_search(chat_policy(), Json{{"query", "memory search"}, {"limit", 3}});
  EXPECT_EQ(actions_of(result["directActions"]), (Names{"memory.search", "assets.search", "memory.add"}));
  EXPECT_EQ(result["deferredActions"], Json::array());
  EXPECT_EQ(result["directActions"][0]["availableThisTurn"], true);
  EXPECT_EQ(result["limit"], 3);
  // A query that matches a deferred action keeps the direct ones out.
  const SessionToolPolicy policy = chat_policy();
  ASSERT_FALSE(policy.deferred_actions.empty());
  const Json deferred = run_tool_search(policy, Json{{"query", policy.deferred_actions.front().name}});
  EXPECT_FALSE(deferred["deferredActions"].empty());
  EXPECT_EQ(deferred["directActions"], Json::array());
}

TEST(ToolSearch, ResultObject) {
  McpToolListing listing;
  listing.fingerprint = "inv";
  for (int i = 0; i < 13; ++i) {
    McpToolDescriptor tool;
    tool.server_id = "files";
    tool.server_name = "Files";
    tool.raw_tool_name = "read" + std::to_string(i);
    tool.callable_name = "mcp__files__read" + std::to_string(i);
    listing.tools.push_back(tool);
  }
  const SessionToolPolicy policy = chat_policy(Json::object(), listing);
  const Json plain = run_tool_search(policy, Json{{"q", "  read1 "}, {"namespace", " "}});
  Names keys;
  for (auto it = plain.begin(); it != plain.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"deferredActions", "deferredMcpNamespaces", "deferredNamespaces", "directActions", "limit",
                         "mcpTools", "namespace", "query", "routerPlan", "runtimeMode", "success"}));
  EXPECT_EQ(plain["success"], true);
  EXPECT_EQ(plain["query"], "read1");
  EXPECT_TRUE(plain["namespace"].is_null());
  EXPECT_EQ(plain["limit"], 12);
  EXPECT_EQ(plain["runtimeMode"], "team");
  EXPECT_EQ(plain["routerPlan"], policy.fingerprint);
  EXPECT_EQ(plain["deferredMcpNamespaces"], Json({"files"}));
  ASSERT_FALSE(plain["mcpTools"].empty());
  EXPECT_EQ(plain["mcpTools"][0]["name"], "mcp__files__read1");
  EXPECT_EQ(plain["mcpTools"][0]["kind"], "mcp_tool");
  // The namespace filter narrows actions only.
  const Json filtered = run_tool_search(policy, Json{{"q", "read1"}, {"namespace", "voice"}});
  EXPECT_EQ(filtered["namespace"], "voice");
  EXPECT_EQ(filtered["mcpTools"], plain["mcpTools"]);
}

TEST(ToolSearchQuery, ArgumentQuirks) {
  struct Case {
    const char* label;
    Json arguments;
    std::string query;
    std::optional<std::string> namespace_filter;
    size_t limit;
    bool include_direct;
  };
  const Case cases[] = {
      {"defaults", Json::object(), "", std::nullopt, 12, false},
      {"not an object", Json::array({"query"}), "", std::nullopt, 12, false},
      {"q when query is blank", {{"query", " "}, {"q", " x "}}, "x", std::nullopt, 12, false},
      {"query not a text", {{"query", 5}, {"q", "y"}}, "y", std::nullopt, 12, false},
      {"namespace trimmed", {{"namespace", " cli_runtime "}}, "", "cli_runtime", 12, false},
      {"namespace not a text", {{"namespace", 3}}, "", std::nullopt, 12, false},
      {"limit 0", {{"limit", 0}}, "", std::nullopt, 1, false},
      {"limit 500", {{"limit", 500}}, "", std::nullopt, 50, false},
      {"limit negative", {{"limit", -3}}, "", std::nullopt, 12, false},
      {"limit fraction", {{"limit", 2.5}}, "", std::nullopt, 12, false},
      {"limit text", {{"limit", "5"}}, "", std::nullopt, 12, false},
      {"includeDirect", {{"includeDirect", true}}, "", std::nullopt, 12, true},
      {"include_direct", {{"include_direct", true}}, "", std::nullopt, 12, true},
      {"includeDirect not boolean hides include_direct",
       {{"includeDirect", "yes"}, {"include_direct", true}},
       "",
       std::nullopt,
       12,
       false},
  };
  for (const Case& c : cases) {
    const ToolSearchQuery query = parse_tool_search_query(c.arguments);
    EXPECT_EQ(query.query, c.query) << c.label;
    EXPECT_EQ(query.namespace_filter, c.namespace_filter) << c.label;
    EXPECT_EQ(query.limit, c.limit) << c.label;
    EXPECT_EQ(query.include_direct, c.include_direct) << c.label;
  }
}

TEST(ToolSearch, NamespaceFilter) {
  struct Case {
    std::optional<std::string> filter;
    const char* namespace_name;
    bool matches;
  };
  const Case cases[] = {
      {std::nullopt, "anything", true},
      {"cli_runtime", "cli_runtime", true},
      {"cli_runtime", "cli_runtime.execution", true},
      {"cli", "cli_runtime", false},
      {"cli", "cli_runtime.execution", false},
      {"CLI_RUNTIME", "cli_runtime", false},
      {"torvane", "torvane.task", true},
      {"torvane.task", "torvane", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(match_action_namespace(c.filter, c.namespace_name), c.matches)
        << c.filter.value_or("(none)") << " " << c.namespace_name;
}

TEST(ToolSearch, Scores) {
  struct Case {
    const char* query;
    std::optional<uint64_t> score;
  };
  // name "mcp.listTools", namespace "mcp", description "Lists tools while searching."
  const Case cases[] = {
      {"mcp", 4},                // in the name, though the namespace holds it too
      {"mcp mcp", 8},            // a repeated token counts twice
      {"lists", 2},              // a whole word of the description
      {"searching", 2},          // as written there
      {"search", std::nullopt},  // not a whole word
      {"", 1},                   // no tokens
      {"查找", 1},               // nothing but non-ASCII: no tokens
      {"snippetchars", 2},       // a property name is one word
      {"max chars", 4},          // "max_chars" gives two
  };
  for (const Case& c : cases)
    EXPECT_EQ(score_action_match(mcp_search_terms(c.query), "mcp.listTools", "mcp", "Lists tools while searching.",
                                 {"snippetChars", "max_chars"}),
              c.score)
        << c.query;
}

TEST(ToolSearch, TiesAndLimits) {
  const std::vector<DeferredAction> deferred = {deferred_of("b.one", "b", "thing"), deferred_of("a.two", "a", "thing"),
                                                deferred_of("c.three", "c", "thing")};
  const ActionDescriptor direct[] = {
      {.name = "a.direct",
       .namespace_name = "a",
       .description = "thing",
       .runtime_modes = kTeam,
       .input_schema = two_property_schema},
  };
  ToolSearchQuery query = parse_tool_search_query(Json{{"query", "thing"}, {"includeDirect", true}});
  auto hits = search_deferred_actions(direct, deferred, query);
  Names order;
  for (const auto& hit : hits) order.push_back(hit.action);
  // Equal scores: deferred first, then by name; direct loses the tie.
  EXPECT_EQ(order, (Names{"a.two", "b.one", "c.three", "a.direct"}));
  EXPECT_EQ(hits.back().input_summary, (Names{"max_chars", "snippetChars"}));
  EXPECT_TRUE(hits.front().input_summary.empty());

  query.limit = 3;
  EXPECT_EQ(search_deferred_actions(direct, deferred, query).size(), 3u);
  query.limit = 0;
  EXPECT_EQ(search_deferred_actions(direct, deferred, query).size(), 1u);

  // An empty query lists every deferred action by name.
  const Json listed = run_tool_search(SessionToolPolicy{.deferred_actions = deferred}, Json{{"query", "  "}});
  EXPECT_EQ(actions_of(listed["deferredActions"]), (Names{"a.two", "b.one", "c.three"}));
  for (const Json& hit : listed["deferredActions"]) {
    EXPECT_EQ(hit["score"], 1);
    EXPECT_EQ(hit["inputSummary"], Json::array());
  }
}

TEST(ToolSearch, ActionHitValue) {
  ActionSearchResult hit;
  hit.action = "memory.search";
  hit.namespace_name = "memory";
  hit.description = "d";
  hit.input_summary = {"query"};
  hit.runtime_modes = {"team", "knowledge"};
  hit.available_this_turn = true;
  hit.score = 8;
  EXPECT_EQ(json_compact_text(action_search_result_to_value(hit)),
            "{\"action\":\"memory.search\",\"availableThisTurn\":true,\"concurrencySafe\":false,\"description\":"
            "\"d\",\"inputSummary\":[\"query\"],\"mutating\":false,\"namespace\":\"memory\",\"runtimeModes\":"
            "[\"team\",\"knowledge\"],\"score\":8}");
}

}  // namespace
}  // namespace zarvo
