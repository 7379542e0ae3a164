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
  } cases[] = {{"api_key", true},          {"image_api_key", true},      {"embedding_key", true},
               {"github_token", true},     {"client_secret", true},      {"proxy_password", true},
               {"oss_access_key", true},   {"zarvo_auth_session_json", true},
               {"ai_sources_json", false}, {"embedding_endpoint", false}, {"theme", false}};
  for (const Case& c : cases) EXPECT_EQ(is_secret_setting_key(c.key), c.secret) << c.key;

  Json masked = mask_settings_secrets(Json{{"embedding_key", "emb-secret-value-9876"}, {"theme", "dark"}});
  EXPECT_EQ(masked["embedding_key"], "********9876");
  EXPECT_EQ(masked["theme"], "dark");
}

}  // namespace
}  // namespace zarvo
