// The stored sign-in brought back into the live settings at start-up, and the
// session readers it uses: the file's forms, the settings of an older
// version, and the session's normalised form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/text_encodings.h"
#include "auth/auth_migration.h"
#include "auth/auth_state_sync.h"
#include "auth/auth_state_restore.h"
#include "official_support/session_tokens.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

Json live_settings(AppState& state) {
  auto settings = with_store(state, [](const AppStore& store) { return store_settings(store); });
  EXPECT_TRUE(settings.ok());
  return settings.ok() ? *settings : Json();
}

Json stored_session(AppState& state) {
  std::string text = live_settings(state).value(settings_key::kAuthSession, "");
  return text.empty() ? Json() : Json::parse(text);
}

std::string unsigned_jwt(const Json& claims) {
  std::string body = encode_base64(claims.dump());
  for (char& c : body) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!body.empty() && body.back() == '=') body.pop_back();
  return "eyJhbGciOiJub25lIn0." + body + ".sig";
}

TEST(RestoreAuthState, MigratedSessionComesBackIntoTheSettings) {
  testing::TempEnv env;
  Json settings = {{settings_key::kAuthSession, R"({"accessToken":"access-token-0001","refresh_token":"rt-00000001"})"},
                   {settings_key::kOfficialModels, R"([{"id":"m1"}])"}};
  auto state = testing::make_test_app_state(env, Json::object());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(migrate_auth_state(state->store_path, settings).ok());
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(settings[settings_key::kAuthSession], "");

  auto answer = init_auth_runtime(*state);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, AuthStatus::Authenticated);
  EXPECT_TRUE(answer->logged_in);
  Json session = stored_session(*state);
  EXPECT_EQ(session["accessToken"], "access-token-0001");
  EXPECT_EQ(session["refreshToken"], "rt-00000001");
  EXPECT_EQ(session["tokenType"], "Bearer");
  EXPECT_EQ(session["expiresAt"], 0);
  EXPECT_EQ(live_settings(*state)[settings_key::kOfficialModels], R"([{"id":"m1"}])");
}

TEST(RestoreAuthState, FileFormsAndTheOlderSettings) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    Json settings;
    bool ok;
    Json session;  // the live "zarvo_auth_session_json" afterwards, parsed (null: empty text)
  } cases[] = {
      {"no file, no session", nullptr, Json::object(), true, Json()},
      {"no file, older settings with a refresh token",
       nullptr,
       {{settings_key::kAuthSession, R"({"accessToken":"","refreshToken":"rt-00000002"})"}},
       true,
       {{"accessToken", ""}, {"refreshToken", "rt-00000002"}, {"tokenType", "Bearer"}, {"expiresAt", 0}}},
      {"empty object file", "{}", Json::object(), true, Json()},
      {"array with a single text", R"(["text-session"])", Json::object(), true, Json("text-session")},
      {"file session before the settings'",
       R"({"session":{"accessToken":"from-file","token_type":"  Mac  ","expires_at":"1700000000"}})",
       {{settings_key::kAuthSession, R"({"accessToken":"from-settings"})"}},
       true,
       {{"accessToken", "from-file"},
        {"token_type", "  Mac  "},
        {"expires_at", "1700000000"},
        {"tokenType", "Mac"},
        {"expiresAt", 1700000000000}}},
      {"malformed file", R"({"session": )", Json::object(), false, Json()},
      {"wrong type", R"({"models": "m"})", Json::object(), false, Json()},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, c.settings);
    if (c.file) testing::write_file(state->store_path.parent_path() / "auth-state.json", c.file);
    const Json before = live_settings(*state);
    auto restored = restore_auth_state_into_settings(*state);
    EXPECT_EQ(restored.ok(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_FALSE(restored.error().empty()) << c.name;
      EXPECT_EQ(live_settings(*state), before) << c.name;
      continue;
    }
    if (c.session.is_string()) {
      // A session that is no object is kept as read, but no normalised form
      // exists to stand in the settings.
      EXPECT_EQ(live_settings(*state)[settings_key::kAuthSession], "") << c.name;
      continue;
    }
    EXPECT_EQ(stored_session(*state), c.session) << c.name;
  }
}

TEST(SessionReaders, ExpiryAndNormalisedForm) {
  const int64_t min = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    Json session;
    std::optional<int64_t> expiry;
  } cases[] = {
      {"thirteen digits", {{"expires_at", "1700000000123"}}, 1700000000123},
      {"ten digits are seconds", {{"expires_at", "1700000000"}}, 1700000000000},
      {"camel case first", {{"expiresAt", 5}, {"expires_at", "1700000000123"}}, 5000},
      {"unreadable camel case passes on", {{"expiresAt", "soon"}, {"expires_at", 1700000000123}}, 1700000000123},
      {"RFC 3339 text", {{"expiresAt", "2023-11-14T22:13:20Z"}}, 1700000000000},
      {"token's exp claim", {{"accessToken", unsigned_jwt({{"exp", 1700000000}})}}, 1700000000000},
      {"token that does not decode", {{"accessToken", "opaque-token"}}, std::nullopt},
      {"near the smallest value", {{"expiresAt", min + 1}}, min},
  };
  for (const Case& c : cases) EXPECT_EQ(session_expiry_ms(c.session), c.expiry) << c.name;

  EXPECT_EQ(normalize_session_object(Json("text"), std::nullopt), std::nullopt);
  EXPECT_EQ(normalize_session_object(std::nullopt, "rt"), std::nullopt);
  Json kept = *normalize_session_object(Json{{"tokenType", ""}, {"expiresAt", 7}, {"refreshToken", "old"}}, " new ");
  EXPECT_EQ(kept, (Json{{"tokenType", ""}, {"expiresAt", 7}, {"refreshToken", "new"}}));
  Json blank_refresh = *normalize_session_object(Json{{"refreshToken", "old"}}, "  ");
  EXPECT_EQ(blank_refresh["refreshToken"], "old");

  EXPECT_EQ(session_refresh_token(Json{{"refreshToken", "  "}, {"refresh_token", " r "}}), "r");
  EXPECT_EQ(session_refresh_token(Json::array()), std::nullopt);
}

}  // namespace
}  // namespace zarvo
