// The MCP namespace over a recording chain: each verb's channel and request,
// the texts answered before any channel, and answers passed on unchanged.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"

namespace zarvo {
namespace {

class McpTool : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "mcp:test") return Error{"refused as given"};
    return RecordingNamespace::answer(channel, payload);
  }
};

TEST_F(McpTool, EachVerbSendsItsChannelAndRequest) {
  const testing::SendCase cases[] = {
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
      {"mcp disconnect", Json{{"serverId", " files "}, {"server", {{"name", "x"}}}},
       R"(mcp:disconnect {"serverId":"files"})"},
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
  expect_sends(cases);
}

TEST_F(McpTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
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
  expect_refused(cases);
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
