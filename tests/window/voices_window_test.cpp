// The voices tab of 生成 in the real window under Xvfb, against a fake voice
// gateway on 127.0.0.1: the list with its badges, a refusal in Chinese, a
// sample recorded from a private sound server's tone (or, without any
// microphone, the disabled button and why) heard from its kept file, a clone
// that starts only after the consent line is ticked (a sample outside the
// workspace failing at once, its reason in Chinese), a clone of the recorded
// sample followed to its end, and a spoken sample in the player.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "support/loopback_server.h"
#include "support/private_sound_server.h"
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

uint32_t le32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The loudest 16-bit sample after the 44-byte header.
int peak_of(const std::string& wav) {
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))));
  return peak;
}

// What the fake gateway saw, and the home it serves.
struct VoicesRun {
  httplib::Server server;
  std::atomic<int> clones{0}, speeches{0};
  std::mutex mutex;
  std::string clone_file_name, clone_file_bytes;
  // The models the last clone asked for.
  std::string clone_model, clone_target_model;
  testing::TempEnv env;
  std::filesystem::path workspace;

  VoicesRun() {
    server.Get(R"(.*/audio/voices)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"voices":[{"voice_id":"gw-1","name":"旁白男声","targetTtsModel":"speech-02-hd"}]})",
                      "application/json");
    });
    server.Post(R"(.*/audio/voices/clone)", [&](const httplib::Request& req, httplib::Response& res) {
      ++clones;
      if (req.has_file("file")) {
        std::lock_guard lock(mutex);
        clone_file_name = req.get_file_value("file").filename;
        clone_file_bytes = req.get_file_value("file").content;
      }
      std::lock_guard lock(mutex);
      clone_model = req.has_file("model") ? req.get_file_value("model").content : "";
      clone_target_model = req.has_file("target_tts_model") ? req.get_file_value("target_tts_model").content : "";
      res.set_content(R"({"voice_id":"cloned-1","name":"我的声音"})", "application/json");
    });
    server.Post(R"(.*/audio/speech)", [&](const httplib::Request&, httplib::Response& res) {
      ++speeches;
      res.set_content(silent_wav(), "audio/wav");
    });
  }

  // `check` run on the home; without `models` the settings name neither the
  // voice clone model nor the speech model.
  testing::WindowRun run(const std::string& check = "voices", bool models = true) {
    std::thread thread;
    int port = testing::serve_on_loopback(server, thread);
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    testing::change_stored_home(env, [&](AppState& state) {
      ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
        Json& settings = store_settings(store);
        settings["zarvo_official_base_url"] = base;
        settings["voice_endpoint"] = base + "/v1";
        settings["voice_api_key"] = "sk-voice";
        if (models) {
          settings["voice_clone_model"] = "speech-02-voice-clone";
          settings["voice_tts_model"] = "speech-02-hd";
        }
        return true;
      }));
      workspace = workspace_root(state).value();
      testing::write_file(workspace / "sample.wav", silent_wav());
    });
    testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=" + check, 120);
    server.stop();
    thread.join();
    return run;
  }
};

constexpr const char* kNoViews = "no front-end views in this build: the voices view is not checked";

// The check ran to its line, with the bridge.
void expect_page_ran(const testing::WindowRun& run) {
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  ASSERT_TRUE(run.result.is_object()) << run.output << run.errors;
  EXPECT_EQ(run.result["bridge"], true) << run.line;
}

// What every run checks: the list, the refusal, the clone and the speech.
void expect_listed_cloned_and_spoken(VoicesRun& voices, const testing::WindowRun& run) {
  Json result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["listed"], true) << line;
  EXPECT_EQ(result["badges"], (Json{"系统", "网关"})) << line;
  EXPECT_EQ(result["refusal"], "无法生成：cosyvoice-v3.5-plus 不支持系统音色，请选择已复刻到 CosyVoice 的音色") << line;
  EXPECT_EQ(result["disabledBeforeConsent"], true) << line;
  EXPECT_EQ(result["refusedStatus"], "failed") << line;
  EXPECT_EQ(result["refusedWords"], "复刻失败：参考文件不在工作区内，无法使用，请把文件放进工作区后再试") << line;
  EXPECT_EQ(result.value("refusedHeading", "").find("media-job"), std::string::npos) << line;
  // The clone's job goes by the name the voice is to have.
  EXPECT_EQ(result.value("refusedHeading", "").rfind("我的声音 · ", 0), 0u) << line;
  EXPECT_EQ(result["cloned"], true) << line;
  EXPECT_EQ(result["clonedRowTitle"], "我的声音") << line;
  EXPECT_EQ(voices.clones.load(), 1);
  EXPECT_EQ(result["player"], true) << line;
  // The spoken clip (0.1 s) plays from its asset address.
  EXPECT_EQ(result["spokenFromAsset"], true) << line;
  ASSERT_TRUE(result["spokenSeconds"].is_number()) << line;
  EXPECT_NEAR(result["spokenSeconds"].get<double>(), 0.1, 0.05) << line;
  EXPECT_EQ(voices.speeches.load(), 1);
}

