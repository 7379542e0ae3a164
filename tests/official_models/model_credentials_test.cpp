// Recognising the official source, the key the routes send it, and source
// records handed out without their keys.
#include <gtest/gtest.h>

#include "json/json_write.h"
#include "official_support/model_credentials.h"

namespace zarvo {
namespace {

TEST(ModelCredentials, OfficialSourceByIdOrPresetIgnoringCase) {
  struct Case {
    Json source;
    bool official;
  };
  const Case cases[] = {
      {{{"id", "ZARVO_OFFICIAL_AUTO"}}, true},
      {{{"id", " zarvo_official_auto "}}, true},
      {{{"presetId", "Zarvo-Official"}}, true},
      {{{"preset_id", "zarvo-official"}}, true},
      {{{"presetId", "zarvo_official_auto"}}, false},
      // A present camelCase member decides, even when it is no text.
      {{{"presetId", 3}, {"preset_id", "zarvo-official"}}, false},
      {{{"id", "mine"}}, false},
      {Json("zarvo_official_auto"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_official_source(c.source), c.official) << c.source.dump();
}

TEST(ModelCredentials, AccessTokenCountsOnlyInTheCurrentSession) {
  struct Case {
    Json settings;
    bool token;
  };
  const Json realm_only = {{"zarvo_auth_sessions_json", Json{{"cn", {{"accessToken", "at"}}}}.dump()}};
  const Case cases[] = {
      {{{"zarvo_auth_session_json", Json{{"refresh_token", "rt"}}.dump()}}, true},
      {{{"zarvo_auth_session_json", Json{{"accessToken", "   "}}.dump()}}, false},
      {{{"zarvo_auth_session_json", "  "}}, false},
      {{{"zarvo_auth_session_json", "{broken"}}, false},
      {realm_only, false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_official_access_token(c.settings), c.token) << c.settings.dump();
}

TEST(ModelCredentials, ApiKeyFromTheSessionOrItsRealmEntry) {
  struct Case {
    Json settings;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {{{"zarvo_auth_session_json", Json{{"apiKey", " sk-1 "}}.dump()}}, "sk-1"},
      {{{"zarvo_auth_session_json", Json{{"api_key", "sk-2"}}.dump()}}, "sk-2"},
      {{{"zarvo_auth_session_json", " "},
        {"zarvo_official_realm", "cn"},
        {"zarvo_auth_sessions_json", Json{{"cn", {{"apiKey", "sk-3"}}}}.dump()}},
       "sk-3"},
      {{{"zarvo_auth_session_json", Json{{"accessToken", "at"}}.dump()}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_official_api_key(c.settings), c.key) << c.settings.dump();
}

TEST(ModelCredentials, SourceRecordsLoseTheirKeys) {
  struct Case {
    Json source;
    Json handed_out;
  };
  const Case cases[] = {
      {{{"id", " s1 "}, {"key", "k"}}, {{"id", " s1 "}, {"credentialRef", "settings:s1"}}},
      {{{"apiKey", "k"}, {"api_key", "k"}, {"name", "n"}}, {{"name", "n"}}},
      {{{"id", "s1"}, {"apiKey", "k"}, {"credentialRef", "vault:1"}}, {{"id", "s1"}, {"credentialRef", "vault:1"}}},
      {{{"id", " "}, {"apiKey", "k"}}, {{"id", " "}}},
      {Json("text"), Json("text")},
  };
  for (const Case& c : cases) EXPECT_EQ(read_source_api_key(c.source), c.handed_out) << c.source.dump();
}

}  // namespace
}  // namespace zarvo
