// A namespace of the command tool run over a recording chain: every channel
// sent is recorded as "<channel> <payload>" and answered {"answer": channel}
// unless the test answers otherwise; case tables check what one command
// sends, or the text it answers before any channel.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo::testing {

struct SendCase {
  std::string command;
  Json payload;
  std::string sent;
};

struct RefusalCase {
  std::string command;
  Json payload;
  std::string error;
};

class RecordingNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    state = make_test_app_state(env, Json::object());
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json& payload) -> std::optional<Result<Json>> {
          sent.push_back(std::string(channel) + " " + payload.dump());
          return answer(channel, payload);
        });
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }
  virtual Result<Json> answer(std::string_view channel, const Json&) { return Json{{"answer", std::string(channel)}}; }
  // A chain no router of which takes any channel (a family not built yet).
  void install_chain_taking_nothing() {
    install_workflow_channel_chain(
        [](AppState&, std::string_view, const Json&) -> std::optional<Result<Json>> { return std::nullopt; });
  }
  Result<Json> run(const std::string& command, const Json& payload = nullptr,
                   std::optional<std::string> session = std::nullopt) {
    InteractiveToolContext ctx{*state, runtime_mode, std::move(session), std::nullopt};
    return dispatch_app_cli_domain(ctx, command, payload);
  }
  // Each command sends exactly its one channel, whose answer is the result.
  void expect_sends(std::span<const SendCase> cases) {
    for (const SendCase& c : cases) {
      sent.clear();
      auto r = run(c.command, c.payload);
      ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
      EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.command;
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(r.value(), (Json{{"answer", sent[0].substr(0, sent[0].find(' '))}})) << c.command;
    }
  }
  // Each command answers its text and sends nothing.
  void expect_refused(std::span<const RefusalCase> cases) {
    for (const RefusalCase& c : cases) {
      sent.clear();
      auto r = run(c.command, c.payload);
      ASSERT_FALSE(r.ok()) << c.command;
      EXPECT_EQ(r.error(), c.error) << c.command;
      EXPECT_TRUE(sent.empty()) << c.command;
    }
  }
  TempEnv env;
  std::unique_ptr<AppState> state;
  std::vector<std::string> sent;
  std::string runtime_mode = "chat";
};

}  // namespace zarvo::testing
