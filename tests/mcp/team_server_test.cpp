// The team MCP server's table and its tool call, with a recording executor
// handed in for the team actions.
#include <gtest/gtest.h>

#include <set>

#include "app_state/app_store.h"
#include "mcp/team_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

struct Recorded {
  std::string action;
  Json arguments;
};

TEST(TeamMcpServer, TheTable) {
  const auto table = team_mcp_tool_contracts();
  ASSERT_EQ(table.size(), 12u);
  EXPECT_EQ(table.front().name, "team_list_members");
  EXPECT_EQ(table.back().name, "team_raise_blocker");
  std::multiset<std::string> actions;
  size_t mutating = 0;
  for (const TeamMcpToolContract& c : table) {
    actions.insert(c.host_action);
    mutating += c.mutating ? 1 : 0;
    EXPECT_EQ(c.input_schema["additionalProperties"], true) << c.name;
    for (const Json& name : c.input_schema["required"])
      EXPECT_TRUE(c.input_schema["properties"].contains(name.get<std::string>())) << c.name << " " << name;
    EXPECT_EQ(c.input_schema["properties"].contains("sessionId"),
              c.name != "team_claim_work_item" && c.name != "team_update_work_item")
        << c.name;
  }
  EXPECT_EQ(mutating, 9u);
  EXPECT_EQ(actions.count("team.task.update"), 2u);
  EXPECT_EQ(actions.size(), 12u);
  EXPECT_EQ(team_mcp_tool_contract_to_value(table[0]).size(), 5u);
  EXPECT_EQ(table[7].input_schema["properties"]["progressPercent"],
            Json::parse(R"({"type":"integer","minimum":0,"maximum":100})"));
}

TEST(TeamMcpServer, CallsCheckAndRewriteTheArguments) {
  std::vector<Recorded> recorded;
  const TeamToolExecutor execute = [&](AppStore&, const std::string& action, const Json& arguments) -> Result<Json> {
    recorded.push_back({action, arguments});
    return Json{{"ran", action}};
  };
  AppStore store = testing::initial_local_store();
  auto call = [&](const std::string& tool, const Json& arguments) {
    return call_team_mcp_tool(store, tool, arguments, execute);
  };

  for (const Json& bad : {Json(nullptr), Json::array(), Json("x"), Json(3)}) {
    for (const char* tool : {"team_list_members", "nope"}) {
      auto r = call(tool, bad);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "MCP tool arguments must be a JSON object");
    }
  }
  EXPECT_EQ(call("Team_List_Members", Json::object()).error(), "unsupported zarvo-team MCP tool: Team_List_Members");
  EXPECT_EQ(call(" team_list_members", Json::object()).error(), "unsupported zarvo-team MCP tool:  team_list_members");
  EXPECT_EQ(call("team_save_artifact", Json{{"summary", "x"}}).error(), "team_save_artifact requires artifact");
  EXPECT_TRUE(recorded.empty());

  ASSERT_TRUE(call("team_claim_work_item", Json{{"taskId", "t"}}).ok());
  EXPECT_EQ(recorded.back().action, "team.task.update");
  EXPECT_EQ(recorded.back().arguments["status"], "running");
  ASSERT_TRUE(call("team_claim_work_item", Json{{"taskId", "t"}, {"status", 5}}).ok());
  EXPECT_EQ(recorded.back().arguments["status"], 5);

  ASSERT_TRUE(call("team_save_artifact", Json{{"artifact", nullptr},
                                              {"summary", "   "},
                                              {"status", "done"},
                                              {"reportType", "x"},
                                              {"artifacts", {1, 2}},
                                              {"taskId", "t"}})
                  .ok());
  EXPECT_EQ(recorded.back().action, "team.artifact.attach");
  EXPECT_EQ(recorded.back().arguments, Json::parse(R"({"artifacts":[null],"reportType":"artifact","status":"running",)"
                                                   R"("summary":"Artifact saved by team member","taskId":"t"})"));
  ASSERT_TRUE(call("team_save_artifact", Json{{"artifact", {{"k", 1}}}, {"summary", " done "}}).ok());
  EXPECT_EQ(recorded.back().arguments["summary"], "done");
}

}  // namespace
}  // namespace zarvo
