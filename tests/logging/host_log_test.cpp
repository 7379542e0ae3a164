// Host trace lines kept in the store's debugLogs: only while debug logging is
// the boolean true, newest first, at most 200, and never with a key in clear.
#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "logging/host_log.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

std::unique_ptr<AppState> state_with(const testing::TempEnv& env, Json debug_setting) {
  auto store = std::make_unique<AppStore>();
  store->settings = Json::object();
  if (!debug_setting.is_null()) store->settings["debug_log_enabled"] = debug_setting;
  return make_app_state(env.app_data() / "zarvo-state.json", std::move(store), env.home() / ".zarvo");
}

std::vector<std::string> debug_logs_of(const AppState& state) {
  return state.store->with([](AppStore& s) { return s.debug_logs; }).value();
}

TEST(HostTrace, DebugLogsOnlyWhileTheSettingIsTheBooleanTrue) {
  testing::TempEnv env;
  for (const Json& setting : {Json(nullptr), Json(false), Json("true"), Json(1)}) {
    auto state = state_with(env, setting);
    log_trace(*state, "ignored");
    log_debug(*state, "ignored");
    EXPECT_TRUE(debug_logs_of(*state).empty()) << setting.dump();
  }
  auto state = state_with(env, true);
  for (int i = 0; i < 201; ++i) log_trace(*state, "line " + std::to_string(i));
  log_debug(*state, "debug lines never reach the history");
  log_debug(AppState{}, "a state without a store is no fault");
  auto lines = debug_logs_of(*state);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_NE(lines.front().find(" | line 200"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find(" | line 1"), std::string::npos) << lines.back();
}

TEST(HostTrace, KeysInUrlsAndBodiesNeverSitInTheHistory) {
  testing::TempEnv env;
  auto state = state_with(env, true);
  const AppState* maybe = state.get();
  log_trace(maybe,
            "[ai-http] method=POST url=https://g.example/v1beta/models/m:generateContent?key=AIzaSECRET123&alt=sse "
            "raw=api_key=sk-abcdefghijklmnop Authorization: Bearer tok-secret-value");
  auto lines = debug_logs_of(*state);
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines.front();
  EXPECT_EQ(line.find("AIzaSECRET123"), std::string::npos) << line;
  EXPECT_EQ(line.find("sk-abcdefghijklmnop"), std::string::npos) << line;
  EXPECT_EQ(line.find("tok-secret-value"), std::string::npos) << line;
  EXPECT_NE(line.find("alt=sse"), std::string::npos) << line;
  // Without a state the line goes to the published store, redacted alike.
  log_trace(static_cast<const AppState*>(nullptr), "again url=https://g.example/p?key=AIzaSECRET123");
  for (const auto& kept : debug_logs_of(*state)) EXPECT_EQ(kept.find("AIzaSECRET123"), std::string::npos) << kept;
}

}  // namespace
}  // namespace zarvo
