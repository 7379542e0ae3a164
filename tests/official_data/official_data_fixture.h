// The official data tests' world: a fake official service, a temporary home
// and an application state whose settings point at the service, optionally
// signed in as a real sign-in leaves them (session stored, default key
// ensured, official source in step).
#pragma once

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "app_state/store_save.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "json/json_write.h"
#include "official_support/official_session.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

// A service on 127.0.0.1 that answers each path below the API root (GET or
// POST) with a fixed body, for reply shapes the fake official service never sends.
struct CannedReply {
  CannedReply(Json body, int status = 200) : body(std::move(body)), status(status) {}
  Json body;
  int status;
};

class CannedService {
 public:
  explicit CannedService(std::map<std::string, CannedReply> replies) : replies_(std::move(replies)) {
    auto answer = [this](const httplib::Request& request, httplib::Response& response) {
      std::string path = request.path;
      if (path.rfind("/zarvo/v1", 0) == 0) path.erase(0, 9);
      auto it = replies_.find(path);
      response.status = it == replies_.end() ? 404 : it->second.status;
      response.set_content(it == replies_.end() ? "{}" : it->second.body.dump(), "application/json");
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.set_idle_interval(0, 50000);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CannedService() {
    server_.stop();
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::map<std::string, CannedReply> replies_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

class OfficialDataTest : public ::testing::Test {
 protected:
  // Settings pointing at the service, with no session.
  Json signed_out_settings() const { return Json{{settings_key::kOfficialBaseUrl, service.base_url()}}; }

  // Settings with the session the service gave this phone and its default key.
  Json signed_in_settings(const std::string& phone = "13800000001") {
    Json settings = signed_out_settings();
    Result<Json> session = session_from_auth_response(sign_in_directly(service, phone));
    EXPECT_TRUE(session.ok());
    if (!session.ok()) return settings;
    save_auth_session(settings, *session);
    auto key = ensure_official_api_key(settings);
    EXPECT_TRUE(key.ok() && key->has_value());
    return settings;
  }

  // Settings whose service is `base_url`, holding `session` as if it had
  // been signed in there (a session's secrets go only to its own address).
  static Json session_at(const std::string& base_url, Json session) {
    Json settings{{settings_key::kOfficialBaseUrl, base_url}};
    save_auth_session(settings, session);
    return settings;
  }

  // The same session without its access token, as a renewal is due for.
  static Json refresh_token_only(Json settings) {
    std::optional<Json> session = load_auth_session(settings);
    EXPECT_TRUE(session);
    if (!session) return settings;
    session->erase("accessToken");
    save_auth_session(settings, *session);
    return settings;
  }

  void start(Json settings) {
    finish();
    state = make_test_app_state(env, std::move(settings));
  }

  // Background refreshes and then the store's writer are done with the state
  // and the home before either goes.
  void finish() {
    if (!state) return;
    state->detached_work.wait_idle();
    EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
    state.reset();
  }
  void TearDown() override { finish(); }

  Json stored() const {
    Result<Json> settings = read_app_settings(*state);
    EXPECT_TRUE(settings.ok());
    return settings.ok() ? *settings : Json();
  }

  TempEnv env;
  FakeOfficial service;
  ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
};

}  // namespace zarvo::testing
