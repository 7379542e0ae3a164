// The deferred MCP tools a tool search found, requested as a session's
// direct tools: which hits count, the session's list kept once per name and
// bounded, and the hits then marked as available.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_turn_facts.h"
#include "support/test_app_state.h"
#include "tools/tool_search/found_mcp_tools.h"

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

Json answer_with(Json hits) { return Json{{"success", true}, {"mcpTools", std::move(hits)}}; }

Json hit(const std::string& name, bool available) {
  return Json{{"kind", "mcp_tool"}, {"name", name}, {"availableThisTurn", available}};
}

Json requested_of(AppState& state, const std::string& session) {
  auto metadata = get_chat_session_metadata(state, session);
  if (!metadata.ok() || !metadata.value()) return nullptr;
  return metadata.value()->value("directMcpTools", Json(nullptr));
}

TEST(FoundMcpTools, OnlyTheDeferredHitsCountOnceEach) {
  const Json answer = answer_with(Json::array({hit("mcp__a__echo", false), hit("mcp__a__sum", true),
                                               hit("mcp__a__echo", false), Json("odd"), hit("mcp__b__x", false)}));
  EXPECT_EQ(deferred_mcp_hit_names(answer), (Names{"mcp__a__echo", "mcp__b__x"}));
  EXPECT_TRUE(deferred_mcp_hit_names(Json::object()).empty());
  EXPECT_TRUE(deferred_mcp_hit_names(Json{{"mcpTools", "none"}}).empty());
}

TEST(FoundMcpTools, TheSessionKeepsEachNameOnceAndAtMostTheBound) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"directMcpTools", {"mcp__a__old"}}, {"advisorId", "a"}}));
  ASSERT_TRUE(testing::add_chat_session(*state, "s2", std::nullopt));

  struct Case {
    std::string session;
    Names names;
    bool changed;
    Json after;
  };
  const std::vector<Case> cases = {
      {"s1", {"mcp__a__echo", "mcp__a__old"}, true, Json::array({"mcp__a__old", "mcp__a__echo"})},
      {"s1", {"mcp__a__echo"}, false, Json::array({"mcp__a__old", "mcp__a__echo"})},
      {"s1", {}, false, Json::array({"mcp__a__old", "mcp__a__echo"})},
      {"s2", {"mcp__b__x"}, true, Json::array({"mcp__b__x"})},
      {"unknown", {"mcp__b__x"}, false, nullptr},
  };
  for (const Case& c : cases) {
    auto changed = request_direct_mcp_tools(*state, c.session, c.names);
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_EQ(changed.value(), c.changed) << c.session;
    EXPECT_EQ(requested_of(*state, c.session), c.after) << c.session;
  }
  auto metadata = get_chat_session_metadata(*state, "s1");
  ASSERT_TRUE(metadata.ok() && metadata.value());
  EXPECT_EQ(metadata.value()->value("advisorId", ""), "a");

  // Past the bound the oldest requests go first.
  Names many;
  for (size_t i = 0; i < kMostRequestedMcpTools + 2; ++i) many.push_back("mcp__c__t" + std::to_string(i));
  ASSERT_TRUE(request_direct_mcp_tools(*state, "s2", many).ok());
  const Json kept = requested_of(*state, "s2");
  ASSERT_EQ(kept.size(), kMostRequestedMcpTools);
  EXPECT_EQ(kept.front(), "mcp__c__t2");
  EXPECT_EQ(kept.back(), "mcp__c__t" + std::to_string(kMostRequestedMcpTools + 1));
}

TEST(FoundMcpTools, HitsNowExposedAreMarkedAvailable) {
  Json answer = answer_with(Json::array({hit("mcp__a__echo", false), hit("mcp__a__sum", false)}));
  mark_mcp_hits_available(answer, {"mcp__a__echo", "mcp__z__other"});
  EXPECT_EQ(answer["mcpTools"][0]["availableThisTurn"], true);
  EXPECT_EQ(answer["mcpTools"][1]["availableThisTurn"], false);
}

}  // namespace
}  // namespace zarvo