TEST(VoicesWindow, ListsRefusesRecordsClonesAndSpeaks) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  if (!testing::program_on_path("pulseaudio")) GTEST_SKIP() << "pulseaudio is not installed";
  VoicesRun voices;
  // The default source plays a steady tone: what the microphone hears; the
  // clip is played back into a sink that goes nowhere.
  testing::PrivateSoundServer sound(voices.env,
                                    "load-module module-sine-source source_name=tone rate=48000 frequency=440\n"
                                    "set-default-source tone\n"
                                    "load-module module-null-sink sink_name=speakers\n"
                                    "set-default-sink speakers\n");
  if (!sound.failure().empty()) GTEST_SKIP() << "pulseaudio cannot start here: " << sound.failure();
  testing::WindowRun run = voices.run();
  ASSERT_NO_FATAL_FAILURE(expect_page_ran(run));
  if (run.result["views"] != true) GTEST_SKIP() << kNoViews;
  Json result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["recordDisabled"], false) << line;
  EXPECT_EQ(result["recording"], true) << line;
  EXPECT_EQ(result["clockRan"], true) << line;
  EXPECT_EQ(result["listen"], true) << line;
  ASSERT_TRUE(result["clipSeconds"].is_number()) << line;
  EXPECT_GE(result["clipSeconds"].get<double>(), 1.8) << line;
  EXPECT_EQ(result["kept"], true) << line;
  expect_listed_cloned_and_spoken(voices, run);

  // The sample is a WAV of the workspace's voice sample folder, named after
  // the product and shown by that name while the
  // path field stays free; that file, tone and all, is what the clone uploaded.
  ASSERT_TRUE(result["samplePath"].is_string()) << line;
  const std::filesystem::path sample = result["samplePath"].get<std::string>();
  EXPECT_EQ(sample.parent_path(), voices.workspace / "media" / "voice-samples") << line;
  EXPECT_EQ(sample.filename().string().rfind("ovanta-audio-", 0), 0u) << line;
  EXPECT_EQ(result["sampleChip"], sample.filename().string()) << line;
  EXPECT_EQ(result["sampleFieldAfterKeep"], "") << line;
  ASSERT_TRUE(std::filesystem::is_regular_file(sample)) << line;
  EXPECT_EQ(result["keptNotice"], "录音已保存为样本：" + sample.filename().string()) << line;
  // The kept file is heard in 声音 before it is cloned: its player reads it
  // from its asset address and knows its length, as the clip's did.
  const Json heard = result["samplePlayer"];
  ASSERT_TRUE(heard.is_object()) << "no player for the kept sample: " << line;
  EXPECT_EQ(heard["fromAsset"], "zarvo-asset://asset" + sample.string()) << line;
  EXPECT_TRUE(heard["error"].is_null()) << line;
  EXPECT_TRUE(heard["words"].is_null()) << line;
  EXPECT_TRUE(heard["loading"].is_null()) << line;
  ASSERT_TRUE(heard["seconds"].is_number()) << line;
  EXPECT_NEAR(heard["seconds"].get<double>(), result["clipSeconds"].get<double>(), 0.2) << line;
  EXPECT_EQ(result["recordNoticeAfterTyped"], nullptr) << line;
  const std::string wav = testing::read_file(sample);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  EXPECT_EQ(le32(wav, 24), 48000u);
  // Two seconds at least, 16-bit mono at 48 kHz.
  EXPECT_GE(wav.size(), 44u + 2 * 48000 * 2 * 9 / 10);
  EXPECT_GT(peak_of(wav), 1000);
  std::lock_guard lock(voices.mutex);
  EXPECT_EQ(voices.clone_file_name, sample.filename().string());
  EXPECT_EQ(voices.clone_file_bytes, wav);
}

TEST(VoicesWindow, WithoutAMicrophoneRecordingIsDisabledAndAFileIsCloned) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  VoicesRun voices;
  testing::ScopedVariables variables;
  variables.set("PULSE_SERVER", "unix:" + (voices.env.root() / "no-sound-server").string());
  testing::WindowRun run = voices.run();
  ASSERT_NO_FATAL_FAILURE(expect_page_ran(run));
  if (run.result["views"] != true) GTEST_SKIP() << kNoViews;
  Json result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["recordDisabled"], true) << line;
  EXPECT_EQ(result["microphoneMissing"], "未检测到可用麦克风设备") << line;
  EXPECT_EQ(result["recordTitle"], "未检测到可用麦克风设备") << line;
  expect_listed_cloned_and_spoken(voices, run);
  std::lock_guard lock(voices.mutex);
  EXPECT_EQ(voices.clone_file_name, "sample.wav");
}

