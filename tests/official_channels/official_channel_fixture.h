// The fixture of the official account channel tests: a temporary home, a
// fake official service on 127.0.0.1 named in the settings, the events
// recorded, and the calls, reads and waits those tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "auth/auth_cache_file.h"
#include "auth/auth_runtime.h"
#include "commands/dispatch.h"
#include "support/fake_official.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

inline constexpr const char* kTestPhone = "13800000000";

class OfficialChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { state_ = make_test_app_state(env_, Json{{"zarvo_official_base_url", service_.base_url()}}); }
  void TearDown() override {
    // The takeover's file write must not outlive the temporary home.
    wait_for_auth_cache_writes(std::chrono::seconds(10));
  }

  Result<Json> call(std::string_view channel, const Json& payload = nullptr,
                    ChannelCaller caller = ChannelCaller::Window) {
    return dispatch_ipc_channel(*state_, channel, payload, caller);
  }
  Json done(std::string_view channel, const Json& payload = nullptr, ChannelCaller caller = ChannelCaller::Window) {
    auto result = call(channel, payload, caller);
    EXPECT_TRUE(result.ok()) << channel << ": " << (result.ok() ? "" : result.error());
    return result.ok() ? *result : Json();
  }
  // Asks for a code and answers the sign-in payload that uses it.
  Json sms_code_payload() {
    EXPECT_EQ(done("zarvo-auth:send-sms-code", Json{{"phone", kTestPhone}}), (Json{{"success", true}}));
    return Json{{"phone", kTestPhone}, {"code", service_.sms_code(kTestPhone)}};
  }
  // Signs in and waits for the background refresh the sign-in starts.
  void sign_in() {
    ASSERT_EQ(done("zarvo-auth:login-sms", sms_code_payload()).value("success", false), true);
    wait_refresh_idle();
  }
  Json settings() {
    auto settings = read_app_settings(*state_);
    EXPECT_TRUE(settings.ok());
    return settings.ok() ? *settings : Json::object();
  }
  void change_settings(const std::function<void(Json&)>& edit) {
    auto changed = change_app_settings(*state_, [&](Json& settings, bool&) -> Result<Json> {
      edit(settings);
      return Json(nullptr);
    });
    ASSERT_TRUE(changed.ok());
  }
  uint64_t generation() {
    auto generation = current_auth_generation(*state_);
    EXPECT_TRUE(generation.ok());
    return generation.ok() ? *generation : 0;
  }
  // The log names of the issued secrets that occur in the text.
  std::vector<std::string> secrets_in(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& secret : service_.issued_secrets()) {
      if (!secret.empty() && text.find(secret) != std::string::npos) found.push_back(service_.secret_name(secret));
    }
    return found;
  }
  // A test that counts or holds requests waits for the background refresh
  // of the account data to end first.
  void wait_refresh_idle() {
    for (int i = 0; i < 4000 && state_->official_refresh_running.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(state_->official_refresh_running.load());
  }
  // Waits until the service holds at least `count` requests of a stalled path.
  void wait_for_stalled(size_t count) {
    for (int i = 0; i < 4000 && service_.stalled_count() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(service_.stalled_count(), count);
  }

  TempEnv env_;
  ScopedRecordingSink sink_;
  FakeOfficial service_;
  std::unique_ptr<AppState> state_;
};

}  // namespace zarvo::testing
