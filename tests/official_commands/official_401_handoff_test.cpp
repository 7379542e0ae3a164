// The official login's answer to a model call's 401, end to end: the login
// installed as the process-wide 401 handler, the fake official service as
// both the model endpoint and the account service, and the stored session it
// renews or gives up.
#include <gtest/gtest.h>

#include "auth/auth_runtime.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "commands/official/official_auth.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "http_utils/http_401_handler.h"
#include "llm_transport/json_request.h"
#include "llm_transport/turn_model_settings.h"
#include "official_support/official_session.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class OfficialModel401Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Json settings = {{"zarvo_official_base_url", service.base_url()}};
    auto session = session_from_auth_response(testing::sign_in_directly(service, "13800000001"));
    ASSERT_TRUE(session.ok());
    save_auth_session(settings, *session);
    ASSERT_TRUE(ensure_official_api_key(settings).ok());
    sync_official_source_settings(settings);
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", service.base_url()}});
    ASSERT_TRUE(
        apply_official_settings_update(*state, Json::object(), settings, "test-login", std::nullopt, std::nullopt).ok());
    install_http_401_handler(
        [app = state.get()](const std::string& url, const std::optional<std::string>& key, std::string_view label) {
          return handle_ai_http_401(*app, url, key, label);
        });
  }
  void TearDown() override { install_http_401_handler(nullptr); }

  std::variant<Json, OpenAiTransportError> chat() {
    OpenAiJsonRequest r;
    r.state = state.get();
    r.settings =
        ResolvedModelSettings{"openai", service.api_root(), "zarvo-chat", service.secret("apiKey#1"), std::nullopt};
    r.body = {{"model", "zarvo-chat"}};
    r.hooks.sleep = [](std::chrono::milliseconds) {};
    return openai_json_request(r);
  }

  testing::TempEnv env;
  testing::FakeOfficial service;
  std::unique_ptr<AppState> state;
};

TEST_F(OfficialModel401Test, RenewsTheLoginOnceAndRepeatsWithTheSessionsKey) {
  service.script_chat(
      {testing::FakeReply::error(401), testing::FakeReply::json(testing::openai_json_answer("renewed"))});
  auto outcome = chat();
  ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << transport_error_text(std::get<OpenAiTransportError>(outcome));

  auto refreshes = service.requests_to("/auth/refresh");
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].json(), Json({{"refresh_token", service.secret("refresh#1")}}));
  EXPECT_EQ(refreshes[0].bearer, "none") << "the refresh call carries no bearer token";
  auto chats = service.requests_to("/chat/completions");
  ASSERT_EQ(chats.size(), 2u);
  EXPECT_EQ(chats[1].bearer, "apiKey#1");

  auto session = load_auth_session(read_app_settings(*state).value());
  ASSERT_TRUE(session);
  EXPECT_EQ(service.secret_name((*session)["accessToken"]), "access#2");
  EXPECT_EQ(service.secret_name((*session)["apiKey"]), "apiKey#1") << "members the answer lacks are kept";
}

TEST_F(OfficialModel401Test, AFailedRenewalEndsTheLogin) {
  service.revoke_refresh_tokens();
  service.script_chat({testing::FakeReply::error(401)});
  auto outcome = chat();
  ASSERT_TRUE(std::holds_alternative<OpenAiTransportError>(outcome));
  EXPECT_EQ(service.requests_to("/auth/refresh").size() + service.requests_to("/auth/refresh-token").size(), 3u)
      << "each renewal form once; the cleared login asks no more";
  EXPECT_LE(service.requests_to("/chat/completions").size(), 2u);
  EXPECT_FALSE(load_auth_session(read_app_settings(*state).value()));
  EXPECT_EQ(auth_state_snapshot(*state).value().status, AuthStatus::ReauthRequired);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(OfficialRequestUrl, OnlyPathsUnderTheApiRoot) {
  const Json settings = {{"zarvo_official_base_url", "https://api.example.cn"}};
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://api.example.cn/zarvo/v1/chat/completions", true},
      {"https://api.example.cn/zarvo/v1", true},
      {"https://api.example.cn/zarvo/v1?x=1", true},
      {"https://api.example.cn/zarvo/v10/chat/completions", false},
      {"https://api.example.cn.evil.test/zarvo/v1/chat/completions", false},
      {"https://other.example/zarvo/v1/chat/completions", false},
  };
  for (const auto& [url, under] : cases) EXPECT_EQ(is_official_request_url(settings, url), under) << url;
}

TEST(OfficialRequestUrl, OnlyTheCurrentLoginsCredential) {
  Json with_key = {{"zarvo_auth_session_json", Json{{"accessToken", "at-12345678"}, {"apiKey", "sk-12345678"}}.dump()}};
  EXPECT_TRUE(request_used_current_login(with_key, std::nullopt));
  EXPECT_TRUE(request_used_current_login(with_key, std::string("sk-12345678")));
  EXPECT_TRUE(request_used_current_login(with_key, std::string(" at-12345678 ")));
  EXPECT_FALSE(request_used_current_login(with_key, std::string("sk-users-own")));
  Json without_key = {{"zarvo_auth_session_json", Json{{"accessToken", "at-12345678"}}.dump()}};
  EXPECT_TRUE(request_used_current_login(without_key, std::string("anything")));
  EXPECT_FALSE(request_used_current_login(Json::object(), std::nullopt));
}

}  // namespace
}  // namespace zarvo
