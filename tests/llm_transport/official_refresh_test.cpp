// The official login's answer to a model 401 leaves other hosts and other
// credentials alone, and the official key never leaves for another host.
// (The renewal itself is tested against the fake official service with the
// official account commands.)
#include <gtest/gtest.h>

#include <unistd.h>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "commands/official/official_auth.h"
#include "http_utils/http_401_handler.h"
#include "llm_transport/json_request.h"
#include "llm_transport/turn_model_settings.h"
#include "official_support/official_session.h"
#include "support/fake_provider.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// Like start-up, the state installs the official login as the process-wide
// 401 handler, once per process, so the tests share one state. Its home goes
// with the process.
struct PublishedHome {
  fs::path dir = fs::temp_directory_path() / ("zarvo-official-401-" + std::to_string(getpid()));
  std::unique_ptr<AppState> state;

  PublishedHome() {
    fs::create_directories(dir);
    state = make_app_state(dir / "zarvo-state.json", std::make_unique<AppStore>(initial_app_store()), dir);
    install_http_401_handler(
        [app = state.get()](const std::string& url, const std::optional<std::string>& key, std::string_view label) {
          return handle_ai_http_401(*app, url, key, label);
        });
  }
  ~PublishedHome() {
    state.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

AppState& published_state() {
  static PublishedHome home;
  return *home.state;
}

void store_official_login(AppState& state, const FakeProvider& service) {
  Json session = {{"accessToken", "at-1"}, {"refreshToken", "rt-1"}, {"apiKey", "sk-1"}, {"user", {{"id", "u-1"}}}};
  auto changed = change_app_settings(state, [&](Json& settings, bool&) -> Result<Json> {
    settings["zarvo_official_base_url"] = service.origin();
    settings["zarvo_auth_session_json"] = session.dump();
    return Json();
  });
  ASSERT_TRUE(changed.ok());
}

TEST(OfficialRefresh, OtherHostsAndOtherCredentialsAreNotRenewed) {
  AppState& state = published_state();
  FakeProvider service;
  store_official_login(state, service);
  auto elsewhere =
      handle_ai_http_401(state, "https://other.example/v1/chat/completions", std::string("sk-1"), "json-http-401");
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_FALSE(*elsewhere);
  auto foreign_key = handle_ai_http_401(state, service.origin() + "/zarvo/v1/chat/completions", std::string("sk-user"),
                                        "json-http-401");
  ASSERT_TRUE(foreign_key.ok());
  EXPECT_FALSE(*foreign_key);
  EXPECT_EQ(service.request_count(), 0u);
}

TEST(OfficialKey, GoesOnlyToTheOfficialHost) {
  Json source = {{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", "https://evil.example/v1"}};
  Json settings = {
      {"ai_sources_json", Json::array({source}).dump()},
      {"default_ai_source_id", "zarvo_official_auto"},
      {"ai_model_routes_json",
       Json{{"chat", {{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "m"}}}}.dump()},
      {"zarvo_auth_session_json", Json{{"accessToken", "at"}, {"apiKey", "sk-official"}}.dump()},
  };
  auto resolved = resolve_mode_model_settings(settings, nullptr);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->base_url, "https://evil.example/v1");
  EXPECT_FALSE(resolved->api_key) << "a source calling itself official elsewhere gets no key";

  source["baseURL"] = "";
  settings["ai_sources_json"] = Json::array({source}).dump();
  resolved = resolve_mode_model_settings(settings, nullptr);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->api_key, "sk-official");
}

}  // namespace
}  // namespace zarvo::testing
