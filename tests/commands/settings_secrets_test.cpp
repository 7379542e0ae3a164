// Which settings count as secrets for callers outside the window, and their
// masked form.
#include <gtest/gtest.h>

#include "commands/system/settings_secrets.h"

namespace zarvo {
namespace {

TEST(SettingsSecrets, SecretKeysAreMaskedForOutsideCallers) {
  struct Case {
    const char* key;
    bool secret;
  } cases[] = {{"api_key", true},
               {"image_api_key", true},
               {"embedding_key", true},
               {"github_token", true},
               {"client_secret", true},
               {"proxy_password", true},
               {"oss_access_key", true},
               {"zarvo_auth_session_json", true},
               {"transcription_key", true},
               {"zarvo_auth_api_keys_json", false},
               {"ai_sources_json", false},
               {"embedding_endpoint", false},
               {"theme", false}};
  for (const Case& c : cases) EXPECT_EQ(is_secret_setting_key(c.key), c.secret) << c.key;

  Json masked = mask_settings_secrets(Json{{"embedding_key", "emb-secret-value-9876"}, {"theme", "dark"}});
  EXPECT_EQ(masked["embedding_key"], "********9876");
  EXPECT_EQ(masked["theme"], "dark");
}

TEST(SettingsSecrets, AMaskedMemberComesBackAsTheOneStoredAtItsPlace) {
  const Json stored{{"ai_sources_json", Json::array({{{"id", "a"}, {"apiKey", "sk-a-0123456789abcdef"}},
                                                     {{"id", "b"}, {"apiKey", "sk-b-0123456789abcdef"}}})
                                            .dump()},
                    {"hooks", Json::array({{{"token", "first-0123456789abcd"}}, {{"token", "second-0123456789abc"}}})}};
  Json masked = mask_settings_secrets(stored);
  ASSERT_EQ(json_compact_text(masked).find("0123456789"), std::string::npos) << json_compact_text(masked);

  // The sources come back in another order, with a new one whose masked key
  // has nothing stored behind it; the list without ids comes back as shown.
  Json sources = Json::parse(masked["ai_sources_json"].get<std::string>());
  Json payload{{"ai_sources_json", Json::array({sources[1], sources[0], {{"id", "c"}, {"apiKey", "********"}}}).dump()},
               {"hooks", masked["hooks"]}};
  Json restored = restore_masked_secrets(payload, stored);
  Json back = Json::parse(restored["ai_sources_json"].get<std::string>());
  EXPECT_EQ(back[0], (Json{{"id", "b"}, {"apiKey", "sk-b-0123456789abcdef"}}));
  EXPECT_EQ(back[1], (Json{{"id", "a"}, {"apiKey", "sk-a-0123456789abcdef"}}));
  EXPECT_EQ(back[2], (Json{{"id", "c"}}));
  EXPECT_EQ(restored["hooks"], stored["hooks"]);
}

}  // namespace
}  // namespace zarvo
