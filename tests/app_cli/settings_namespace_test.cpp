// The settings namespace over a recording chain: the summary's flags, the
// keys get leaves out, and the changes set refuses before saving.
#include <gtest/gtest.h>

#include "helpers/secret_setting_keys.h"
#include "namespace_fixture.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/settings_namespace.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class SettingsTool : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json&) override {
    if (channel == "db:get-settings") return Result<Json>(stored);
    return Result<Json>(Json{{"success", true}});
  }
  Result<Json> run(const std::string& command, const Json& payload = Json::object()) {
    return RecordingNamespace::run(command, payload);
  }
  Json stored = {{"api_key", "  "},
                 {"embedding_key", "e"},
                 {"image_api_key", "i"},
                 {"zarvo_auth_session_json", "{}"},
                 {"ai_sources_json", "[]"},
                 {"mcp_servers_json", "[{}]"},
                 {"github_token", "t"},
                 {"default_ai_source_id", 3},
                 {"api_endpoint", "https://models.example.invalid"},
                 {"workspace_dir", "/w"},
                 {"theme", "dark"}};
};

TEST_F(SettingsTool, SummaryCarriesFlagsNeverKeys) {
  auto r = run("settings summary extra words");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), (Json{{"apiEndpoint", "https://models.example.invalid"},
                             {"defaultAiSourceId", 3},
                             {"hasApiKey", false},
                             {"hasEmbeddingKey", true},
                             {"hasMcpConfig", true},
                             {"modelName", nullptr}}));
  stored["api_key"] = "k";
  EXPECT_EQ(run("settings summary").value()["hasApiKey"], true);
}

TEST_F(SettingsTool, GetLeavesOutCredentials) {
  auto r = run("settings get");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), (Json{{"api_endpoint", "https://models.example.invalid"},
                             {"default_ai_source_id", 3},
                             {"theme", "dark"},
                             {"workspace_dir", "/w"}}));
  EXPECT_TRUE(is_secret_setting_key("transcription_key"));
  EXPECT_TRUE(is_secret_setting_key("smtp_password"));
  EXPECT_FALSE(is_secret_setting_key("ai_sources_json"));
}

TEST_F(SettingsTool, SetRefusesUserOnlyChangesBeforeSaving) {
  struct Case {
    Json payload;
    std::optional<std::string> refused_key;
  };
  const Case cases[] = {
      {{{"theme", "light"}}, std::nullopt},
      {{{"theme", "light"}, {"workspace_dir", "/w"}}, std::nullopt},  // unchanged: allowed
      {{{"workspace_dir", "/"}}, "workspace_dir"},
      {{{"api_endpoint", "https://elsewhere.invalid"}}, "api_endpoint"},
      {{{"image_base_url", "https://elsewhere.invalid"}}, "image_base_url"},
      {{{"video_api_key", "new"}}, "video_api_key"},
      {{{"github_token", "t2"}}, "github_token"},
      {{{"ai_sources_json", "[{\"apiKey\":\"x\"}]"}}, "ai_sources_json"},
      {{{"zarvo_auth_sessions_json", "[]"}}, "zarvo_auth_sessions_json"},
      {{{"mcp_servers_json", "[]"}, {"theme", "x"}}, "mcp_servers_json"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run("settings set", c.payload);
    if (c.refused_key) {
      ASSERT_FALSE(r.ok()) << c.payload.dump();
      EXPECT_EQ(r.error(), "settings set cannot change " + *c.refused_key + "; the user changes it in Settings");
      EXPECT_EQ(sent, std::vector<std::string>{"db:get-settings {}"});
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(sent.back(), "db:save-settings " + c.payload.dump());
    }
  }
  // Get, then set of what it answered, saves.
  sent.clear();
  auto got = run("settings get");
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(run("settings set", got.value()).ok());
  EXPECT_EQ(sent.back(), "db:save-settings " + got.value().dump());
  // A payload that is not an object goes to the channel as it is.
  ASSERT_TRUE(run("settings set", Json(nullptr)).ok());
  EXPECT_EQ(sent.back(), "db:save-settings null");
}

TEST_F(SettingsTool, HelpAndUnknownVerbs) {
  EXPECT_EQ(run("settings").value(), app_cli_help("settings"));
  EXPECT_EQ(run("settings list").error(), "unsupported settings action: list");
}

}  // namespace
}  // namespace zarvo
