// The MCP namespace over a recording chain: each verb's channel and request,
// the texts answered before any channel, and answers passed on unchanged.
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class McpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json& payload) -> std::optional<Result<Json>> {
          sent.push_back(std::string(channel) + " " + payload.dump());
          if (channel == "mcp:test") return Result<Json>(Error{"refused as given"});
          return Result<Json>(Json{{"answer", std::string(channel)}});
        });
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }
  Result<Json> run(const std::string& command, const Json& payload = nullptr) {
    InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
    return dispatch_app_cli_domain(ctx, command, payload);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  std::vector<std::string> sent;
};

TEST_F(McpTool, EachVerbSendsItsChannelAndRequest) {
  struct Case {
    std::string command;
    Json payload;
    std::string sent;
  };
  const Case cases[] = {
      {"mcp list --x 1", nullptr, "mcp:list {}"},
      {"mcp sessions", nullptr, "mcp:sessions {}"},
      {"mcp import-local", nullptr, "mcp:import-local {}"},
      {"mcp disconnect-all", nullptr, "mcp:disconnect-all {}"},
      {"mcp discover-local", nullptr, "mcp:discover-local {}"},
      {"mcp save", Json{{"servers", Json::array()}}, R"(mcp:save {"servers":[]})"},
      {"mcp add files npx pkg root", nullptr, R"(mcp:add {"args":["pkg","root"],"command":"npx","name":"files"})"},
      {"mcp add files npx", Json{{"url", "http://127.0.0.1:9/mcp"}},
       R"(mcp:add {"name":"files","url":"http://127.0.0.1:9/mcp"})"},
      {"mcp add files npx pkg --name other --args=x", Json{{"name", "mine"}},
       R"(mcp:add {"args":"x","command":"npx","name":"mine"})"},
      {"mcp add --enabled", nullptr, R"(mcp:add {"enabled":true})"},
      {"mcp get files", nullptr, R"(mcp:get {"serverId":"files"})"},
      {"mcp get --id 7", nullptr, R"(mcp:get {"id":7})"},
      {"mcp enable other", Json{{"name", nullptr}}, R"(mcp:enable {"name":null})"},
      {"mcp disable files", nullptr, R"(mcp:disable {"serverId":"files"})"},
      {"mcp remove files", nullptr, R"(mcp:remove {"serverId":"files"})"},
      {"mcp delete files", nullptr, R"(mcp:remove {"serverId":"files"})"},
      {"mcp disconnect", Json{{"serverId", " files "}, {"server", {{"name", "x"}}}}, R"(mcp:disconnect {"serverId":"files"})"},
      {"mcp disconnect", Json{{"id", "  "}, {"server", {{"name", "x"}}}}, R"(mcp:disconnect {"server":{"name":"x"}})"},
      {"mcp disconnect", nullptr, R"(mcp:disconnect {"server":{}})"},
      {"mcp call --method tools/list --session-id 5", Json{{"id", "files"}, {"params", {{"cursor", "c"}}}},
       R"(mcp:call {"method":"tools/list","params":{"cursor":"c"},"serverId":"files","sessionId":"5"})"},
      {"mcp call", Json{{"method", " resources/list "}, {"sessionId", "s"}, {"serverId", "files"}},
       R"(mcp:call {"method":"resources/list","params":{},"serverId":"files","sessionId":"s"})"},
      {"mcp call", Json{{"serverId", "files"}}, R"(mcp:call {"method":"","params":{},"serverId":"files"})"},
      {"mcp list-tools --sessionId s1", Json{{"serverId", "files"}, {"sessionId", "s2"}},
       R"(mcp:list-tools {"method":"tools/list","params":{},"serverId":"files","sessionId":"s1"})"},
      {"mcp list-resources", Json{{"serverId", "files"}},
       R"(mcp:list-resources {"method":"resources/list","params":{},"serverId":"files"})"},
      {"mcp list-resource-templates", Json{{"serverId", "files"}},
       R"(mcp:list-resource-templates {"method":"resources/templates/list","params":{},"serverId":"files"})"},
      {"mcp oauth-status --server-id a", Json{{"serverId", "b"}}, R"(mcp:oauth-status {"serverId":"a"})"},
      {"mcp oauth-status", Json{{"serverId", " "}, {"id", "c"}}, R"(mcp:oauth-status {"serverId":"c"})"},
      {"mcp oauth-status d", nullptr, R"(mcp:oauth-status {"serverId":"d"})"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.command;
    ASSERT_EQ(sent.size(), 1u);
    // The channel's answer is the result, unchanged.
    EXPECT_EQ(r.value(), (Json{{"answer", sent[0].substr(0, sent[0].find(' '))}})) << c.command;
  }
}

TEST_F(McpTool, TextsAnsweredBeforeAnyChannel) {
  struct Case {
    std::string command;
    Json payload;
    std::string error;
  };
  const Case cases[] = {
      {"mcp get", nullptr, "mcp get requires --id"},
      {"mcp get --serverid x", nullptr, "mcp get requires --id"},
      {"mcp remove", nullptr, "mcp remove requires --id"},
      {"mcp delete", nullptr, "mcp remove requires --id"},
      {"mcp enable", Json::array(), "mcp enable requires --id"},
      {"mcp disable", nullptr, "mcp disable requires --id"},
      {"mcp oauth-status", Json{{"serverId", 4}}, "mcp oauth-status requires --id"},
      {"mcp List", nullptr, "unsupported mcp action: List"},
      {"mcp tools", nullptr, "unsupported mcp action: tools"},
      {"mcp list --", nullptr, "invalid empty option"},
      {"mcp nothing a -- b", nullptr, "invalid empty option"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_FALSE(r.ok()) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
    EXPECT_TRUE(sent.empty()) << c.command;
  }
}

TEST_F(McpTool, HelpWithoutAVerbAndChannelErrorsPassOn) {
  auto help = run("mcp");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("mcp"));
  EXPECT_TRUE(sent.empty());
  auto tested = run("mcp test", Json{{"serverId", "files"}});
  ASSERT_FALSE(tested.ok());
  EXPECT_EQ(tested.error(), "refused as given");
}

}  // namespace
}  // namespace zarvo
