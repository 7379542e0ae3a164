// The account's API keys against the fake service: the key a fresh session
// gets, creating a key (its full text answered once), listing, choosing the
// current key, and that a session end leaves no key for the next account.
#include "auth/auth_runtime.h"
#include "commands/official/api_keys/api_keys_channel.h"
#include "commands/official/official_session_reset.h"
#include "official_data_fixture.h"
#include "official_support/account_caches.h"

namespace zarvo::testing {
namespace {

using ApiKeys = OfficialDataTest;

// Settings holding the fake's session for a phone, without any key yet.
Json session_without_key(FakeOfficial& service, const std::string& phone) {
  Json settings{{settings_key::kOfficialBaseUrl, service.base_url()}};
  save_auth_session(settings, *session_from_auth_response(sign_in_directly(service, phone)));
  return settings;
}

size_t post_count(const FakeOfficial& service, const std::string& path) {
  size_t count = 0;
  for (const auto& request : service.requests_to(path)) count += request.method == "POST";
  return count;
}

std::vector<Json> cached_keys(const Json& settings) {
  return read_json_list_setting(settings, settings_key::kAuthApiKeys);
}

TEST_F(ApiKeys, AFreshSessionGetsTheDefaultKeyWhichOnlyTheSessionHolds) {
  Json settings = session_without_key(service, "13800000001");
  auto key = ensure_official_api_key(settings);
  ASSERT_TRUE(key.ok()) << key.error();
  ASSERT_TRUE(key->has_value());
  EXPECT_EQ(service.secret_name(**key), "apiKey#1");
  EXPECT_EQ(official_session_api_key(settings), **key);
  EXPECT_EQ(settings.value(settings_key::kApiKey, ""), **key);
  auto cache = cached_keys(settings);
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_FALSE(cache[0].contains("apiKey"));
  EXPECT_FALSE(cache[0].contains("isCurrent"));
  EXPECT_EQ(service.requests_to("/users/me/api-keys/ensure-default")[0].body, R"({"name":"Default API Key"})");

  // A session with a key keeps it and asks nothing.
  const size_t asked = service.requests().size();
  EXPECT_EQ(*ensure_official_api_key(settings), *key);
  EXPECT_EQ(service.requests().size(), asked);
}

TEST_F(ApiKeys, TheCachedCurrentKeyIsTakenWithoutARequest) {
  Json settings = session_without_key(service, "13800000001");
  put_json_list_text(settings, settings_key::kAuthApiKeys,
                     {Json{{"id", "a"}, {"apiKey", "sk-not-current"}, {"isCurrent", false}},
                      Json{{"id", "b"}, {"apiKey", " sk-current-one "}, {"isCurrent", true}}});
  auto key = ensure_official_api_key(settings);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, std::optional<std::string>("sk-current-one"));
  EXPECT_EQ(official_session_api_key(settings), "sk-current-one");
  EXPECT_TRUE(service.requests_to("/users/me/api-keys/ensure-default").empty());
}

TEST_F(ApiKeys, WhenTheDefaultKeyTextIsUnknownOnlyADeviceWithoutKeysGetsANewKey) {
  struct Case {
    bool device_knows_a_key;
    bool expect_key;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    const std::string phone = c.device_knows_a_key ? "13800000011" : "13800000012";
    Json settings = session_without_key(service, phone);
    // The account's default key was issued elsewhere: its text is not shown again.
    issue_key_directly(service, *official_session_access_token(settings));
    if (c.device_knows_a_key)
      put_json_list_text(settings, settings_key::kAuthApiKeys,
                         {Json{{"id", "elsewhere"}, {"apiKey", "sk-known-text"}, {"isCurrent", false}}});
    const size_t issued_before = post_count(service, "/users/me/api-keys");

    auto key = ensure_official_api_key(settings);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key->has_value(), c.expect_key) << phone;
    EXPECT_EQ(post_count(service, "/users/me/api-keys") - issued_before, c.expect_key ? 1u : 0u);
    if (c.expect_key) {
      EXPECT_EQ(official_session_api_key(settings), **key);
      auto issued = service.requests_to("/users/me/api-keys").back();
      EXPECT_EQ(Json::parse(issued.body)["name"].get<std::string>().rfind("Zarvo Desktop ", 0), 0u);
    }
  }
}

