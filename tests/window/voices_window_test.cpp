// The voices tab of 生成 in the real window under Xvfb, against a fake voice
// gateway on 127.0.0.1: the list with its badges, a refusal in Chinese, a
// clone that starts only after the consent line is ticked (a sample outside
// the workspace failing at once, its reason in Chinese) and is followed to
// its end, and a spoken sample in the player.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "support/loopback_server.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

// A RIFF/WAVE file of 0.1 s of silence, 16-bit mono at 8 kHz.
std::string silent_wav() {
  auto le = [](uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  uint32_t data = 1600;
  return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
         le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

TEST(VoicesWindow, ListsRefusesClonesAndSpeaks) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  httplib::Server server;
  std::atomic<int> clones{0}, speeches{0};
  std::string clone_form_file;
  server.Get(R"(.*/audio/voices)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"voices":[{"voice_id":"gw-1","name":"旁白男声","targetTtsModel":"speech-02-hd"}]})",
                    "application/json");
  });
  server.Post(R"(.*/audio/voices/clone)", [&](const httplib::Request& req, httplib::Response& res) {
    ++clones;
    if (req.has_file("file")) clone_form_file = req.get_file_value("file").filename;
    res.set_content(R"({"voice_id":"cloned-1","name":"我的声音"})", "application/json");
  });
  server.Post(R"(.*/audio/speech)", [&](const httplib::Request&, httplib::Response& res) {
    ++speeches;
    res.set_content(silent_wav(), "audio/wav");
  });
  std::thread thread;
  int port = testing::serve_on_loopback(server, thread);
  std::string base = "http://127.0.0.1:" + std::to_string(port);

  testing::TempEnv env;
  testing::change_stored_home(env, [&](AppState& state) {
    ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
      Json& settings = store_settings(store);
      settings["zarvo_official_base_url"] = base;
      settings["voice_endpoint"] = base + "/v1";
      settings["voice_api_key"] = "sk-voice";
      settings["voice_clone_model"] = "speech-02-voice-clone";
      settings["voice_tts_model"] = "speech-02-hd";
      return true;
    }));
    testing::write_file(workspace_root(state).value() / "sample.wav", silent_wav());
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=voices", 120);
  server.stop();
  thread.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the voices view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["listed"], true) << line;
  EXPECT_EQ(result["badges"], (Json{"系统", "网关"})) << line;
  EXPECT_EQ(result["refusal"], "无法生成：cosyvoice-v3.5-plus 不支持系统音色，请选择已复刻到 CosyVoice 的音色") << line;
  EXPECT_EQ(result["disabledBeforeConsent"], true) << line;
  EXPECT_EQ(result["refusedStatus"], "failed") << line;
  EXPECT_EQ(result["refusedWords"], "复刻失败：参考文件不在工作区内，无法使用：请把文件放进工作区后再试") << line;
  EXPECT_EQ(result.value("refusedHeading", "").find("media-job"), std::string::npos) << line;
  EXPECT_EQ(result["cloned"], true) << line;
  EXPECT_EQ(clones.load(), 1);
  EXPECT_EQ(clone_form_file, "sample.wav");
  EXPECT_EQ(result["player"], true) << line;
  EXPECT_EQ(speeches.load(), 1);
}

}  // namespace
}  // namespace zarvo
