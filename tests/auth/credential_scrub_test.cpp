// What the saved store may carry of the official sign-in: the scrub of the
// session and its copies, and the cached full API keys written sealed and
// opened again when the store is loaded.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/credential_scrub.h"
#include "app_state/settings_keys.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "records/credential_protect.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

const char kOfficial[] = "zarvo_official_auto";

Json sources(const Json& list) { return Json(list.dump()); }

TEST(ScrubOfficialCredentials, EdgeCases) {
  const Json session = {{"accessToken", " tok-A "}, {"apiKey", "key-B"}};
  struct Case {
    const char* name;
    std::optional<Json> session;
    Json settings;
    Json expected;  // the scrubbed settings
  } cases[] = {
      {"no session: official keys blanked, flat keys kept",
       std::nullopt,
       {{settings_key::kAiSources, sources({{{"id", kOfficial}, {"apiKey", "x"}}})}, {settings_key::kApiKey, "x"}},
       {{settings_key::kAiSources, R"([{"apiKey":"","id":"zarvo_official_auto"}])"},
        {settings_key::kApiKey, "x"},
        {settings_key::kAuthSession, ""}}},
      {"entry with another key keeps it",
       session,
       {{settings_key::kAiSources, sources({{{"id", kOfficial}, {"apiKey", "other"}}})}},
       {{settings_key::kAiSources, sources({{{"id", kOfficial}, {"apiKey", "other"}}})},
        {settings_key::kAuthSession, ""}}},
      {"entry holding the access token is blanked",
       session,
       {{settings_key::kAiSources, sources({{{"id", kOfficial}, {"apiKey", "tok-A"}}})}},
       {{settings_key::kAiSources, R"([{"apiKey":"","id":"zarvo_official_auto"}])"}, {settings_key::kAuthSession, ""}}},
      {"entry without a key gains an empty one",
       session,
       {{settings_key::kAiSources, sources({{{"id", kOfficial}}})}},
       {{settings_key::kAiSources, R"([{"apiKey":"","id":"zarvo_official_auto"}])"}, {settings_key::kAuthSession, ""}}},
      {"id in capitals or only as presetId is not official",
       session,
       {{settings_key::kAiSources, sources({{{"id", "ZARVO_OFFICIAL_AUTO"}, {"apiKey", "key-B"}},
                                            {{"presetId", kOfficial}, {"apiKey", "key-B"}}})}},
       {{settings_key::kAiSources, sources({{{"id", "ZARVO_OFFICIAL_AUTO"}, {"apiKey", "key-B"}},
                                            {{"presetId", kOfficial}, {"apiKey", "key-B"}}})},
        {settings_key::kAuthSession, ""}}},
      {"entry key with blanks is no credential",
       session,
       {{settings_key::kAiSources, sources({{{"id", kOfficial}, {"apiKey", " key-B "}}})}},
       {{settings_key::kAiSources, sources({{{"id", kOfficial}, {"apiKey", " key-B "}}})},
        {settings_key::kAuthSession, ""}}},
      {"flat keys compared trimmed",
       session,
       {{settings_key::kApiKey, "  key-B "}, {settings_key::kVideoApiKey, "tok-A"}},
       {{settings_key::kApiKey, ""}, {settings_key::kVideoApiKey, ""}, {settings_key::kAuthSession, ""}}},
      {"unparsable source list stays",
       session,
       {{settings_key::kAiSources, "[oops"}},
       {{settings_key::kAiSources, "[oops"}, {settings_key::kAuthSession, ""}}},
      {"realm entries lose tokens, keep the rest",
       session,
       {{settings_key::kAuthSessions,
         R"({"cn":{"accessToken":"a","refresh_token":"r","apiKey":"k","realm":"cn","realmLabel":"中国","baseUrl":"https://x","user":{"id":1}}})"}},
       {{settings_key::kAuthSessions,
         R"({"cn":{"baseUrl":"https://x","realm":"cn","realmLabel":"中国","user":{"id":1}}})"},
        {settings_key::kAuthSession, ""}}},
      {"settings as an array", session, Json::array({1}), Json::array({1})},
      {"settings as text", session, Json("text"), Json("text")},
  };
  for (const Case& c : cases) {
    Json settings = c.settings;
    scrub_official_credentials(settings, c.session);
    EXPECT_EQ(settings, c.expected) << c.name;
  }
}

TEST(CachedApiKeys, SealedForSavingOpenedAfterLoading) {
  const Json list = Json::array({Json{{"id", "k1"}, {"apiKey", "sk-full-0001"}, {"isCurrent", true}},
                                 Json{{"id", "k2"}, {"key_prefix", "sk-"}}, Json("not a record")});
  Json settings = {{settings_key::kAuthApiKeys, list.dump()}};
  seal_cached_api_keys(settings);
  const std::string sealed = settings[settings_key::kAuthApiKeys];
  EXPECT_EQ(sealed.find("sk-full-0001"), std::string::npos);
  Json parsed = Json::parse(sealed);
  EXPECT_TRUE(is_protected_credential(parsed[0]["apiKey"].get<std::string>()));
  EXPECT_EQ(parsed[1], list[1]);
  // Sealing twice changes nothing; opening gives the list back.
  seal_cached_api_keys(settings);
  EXPECT_EQ(settings[settings_key::kAuthApiKeys], sealed);
  open_cached_api_keys(settings);
  EXPECT_EQ(Json::parse(settings[settings_key::kAuthApiKeys].get<std::string>()), list);

  for (const Json& other : {Json{{settings_key::kAuthApiKeys, "not json"}}, Json{{settings_key::kAuthApiKeys, 3}},
                            Json::object(), Json::array()}) {
    Json copy = other;
    seal_cached_api_keys(copy);
    EXPECT_EQ(copy, other);
  }
}

TEST(CachedApiKeys, SavedStoreHoldsNoClearKeyAndLoadsItBack) {
  testing::TempEnv env;
  const auto store_path = env.app_data() / "zarvo-state.json";
  AppStore store = initial_app_store();
  const std::string keys = R"([{"apiKey":"sk-full-0002","id":"k1","isCurrent":true}])";
  store.settings[settings_key::kAuthApiKeys] = keys;
  store.settings[settings_key::kAuthSession] = R"({"accessToken":"session-token-0003"})";
  ASSERT_TRUE(persist_app_store(store_path, store).ok());
  const std::string saved = testing::read_file(store_path);
  EXPECT_EQ(saved.find("sk-full-0002"), std::string::npos);
  EXPECT_EQ(saved.find("session-token-0003"), std::string::npos);
  // The live store keeps its plain copy.
  EXPECT_EQ(store.settings[settings_key::kAuthApiKeys], keys);

  AppStore loaded = load_app_store(store_path);
  EXPECT_EQ(loaded.settings[settings_key::kAuthApiKeys], keys);
}

}  // namespace
}  // namespace zarvo