TEST_F(ApiKeys, AFailedOrRefusedKeyRequestGivesNoKey) {
  // A refused request is read like any answer: no key text, no record.
  Json refused = session_without_key(service, "13800000021");
  Json session = *load_auth_session(refused);
  session["accessToken"] = "token-the-service-never-issued";
  save_auth_session(refused, session);
  auto key = ensure_official_api_key(refused);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_FALSE(key->has_value());
  EXPECT_TRUE(cached_keys(refused).empty());
  EXPECT_EQ(post_count(service, "/users/me/api-keys/ensure-default"), 1u);
  EXPECT_EQ(post_count(service, "/users/me/api-keys"), 1u);

  // A request that cannot be made is an error, and the copy keeps its key settings.
  auto gone = std::make_unique<FakeOfficial>();
  Json unreachable = session_at(gone->base_url(), *load_auth_session(session_without_key(*gone, "13800000022")));
  gone.reset();
  const Json before = unreachable;
  key = ensure_official_api_key(unreachable);
  EXPECT_FALSE(key.ok());
  EXPECT_EQ(unreachable, before);
}

TEST_F(ApiKeys, AfterASessionEndsTheNextAccountTakesNoKeyOfTheLastOne) {
  Json settings = session_without_key(service, "13800000001");
  put_json_list_text(settings, settings_key::kAuthApiKeys,
                     {Json{{"id", "old"}, {"apiKey", "sk-last-account"}, {"isCurrent", true}}});
  clear_official_session_settings(settings);
  Json next = session_without_key(service, "13800000002");
  settings[settings_key::kAuthSession] = next[settings_key::kAuthSession];
  settings[settings_key::kAuthSessions] = next[settings_key::kAuthSessions];

  auto key = ensure_official_api_key(settings);
  ASSERT_TRUE(key.ok()) << key.error();
  ASSERT_TRUE(key->has_value());
  EXPECT_NE(**key, "sk-last-account");
  EXPECT_EQ(service.requests_to("/users/me/api-keys/ensure-default").size(), 1u);
}

TEST_F(ApiKeys, ACreatedKeyIsAnsweredWholeOnceAndBecomesTheSessionsKey) {
  start(signed_in_settings());
  const uint64_t generation = *current_auth_generation(*state);
  Result<Json> created = official_api_keys_create(*state, Json{{"name", " laptop "}}, generation);
  ASSERT_TRUE(created.ok()) << created.error();
  const Json record = (*created)["data"];
  const std::string key = record["apiKey"];
  EXPECT_EQ(service.secret_name(key), "apiKey#2");
  EXPECT_EQ(record["isCurrent"], true);
  EXPECT_EQ(record["name"], "laptop");
  EXPECT_EQ(Json::parse(service.requests_to("/users/me/api-keys").back().body), Json({{"name", "laptop"}}));

  Json settings = stored();
  EXPECT_EQ(official_session_api_key(settings), key);
  EXPECT_EQ(settings.value(settings_key::kApiKey, ""), key);
  EXPECT_FALSE(read_cached_official_models(settings).empty());
  EXPECT_EQ(sink->named("settings:updated").back().payload()["source"], "official-api-key-create");

  // The service lists keys without their text; the list answers the text
  // only of the key this device created.
  Result<Json> listed = official_api_keys_list(*state, Json::object(), generation);
  ASSERT_TRUE(listed.ok()) << listed.error();
  const auto keys = (*listed)["keys"];
  ASSERT_EQ(keys.size(), 2u);
  size_t with_text = 0;
  for (const Json& entry : keys) {
    if (!entry.contains("apiKey")) continue;
    ++with_text;
    EXPECT_EQ(entry["apiKey"], key);
  }
  EXPECT_EQ(with_text, 1u);
  EXPECT_EQ(cached_keys(stored()), keys.get<std::vector<Json>>());
}

TEST_F(ApiKeys, ARefusedCreationOrListingChangesNothing) {
  Json settings = signed_out_settings();
  put_json_list_text(settings, settings_key::kAuthApiKeys, {Json{{"id", "kept"}, {"apiKey", "sk-kept-text"}}});
  start(settings);
  const Json before = stored();
  // Without a session the service refuses both with its message.
  Result<Json> created = official_api_keys_create(*state, Json::object(), std::nullopt);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "未登录");
  Result<Json> listed = official_api_keys_list(*state, Json::object(), std::nullopt);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "未登录");
  EXPECT_EQ(stored(), before);
}

