// The memory namespace over a recording chain: each verb's channel and
// payload, the search payload's query, and the texts answered before any
// channel.
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class MemoryTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json& payload) -> std::optional<Result<Json>> {
          sent.push_back(std::string(channel) + " " + payload.dump());
          if (channel == "memory:archive") return Result<Json>(Error{"记忆不存在"});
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

TEST_F(MemoryTool, EachVerbSendsItsChannelAndPayload) {
  struct Case {
    std::string command;
    Json payload;
    std::string sent;
  };
  const Case cases[] = {
      {"memory list --limit 3", Json{{"x", 1}}, "memory:list {}"},
      {"memory diagnostics", nullptr, "memory:diagnostics {}"},
      {"memory rebuild-index", Json{{"x", 1}}, "memory:rebuild-index {}"},
      {"memory rebuildIndex", nullptr, "memory:rebuild-index {}"},
      {"memory search brand voice", nullptr, R"(memory:search {"query":"brand voice"})"},
      {"memory search", nullptr, R"(memory:search {"query":""})"},
      {"memory search --q tone", nullptr, R"(memory:search {"q":"tone","query":"tone"})"},
      {"memory search --query 42", nullptr, R"(memory:search {"query":42})"},
      {"memory search words", Json{{"query", " 品牌 "}, {"limit", 5}}, R"(memory:search {"limit":5,"query":"品牌"})"},
      {"memory search --limit 2", Json{{"limit", 5}, {"query", "  "}}, R"(memory:search {"limit":2,"query":""})"},
      {"memory recall --q a --query b", Json{{"query", "c"}}, R"(memory:recall {"q":"a","query":"b"})"},
      {"memory recall", "text", R"(memory:recall {"query":""})"},
      {"memory add --content a --tag t", Json{{"content", "b"}}, R"(memory:add {"content":"b","tag":"t"})"},
      {"memory update --id m-1", Json{{"content", "c"}}, R"(memory:update {"content":"c","id":"m-1"})"},
      {"memory delete m-1", Json{{"id", "m-2"}}, R"(memory:delete "m-1")"},
      {"memory delete --id 7 m-1", nullptr, R"(memory:delete "7")"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.command;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(r.value(), (Json{{"answer", sent[0].substr(0, sent[0].find(' '))}})) << c.command;
  }
}

TEST_F(MemoryTool, TextsAnsweredBeforeAnyChannelAndChannelErrorsPassOn) {
  struct Case {
    std::string command;
    Json payload;
    std::string error;
  };
  const Case cases[] = {
      {"memory delete", Json{{"id", "m-1"}}, "memory delete requires --id"},
      {"memory Search", nullptr, "unsupported memory action: Search"},
      {"memory rebuild_index", nullptr, "unsupported memory action: rebuild_index"},
      {"memory list --", nullptr, "invalid empty option"},
      {"memory nothing -- x", nullptr, "invalid empty option"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_FALSE(r.ok()) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
    EXPECT_TRUE(sent.empty()) << c.command;
  }
  auto help = run("memory");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("memory"));
  EXPECT_TRUE(sent.empty());
  auto archived = run("memory archive --id m-1");
  ASSERT_FALSE(archived.ok());
  EXPECT_EQ(archived.error(), "记忆不存在");
}

}  // namespace
}  // namespace zarvo
