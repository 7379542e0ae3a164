// Every account operation that began before a sign-in or sign-out changed
// the auth generation fails at its commit and stores nothing, so the newer
// sign-in state wins.
#include "auth/auth_runtime.h"
#include "commands/official/api_keys/api_keys_channel.h"
#include "commands/official/models/official_models_channel.h"
#include "official_data_fixture.h"
#include "official_support/account_caches.h"

namespace zarvo::testing {
namespace {

using StaleGeneration = OfficialDataTest;

TEST_F(StaleGeneration, AnOperationOvertakenByASignInOrSignOutStoresNothing) {
  using Body = Result<Json> (*)(AppState&, const Json&, std::optional<uint64_t>);
  struct Case {
    const char* name;
    Body body;
    Json payload;
  };
  const Case cases[] = {
      {"api-keys:list", official_api_keys_list, Json::object()},
      {"api-keys:create", official_api_keys_create, Json{{"name", "laptop"}}},
      {"api-keys:set-current", official_api_keys_set_current, Json{{"apiKey", "sk-known-text"}}},
      {"models:list", official_models_list, Json::object()},
  };
  Json settings = signed_in_settings();
  put_json_list_text(settings, settings_key::kAuthApiKeys, {Json{{"id", "k"}, {"apiKey", "sk-known-text"}}});
  start(settings);
  for (const Case& c : cases) {
    const uint64_t generation = *current_auth_generation(*state);
    ASSERT_TRUE(advance_auth_generation(*state, "sign-in").ok());
    const Json before = stored();
    Result<Json> answer = c.body(*state, c.payload, generation);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), "auth generation changed; stale update dropped") << c.name;
    EXPECT_EQ(stored(), before) << c.name;
  }
}

}  // namespace
}  // namespace zarvo::testing