TEST_F(ApiKeys, SetCurrentTakesOnlyAKeyWhoseTextTheDeviceHolds) {
  Json settings = signed_in_settings();
  put_json_list_text(settings, settings_key::kAuthApiKeys,
                     {Json{{"id", "a"}, {"apiKey", "sk-chosen-text"}, {"isCurrent", false}},
                      Json{{"id", "b"}, {"apiKey", "sk-other-text"}, {"isCurrent", true}},
                      Json{{"id", "c"}, {"isCurrent", true}}, Json{{"id", "d"}, {"apiKey", " sk-chosen-text "}},
                      Json("not-a-record")});
  start(settings);
  struct Refusal {
    Json payload;
    const char* error;
  };
  const Refusal refusals[] = {
      {Json::object(), "缺少 API Key"},
      {Json{{"apiKey", "   "}}, "缺少 API Key"},
      {Json{{"apiKey", 12}}, "缺少 API Key"},
      {Json("sk-chosen-text"), "缺少 API Key"},
      {Json{{"apiKey", "sk-unknown"}}, "当前设备没有该 API Key 明文，无法切换为当前使用 Key。请新建一个 API Key。"},
  };
  const Json before = stored();
  for (const Refusal& r : refusals) {
    Result<Json> answer = official_api_keys_set_current(*state, r.payload, std::nullopt);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, Json({{"success", false}, {"error", r.error}})) << r.payload.dump();
  }
  EXPECT_EQ(stored(), before);

  sink->clear();
  Result<Json> answer = official_api_keys_set_current(*state, Json{{"apiKey", "  sk-chosen-text "}}, std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["success"], true);
  EXPECT_EQ((*answer)["routeSynced"], true);
  EXPECT_EQ((*answer)["session"]["apiKey"], "sk-chosen-text");
  const Json after = stored();
  EXPECT_EQ(official_session_api_key(after), "sk-chosen-text");
  EXPECT_EQ(after.value(settings_key::kApiKey, ""), "sk-chosen-text");
  auto cache = cached_keys(after);
  ASSERT_EQ(cache.size(), 5u);
  EXPECT_EQ(cache[0]["isCurrent"], true);
  EXPECT_EQ(cache[1]["isCurrent"], false);
  EXPECT_EQ(cache[2]["isCurrent"], false);
  EXPECT_EQ(cache[3]["isCurrent"], true);
  EXPECT_EQ(cache[4], "not-a-record");
  EXPECT_EQ(sink->named("zarvo-auth:session-updated").size(), 2u);
  EXPECT_EQ(sink->named("settings:updated").back().payload()["source"], "official-api-key-set-current");
  // The background refresh it starts has ended before the state goes.
  EXPECT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));
}

TEST_F(ApiKeys, SetCurrentWithoutASessionRewritesOnlyTheCache) {
  Json settings = signed_out_settings();
  put_json_list_text(settings, settings_key::kAuthApiKeys, {Json{{"id", "a"}, {"apiKey", "sk-chosen-text"}}});
  start(settings);
  Result<Json> answer = official_api_keys_set_current(*state, Json{{"apiKey", "sk-chosen-text"}}, std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json({{"success", true}, {"session", nullptr}, {"routeSynced", false}}));
  const Json after = stored();
  EXPECT_EQ(cached_keys(after)[0]["isCurrent"], true);
  EXPECT_FALSE(read_cached_official_models(after).empty());
}

TEST_F(ApiKeys, NoIssuedKeyOrTokenIsPrintedOrWrittenInClear) {
  ::testing::internal::CaptureStderr();
  start(signed_in_settings());
  Result<Json> created = official_api_keys_create(*state, Json{{"name", "laptop"}}, std::nullopt);
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE(official_api_keys_list(*state, Json::object(), std::nullopt).ok());
  ASSERT_TRUE(official_api_keys_set_current(*state, Json{{"apiKey", (*created)["data"]["apiKey"]}}, std::nullopt).ok());
  EXPECT_TRUE(wait_until([&] { return !state->official_refresh_running.load(); }));
  finish();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(service.issued_secrets().empty());
  for (const std::string& secret : service.issued_secrets())
    EXPECT_EQ(printed.find(secret), std::string::npos) << service.secret_name(secret);
  EXPECT_EQ(files_holding_secrets(env.root(), service), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo::testing