TEST(VoicesWindow, AVoiceServiceNobodyAnswersIsWordedWithItsAnswerBehindDetails) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  // Port 9 (discard) on 127.0.0.1: nothing listens there.
  testing::change_stored_home(env, [&](AppState& state) {
    ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
      Json& settings = store_settings(store);
      settings["voice_endpoint"] = "http://127.0.0.1:9/v1";
      settings["voice_api_key"] = "sk-voice";
      return true;
    }));
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=voices-unreachable", 90);
  ASSERT_NO_FATAL_FAILURE(expect_page_ran(run));
  if (run.result["views"] != true) GTEST_SKIP() << kNoViews;
  const Json& result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["reason"], "无法连接声音服务，请检查声音服务地址和网络后点击刷新") << line;
  ASSERT_TRUE(result["detail"].is_string()) << line;
  EXPECT_NE(result["detail"].get<std::string>().find("127.0.0.1"), std::string::npos) << line;
  // The service's own text once, behind 详情, not in the line itself.
  ASSERT_TRUE(result["banner"].is_string()) << line;
  const std::string banner = result["banner"].get<std::string>();
  const std::string detail = result["detail"].get<std::string>();
  EXPECT_EQ(banner.find(detail), banner.rfind(detail)) << line;
  EXPECT_EQ(banner.find("声音服务出错"), std::string::npos) << line;
}

// Settings that name neither voice model: the clone fails at once, never
// waiting to try again and sending nothing, its reason one sentence naming
// both models and where to set them (the back end's text behind 详情).
// In 设置 a speech model that decides the clone model shows it in
// 声音复刻模型, closed to typing and naming the speech model; saved, the
// clone runs with it. A speech model that decides nothing leaves the field
// open, and what is typed there is kept.
TEST(VoicesWindow, AMissingCloneModelFailsAtOnceAndSaysWhereToChooseIt) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  VoicesRun voices;
  testing::WindowRun run = voices.run("voices-unset-model", false);
  ASSERT_NO_FATAL_FAILURE(expect_page_ran(run));
  if (run.result["views"] != true) GTEST_SKIP() << kNoViews;
  Json result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["status"], "failed") << line;
  EXPECT_EQ(result["sawRetrying"], false) << line;
  EXPECT_EQ(result["words"], "复刻失败：还没有选择语音合成模型和声音复刻模型，请在“设置”中填写“语音合成模型”后再试")
      << line;
  EXPECT_EQ(result["detail"],
            "voice clone models are not configured; choose a TTS model and a voice clone model in Settings first")
      << line;
  EXPECT_EQ(result["settingsOffersCloneModel"], true) << line;
  EXPECT_EQ(result["cloneModelLabel"], "声音复刻模型") << line;
  const Json decided = {{"value", "minimax-voice-clone"},
                        {"typable", false},
                        {"note", "由语音合成模型“speech-02-hd”选定"}};
  EXPECT_EQ(result["decided"], decided) << line;
  EXPECT_EQ(result["savedLine"], "已保存") << line;
  EXPECT_EQ(result["decidedAfterSave"], decided) << line;
  // One word for the job in the field and the routes table.
  ASSERT_TRUE(result["routeUses"].is_array()) << line;
  EXPECT_NE(std::find(result["routeUses"].begin(), result["routeUses"].end(), Json("声音复刻")),
            result["routeUses"].end())
      << line;
  for (const Json& use : result["routeUses"]) EXPECT_EQ(use.get<std::string>().find("克隆"), std::string::npos) << line;
  EXPECT_EQ(result["cloned"], true) << line;
  // Only the second clone reached the gateway, with the models shown.
  EXPECT_EQ(voices.clones.load(), 1);
  {
    std::lock_guard lock(voices.mutex);
    EXPECT_EQ(voices.clone_model, "minimax-voice-clone");
    EXPECT_EQ(voices.clone_target_model, "minimax");
  }
  // A speech model that decides nothing: the field is open and keeps what
  // is typed.
  EXPECT_EQ(result["undecided"]["typable"], true) << line;
  EXPECT_EQ(result["undecided"]["note"], nullptr) << line;
  EXPECT_EQ(result["typedSavedLine"], "已保存") << line;
  EXPECT_EQ(result["typedAfterSave"], (Json{{"value", "my-clone-model"}, {"typable", true}, {"note", nullptr}}))
      << line;
}

}  // namespace
}  // namespace zarvo
