// The runtime warm-up seen from outside: shortly after `zarvo --headless`
// starts, the runtime summary lists the warmed team, torvane and wander
// prompts of this host, and a settings save warms them again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

// Sends one call and reads lines until its reply (event lines are skipped).
Json ask(testing::HeadlessChild& child, int id, const char* channel, const Json& payload) {
  Json request{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}};
  std::string line = request.dump() + "\n";
  EXPECT_EQ(write(child.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string reply;
  char c;
  while (read(child.out, &c, 1) == 1) {
    if (c != '\n') {
      reply.push_back(c);
      continue;
    }
    Json value = Json::parse(reply, nullptr, false);
    if (value.is_object() && value.contains("id") && value["id"] == id) return value;
    reply.clear();
  }
  ADD_FAILURE() << "no reply to " << channel;
  return Json();
}

// The warm part of the summary once all three modes are there (polled: the
// warm-up runs in the background after start).
Json warm_summary(testing::HeadlessChild& child, int& next_id) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    Json reply = ask(child, next_id++, "debug:get-runtime-summary", Json::object());
    Json warm = reply["value"]["runtimeWarm"];
    if (warm["entries"].is_array() && warm["entries"].size() == 3) return warm;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the warm-up did not finish";
  return Json();
}

TEST(RuntimeWarmHeadless, StartWarmsThreeModesAndASettingsSaveWarmsAgain) {
  testing::TempEnv env;
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  int next_id = 1;
  Json warm = warm_summary(child, next_id);
  ASSERT_TRUE(warm.is_object());
  EXPECT_GT(warm["lastWarmedAt"].get<int64_t>(), 0);

  const int64_t host_chars = int64_t(text_char_count(host_environment_prompt(current_host_environment())));
  const char* modes[] = {"team", "torvane", "wander"};  // rows sorted by mode
  for (size_t i = 0; i < 3; ++i) {
    const Json& row = warm["entries"][i];
    const std::string mode = modes[i];
    EXPECT_EQ(row["mode"], mode);
    EXPECT_GT(row["warmedAt"].get<int64_t>(), 0);
    const Json& bundle = row["contextBundle"];
    EXPECT_EQ(bundle["runtimeMode"], mode);
    EXPECT_EQ(bundle["hostContextChars"], host_chars) << mode;
    std::string line = "runtime_mode=" + mode +
                       "; host_os=linux; path_style=posix; path_separator=/; shell_hint=bash; exe_suffix=; "
                       "line_ending=lf";
    EXPECT_EQ(bundle["projectContextChars"], int64_t(text_char_count(line))) << mode;
    EXPECT_EQ(row["systemPromptChars"], bundle["finalPromptChars"]) << mode;
    EXPECT_EQ(row["hasModelConfig"], mode == "wander") << mode;
  }

  // The clock moves past the first warm-up, so a second one is told apart.
  while (now_millis() <= warm["lastWarmedAt"].get<int64_t>()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Json saved = ask(child, next_id++, "db:save-settings", Json{{"model_name", "m2"}});
  EXPECT_EQ(saved["ok"], true) << saved.dump();
  Json after = ask(child, next_id++, "debug:get-runtime-summary", Json::object())["value"]["runtimeWarm"];
  EXPECT_GT(after["lastWarmedAt"].get<int64_t>(), warm["lastWarmedAt"].get<int64_t>());
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

}  // namespace
}  // namespace zarvo
