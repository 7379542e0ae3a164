// The official model list and default models fetched from a fake official
// service on 127.0.0.1, the fallbacks to the cached list, where the session's
// key may go, and the repair of route models that uses both.
#include <gtest/gtest.h>

#include "ai_model_manager/official_defaults.h"
#include "json/json_write.h"
#include "official_support/official_model_fetch.h"
#include "support/fake_official.h"
#include "support/fake_provider.h"
#include "support/official_home.h"

namespace zarvo {
namespace {

using testing::FakeOfficial;

const Json kCached = Json::array({{{"id", "cached-model"}, {"capability", "chat"}}});

std::vector<std::string> ids_of(const std::vector<Json>& items) {
  std::vector<std::string> ids;
  for (const Json& item : items) ids.push_back(item.value("id", ""));
  return ids;
}

// Settings signed in at the fake with an access token and the account's key.
Json signed_in_at(const FakeOfficial& service) {
  const Json signed_in = testing::sign_in_directly(service, "13800000000");
  const std::string access = signed_in.value("access_token", "");
  Json session = {{"accessToken", access},
                  {"apiKey", testing::issue_key_directly(service, access)},
                  {"baseUrl", service.base_url()}};
  return Json{{"zarvo_official_base_url", service.base_url()},
              {"zarvo_auth_session_json", session.dump()},
              {"zarvo_official_models_json", kCached.dump()}};
}

TEST(OfficialModelFetch, ModelListIsAskedForWithTheAccountKey) {
  FakeOfficial service;
  const Json settings = signed_in_at(service);
  EXPECT_EQ(ids_of(fetch_official_models(settings)),
            (std::vector<std::string>{"zarvo-chat", "zarvo-reasoner", "zarvo-embedding"}));
  const auto asked = service.requests_to("/models");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].bearer, "apiKey#1");

  auto defaults = fetch_official_default_models(settings);
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  EXPECT_EQ(defaults->size(), 2u);
  EXPECT_EQ(service.requests_to("/ai/default-models").at(0).bearer.rfind("access#", 0), 0u);
}

TEST(OfficialModelFetch, ModelListFallsBackToTheCacheWhenItCannotBeAskedFor) {
  FakeOfficial service;
  const Json signed_in = signed_in_at(service);
  struct Case {
    const char* name;
    Json settings;
  };
  Json lan = signed_in;
  lan["zarvo_official_base_url"] = "http://192.168.1.20:8080";
  Json unreachable = {{"zarvo_official_base_url", "http://127.0.0.1:1"},
                      {"zarvo_official_models_json", kCached.dump()}};
  // The session remembers the address it was signed in at; its key does not
  // follow a changed address.
  Json moved = signed_in;
  Json session = Json::parse(moved["zarvo_auth_session_json"].get<std::string>());
  session["baseUrl"] = "https://official.example";
  moved["zarvo_auth_session_json"] = session.dump();
  const Case cases[] = {{"address on the local network", lan},
                        {"nothing listening", unreachable},
                        {"address changed since the sign-in", moved}};
  for (const Case& c : cases) EXPECT_EQ(ids_of(fetch_official_models(c.settings)), ids_of(kCached)) << c.name;
  EXPECT_TRUE(service.requests_to("/models").empty());
}

TEST(OfficialModelFetch, AnErrorReplyGivesTheListInItsBody) {
  testing::FakeProvider server;
  server.script(
      {testing::FakeReply::json(Json{{"message", "down"}, {"items", Json::array({{{"id", "from-error"}}})}}, 500),
       testing::FakeReply::json(Json{{"message", "down"}}, 500)});
  const Json settings = {{"zarvo_official_base_url", server.origin()}, {"zarvo_official_models_json", kCached.dump()}};
  EXPECT_EQ(ids_of(fetch_official_models(settings)), std::vector<std::string>{"from-error"});
  EXPECT_TRUE(fetch_official_models(settings).empty());
  EXPECT_EQ(server.requests().at(0).path, "/zarvo/v1/models");
}

TEST(OfficialModelFetch, DefaultModelsFailWithTheRequestsText) {
  Json settings = {{"zarvo_official_base_url", "http://192.168.1.20:8080"},
                   {"zarvo_auth_session_json", Json{{"accessToken", "at"}}.dump()}};
  EXPECT_EQ(fetch_official_default_models(settings).error(), "官方服务地址不安全，已拒绝发送登录凭据");
}

TEST(OfficialModelFetch, RepairFillsMissingRoutesOnlyForASessionWithAKey) {
  FakeOfficial service;
  Json without_key = {{"zarvo_official_base_url", service.base_url()}};
  EXPECT_FALSE(apply_official_default_models(without_key).value());
  EXPECT_TRUE(service.requests().empty());

  Json settings = signed_in_at(service);
  ASSERT_TRUE(apply_official_default_models(settings).value());
  const Json routes = Json::parse(settings["ai_model_routes_json"].get<std::string>());
  EXPECT_EQ(routes["chat"]["model"], "zarvo-chat");
  EXPECT_EQ(routes["embedding"]["model"], "zarvo-embedding");
  EXPECT_EQ(settings["default_ai_source_id"], "zarvo_official_auto");
  EXPECT_EQ(service.requests_to("/ai/default-models").size(), 1u);

  // Routes still missing (no default serves them) ask again, but change nothing.
  EXPECT_FALSE(apply_official_default_models(settings).value());
}

TEST(OfficialModelFetch, RepairNamesAFailedFetchOfTheDefaults) {
  FakeOfficial service;
  Json settings = signed_in_at(service);
  settings["zarvo_official_base_url"] = "http://192.168.1.20:8080";
  EXPECT_EQ(apply_official_default_models(settings).error(),
            "获取官方默认模型失败：官方服务地址不安全，已拒绝发送登录凭据");
}

}  // namespace
}  // namespace zarvo
