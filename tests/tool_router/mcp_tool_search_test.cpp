// Ranking MCP tools for tool search: terms, per-term scores, ties and the
// result limit.
#include <gtest/gtest.h>

#include "tools/executor/mcp_tool_search.h"

namespace zarvo {
namespace {

Json J(const char* text) { return Json::parse(text); }

McpToolDescriptor entry(const char* callable, const char* raw, const char* server,
                        std::optional<std::string> description, const char* schema = "{}") {
  McpToolDescriptor tool;
  tool.server_id = std::string(server) + "-id";
  tool.server_name = server;
  tool.raw_tool_name = raw;
  tool.callable_name = callable;
  tool.description = std::move(description);
  tool.input_schema = J(schema);
  return tool;
}

uint64_t score_of(const McpToolDescriptor& tool, const char* query) {
  auto hit = score_mcp_tool(tool, false, mcp_search_terms(query));
  return hit ? hit->score : 0;
}

TEST(McpToolSearch, Terms) {
  using Terms = std::vector<std::string>;
  EXPECT_EQ(mcp_search_terms("Read_File, now!"), (Terms{"read", "file", "now"}));
  EXPECT_EQ(mcp_search_terms("搜索文件"), Terms{});
  EXPECT_EQ(mcp_search_terms("a1b2-C3"), (Terms{"a1b2", "c3"}));
  EXPECT_EQ(mcp_search_terms("caf\xC3\xA9s"), (Terms{"caf", "s"}));
}

TEST(McpToolSearch, Scores) {
  const McpToolDescriptor tool = entry("files__read_file", "readFile", "Disk", "Reads one file from disk",
                                       R"({"properties":{"path":{},"Encoding":{},"max_bytes":{},"limit":{}}})");
  const std::pair<const char*, uint64_t> cases[] = {
      {"", 1},                              // no terms: every tool scores 1
      {"!!!", 1},        {"read", 5},       // in the callable name, though the raw name holds it too
      {"read file", 10},                    // terms add up
      {"readfile", 4},                      // only the raw name, lowered
      {"disk", 3},                          // the server name beats the description's word
      {"reads", 2},                         // a word of the description
      {"path", 2},                          // a lowercase property name
      {"limit", 2},      {"encoding", 0},   // property names are taken as written
      {"max", 0},        {"max_bytes", 0},  // the underscore splits the term; neither piece is a word
      {"nothing", 0},
  };
  for (const auto& [query, score] : cases) EXPECT_EQ(score_of(tool, query), score) << query;
  EXPECT_FALSE(score_mcp_tool(tool, true, mcp_search_terms("nothing")));
}

TEST(McpToolSearch, OnlyTwelvePropertyNamesCount) {
  std::string schema = R"({"properties":{)";
  for (char c = 'a'; c <= 'm'; ++c) schema += std::string(c == 'a' ? "" : ",") + "\"p" + c + "\":{}";
  schema += "}}";
  const McpToolDescriptor tool = entry("t", "t", "s", std::nullopt, schema.c_str());
  EXPECT_EQ(score_of(tool, "pl"), 2);
  EXPECT_EQ(score_of(tool, "pm"), 0);  // the 13th in key order
}

TEST(McpToolSearch, RankingAndLimits) {
  const std::vector<McpToolDescriptor> direct = {entry("zeta", "z", "srv", std::nullopt),
                                                 entry("alpha", "a", "srv", {})};
  const std::vector<McpToolDescriptor> deferred = {entry("beta", "b", "srv", "desc"), entry("gamma", "g", "srv", {})};
  auto names = [](const std::vector<McpToolSearchResult>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.name);
    return out;
  };
  using Names = std::vector<std::string>;
  // Equal scores: tools available this turn first, then by name.
  EXPECT_EQ(names(search_mcp_tools(direct, deferred, "", 10, true)), (Names{"alpha", "zeta", "beta", "gamma"}));
  EXPECT_EQ(names(search_mcp_tools(direct, deferred, "", 10, false)), (Names{"beta", "gamma"}));
  EXPECT_EQ(names(search_mcp_tools(direct, deferred, "gamma", 10, true)), (Names{"gamma"}));
  EXPECT_EQ(search_mcp_tools(direct, deferred, "", 0, true).size(), 1u);

  std::vector<McpToolDescriptor> many;
  for (int i = 0; i < 60; ++i) many.push_back(entry(("t" + std::to_string(i)).c_str(), "r", "s", {}));
  EXPECT_EQ(search_mcp_tools({}, many, "", 500, false).size(), 50u);

  auto hits = search_mcp_tools(direct, deferred, "beta", 5, true);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(mcp_tool_search_result_to_value(hits[0]),
            J(R"({"kind":"mcp_tool","name":"beta","serverId":"srv-id","serverName":"srv","rawToolName":"b",
                  "description":"desc","availableThisTurn":false,"score":5})"));
}

}  // namespace
}  // namespace zarvo
