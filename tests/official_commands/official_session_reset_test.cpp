// Ending the official session in a settings copy: the reset official source,
// the default model settings moved off the official service and its key,
// the emptied caches and the cached keys' full texts; and the WeChat QR
// sign-in's recorded poll.
#include <gtest/gtest.h>

#include "commands/official/official_session_reset.h"
#include "official_support/official_session.h"

namespace zarvo {
namespace {

constexpr char kOfficialEndpoint[] = "http://127.0.0.1:9/zarvo/v1";

Json source_list(const Json& settings) { return Json::parse(settings["ai_sources_json"].get<std::string>()); }

Json signed_in(Json extra, std::initializer_list<Json> extra_sources) {
  std::vector<Json> sources = {{{"id", "zarvo_official_auto"},
                                {"apiKey", "sk-session"},
                                {"model", "zarvo-chat"},
                                {"models", {"zarvo-chat"}},
                                {"modelsMeta", {{{"id", "zarvo-chat"}}}},
                                {"protocol", "anthropic"},
                                {"extra", 1}}};
  sources.insert(sources.end(), extra_sources);
  Json settings = {{"zarvo_official_base_url", "http://127.0.0.1:9"},
                   {"zarvo_auth_session_json", Json{{"accessToken", "at-1"}, {"apiKey", "sk-session"}}.dump()},
                   {"ai_sources_json", Json(sources).dump()},
                   {"video_api_key", "sk-session"}};
  settings.update(extra);
  return settings;
}

const Json kDeepseek = {{"id", "deepseek"},
                        {"baseURL", " https://api.deepseek.com "},
                        {"apiKey", "sk-ds"},
                        {"model", "ds-chat"}};

TEST(ClearOfficialSession, OfficialDefaultMovesToTheFirstOtherSource) {
  Json settings = signed_in({{"default_ai_source_id", "zarvo_official_auto"},
                             {"api_endpoint", kOfficialEndpoint},
                             {"api_key", "sk-session"},
                             {"model_name", "zarvo-chat"}},
                            {kDeepseek});
  clear_official_session_settings(settings);
  Json official = source_list(settings)[0];
  EXPECT_EQ(official["apiKey"], "");
  EXPECT_EQ(official["model"], "");
  EXPECT_EQ(official["models"], Json::array());
  EXPECT_EQ(official["modelsMeta"], Json::array());
  EXPECT_EQ(official["protocol"], "openai");
  EXPECT_EQ(official["presetId"], "zarvo-official");
  EXPECT_EQ(official["baseURL"], kOfficialEndpoint);
  EXPECT_EQ(official["extra"], 1) << "other members stay";
  EXPECT_EQ(settings["default_ai_source_id"], "deepseek");
  EXPECT_EQ(settings["api_endpoint"], "https://api.deepseek.com");
  EXPECT_EQ(settings["api_key"], "sk-ds");
  EXPECT_EQ(settings["model_name"], "ds-chat");
  EXPECT_EQ(settings["video_api_key"], "");
  EXPECT_FALSE(load_auth_session(settings));
  EXPECT_EQ(settings["zarvo_auth_points_json"], "");
  EXPECT_EQ(settings["zarvo_auth_wechat_login_json"], "");
  EXPECT_EQ(settings["zarvo_official_models_json"], "[]");
  EXPECT_EQ(settings["zarvo_auth_call_records_json"], "[]");
}

TEST(ClearOfficialSession, DefaultSettingsTable) {
  struct Case {
    const char* name;
    Json extra;
    std::vector<Json> others;
    Json expected;  // the flat settings afterwards
  };
  const std::vector<Case> cases = {
      {"official default, no other source",
       {{"default_ai_source_id", "zarvo_official_auto"}, {"api_key", "sk-session"}, {"model_name", "zarvo-chat"}},
       {},
       {{"default_ai_source_id", "zarvo_official_auto"},
        {"api_key", ""},
        {"model_name", ""},
        {"api_endpoint", ""},
        {"video_api_key", ""}}},
      {"custom default with the user's own key",
       {{"default_ai_source_id", "deepseek"},
        {"api_endpoint", "https://api.deepseek.com/"},
        {"api_key", "sk-mine"},
        {"model_name", "ds"}},
       {kDeepseek},
       {{"default_ai_source_id", "deepseek"},
        {"api_key", "sk-mine"},
        {"model_name", "ds"},
        {"api_endpoint", "https://api.deepseek.com/"},
        {"video_api_key", ""}}},
      {"custom default still holding the session key",
       {{"default_ai_source_id", "deepseek"}, {"api_key", "sk-session"}, {"model_name", "x"}},
       {kDeepseek},
       {{"default_ai_source_id", "deepseek"},
        {"api_key", "sk-ds"},
        {"model_name", "ds-chat"},
        {"api_endpoint", "https://api.deepseek.com"},
        {"video_api_key", ""}}},
      {"custom default on the official endpoint",
       {{"default_ai_source_id", "deepseek"}, {"api_endpoint", std::string(kOfficialEndpoint) + "/"}, {"api_key", "k"}},
       {kDeepseek},
       {{"default_ai_source_id", "deepseek"},
        {"api_key", "sk-ds"},
        {"model_name", "ds-chat"},
        {"api_endpoint", "https://api.deepseek.com"},
        {"video_api_key", ""}}},
      {"first other source without id",
       {{"default_ai_source_id", "zarvo_official_auto"}},
       {{{"baseURL", "https://x"}}, kDeepseek},
       {{"default_ai_source_id", ""},
        {"api_key", ""},
        {"model_name", ""},
        {"api_endpoint", "https://x"},
        {"video_api_key", ""}}},
  };
  for (const Case& c : cases) {
    Json settings = signed_in(c.extra, {});
    Json list = source_list(settings);
    for (const Json& other : c.others) list.push_back(other);
    settings["ai_sources_json"] = list.dump();
    clear_official_session_settings(settings);
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(settings[key], value) << c.name << ": " << key;
  }
}

TEST(ClearOfficialSession, VideoKeyOnlyWhenItWasTheSessionsKey) {
  Json settings =
      signed_in({{"default_ai_source_id", "deepseek"}, {"api_key", "sk-mine"}, {"video_api_key", "vk-mine"}},
                {kDeepseek});
  clear_official_session_settings(settings);
  EXPECT_EQ(settings["video_api_key"], "vk-mine");
}

TEST(ClearOfficialSession, CachedKeysLoseTheirFullTexts) {
  Json settings = signed_in(Json::object(), {});
  settings["zarvo_auth_api_keys_json"] =
      Json::array({{{"id", "k1"}, {"apiKey", "sk-full-1"}, {"isCurrent", true}, {"key_last4", "ll-1"}},
                   {{"id", "k2"}, {"key_last4", "ll-2"}},
                   "odd"})
          .dump();
  clear_official_session_settings(settings);
  Json keys = Json::parse(settings["zarvo_auth_api_keys_json"].get<std::string>());
  ASSERT_EQ(keys.size(), 3u) << "the records stay; only the secrets go";
  EXPECT_EQ(keys[0], Json({{"id", "k1"}, {"key_last4", "ll-1"}}));
  EXPECT_EQ(keys[1], Json({{"id", "k2"}, {"key_last4", "ll-2"}}));
  EXPECT_EQ(settings.dump().find("sk-full-1"), std::string::npos);
}

TEST(ClearOfficialSession, WithoutASessionTheModelSettingsStay) {
  Json settings = {{"default_ai_source_id", "zarvo_official_auto"},
                   {"api_key", "sk-users-own"},
                   {"model_name", "m1"},
                   {"ai_sources_json", Json::array({{{"id", "zarvo_official_auto"}, {"model", "m1"}}}).dump()},
                   {"zarvo_auth_points_json", "{\"points\":3}"}};
  Json before = settings;
  clear_official_session_settings(settings);
  for (const char* key : {"default_ai_source_id", "api_key", "model_name", "ai_sources_json"})
    EXPECT_EQ(settings[key], before[key]) << key;
  EXPECT_EQ(settings["zarvo_auth_points_json"], "") << "the caches are still emptied";
}

TEST(ClearOfficialSession, SettingsThatAreNoObject) {
  for (Json settings : {Json("x"), Json::array(), Json(nullptr)}) {
    Json before = settings;
    clear_official_session_settings(settings);
    EXPECT_EQ(settings, before);
  }
}

TEST(StoreWechatLoginState, PollsUpdateTheRecord) {
  Json settings = {{"zarvo_auth_wechat_login_json",
                    Json{{"qrContentUrl", "https://qr"}, {"sessionId", "s-0"}, {"status", "PENDING"}}.dump()}};
  store_wechat_login_state(settings, "s-1", "SCANNED", Json{{"status", "SCANNED"}});
  Json state = Json::parse(settings["zarvo_auth_wechat_login_json"].get<std::string>());
  EXPECT_EQ(state["qrContentUrl"], "https://qr");
  EXPECT_EQ(state["sessionId"], "s-1");
  EXPECT_EQ(state["status"], "SCANNED");
  EXPECT_EQ(state["raw"], Json({{"status", "SCANNED"}}));
  EXPECT_TRUE(state["updatedAt"].is_number_integer());
  EXPECT_FALSE(state.contains("confirmedAt"));

  store_wechat_login_state(settings, "s-1", "CONFIRMED", nullptr);
  state = Json::parse(settings["zarvo_auth_wechat_login_json"].get<std::string>());
  EXPECT_TRUE(state["confirmedAt"].is_number_integer());

  Json fresh = Json::object();
  store_wechat_login_state(fresh, "s-2", "PENDING", Json::object());
  EXPECT_EQ(Json::parse(fresh["zarvo_auth_wechat_login_json"].get<std::string>())["sessionId"], "s-2");
}

}  // namespace
}  // namespace zarvo
