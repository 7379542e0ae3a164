// A voice sample recorded in the window and saved through
// "voice:save-recording": a real WAV in the workspace's voice sample folder
// that a clone takes as its sample, names that never replace a file (also a
// link planted under the name), and refusals that write nothing anywhere.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/text_encodings.h"
#include "media/microphone_capture.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "voice/voice_sample.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// 0.25 s of a 440 Hz tone, 16-bit mono at 48 kHz, as a recording gives it.
std::string tone_wav() {
  std::vector<int16_t> samples(12000);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * double(i) / 48000));
  return encode_wav_pcm16(samples, 48000, 1).value();
}

struct Home {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path folder() { return workspace_root(*state).value() / "media" / "voice-samples"; }
  Result<Json> save(Json payload) { return dispatch_ipc_channel(*state, "voice:save-recording", payload); }
  std::set<std::string> files() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST(RecordedVoiceSample, IsARealWavInTheVoiceSampleFolderThatACloneTakes) {
  Home home;
  const std::string wav = tone_wav();
  auto saved = home.save(Json{{"audioBase64", encode_base64(wav)}, {"fileName", "zarvo-audio-17.wav"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  const fs::path expected = home.folder() / "zarvo-audio-17.wav";
  EXPECT_EQ(*saved, (Json{{"success", true},
                          {"path", expected.string()},
                          {"relativePath", "media/voice-samples/zarvo-audio-17.wav"},
                          {"fileName", "zarvo-audio-17.wav"},
                          {"byteLength", wav.size()}}));
  EXPECT_EQ(testing::read_file(expected), wav);
  SF_INFO info{};
  SNDFILE* file = sf_open(expected.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, 12000);
  sf_close(file);

  // The answered path is a sample the clone uploads as it is.
  auto sample = prepare_voice_sample(*home.state, (*saved)["path"].get<std::string>(), std::nullopt);
  ASSERT_TRUE(sample.ok()) << sample.error();
  EXPECT_EQ(sample->bytes, wav);
  EXPECT_EQ(sample->mime_type, "audio/wav");
  EXPECT_EQ(sample->file_name, "zarvo-audio-17.wav");
}

TEST(RecordedVoiceSample, TakesAFreshNameAndNeverReplacesAFile) {
  Home home;
  const std::string wav = tone_wav();
  const Json payload{{"audioBase64", encode_base64(wav)}, {"fileName", "take.WAV"}};
  ASSERT_TRUE(home.save(payload).ok());
  testing::write_file(home.folder() / "take-1.WAV", "kept");
  // A link under the next name points out of the folder; it is left alone
  // and its target is never made.
  const fs::path outside = home.env.root() / "outside.wav";
  fs::create_symlink(outside, home.folder() / "take-2.WAV");
  auto again = home.save(payload);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ((*again)["fileName"], "take-3.WAV");
  EXPECT_EQ(testing::read_file(home.folder() / "take.WAV"), wav);
  EXPECT_EQ(testing::read_file(home.folder() / "take-1.WAV"), "kept");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(testing::read_file(home.folder() / "take-3.WAV"), wav);

  // Without a name each save gets one of its own.
  auto first = home.save(Json{{"audioBase64", encode_base64(wav)}});
  auto second = home.save(Json{{"audioBase64", encode_base64(wav)}});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE((*first)["path"], (*second)["path"]);
  EXPECT_TRUE((*first)["fileName"].get<std::string>().starts_with("voice-sample-"));
  EXPECT_EQ(home.files().size(), 6u);
}

TEST(RecordedVoiceSample, RefusesNamesOutsideTheFolderAndWhatIsNoWav) {
  Home home;
  const std::string wav = encode_base64(tone_wav());
  const std::string bad_name = "录音样本的文件名无效：";
  struct Case {
    Json payload;
    std::string error;
  } cases[] = {
      {{{"audioBase64", wav}, {"fileName", "../escape.wav"}}, bad_name + "../escape.wav（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", (home.env.root() / "abs.wav").string()}},
       bad_name + (home.env.root() / "abs.wav").string() + "（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", "sub/inner.wav"}}, bad_name + "sub/inner.wav（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", "..\\up.wav"}}, bad_name + "..\\up.wav（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", ".."}}, bad_name + "..（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", ".hidden.wav"}}, bad_name + ".hidden.wav（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", "take.mp3"}}, bad_name + "take.mp3（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", "two\nlines.wav"}}, bad_name + "two\nlines.wav（只能是 .wav 文件名）"},
      {{{"audioBase64", wav}, {"fileName", std::string(260, 'a') + ".wav"}},
       bad_name + std::string(260, 'a') + ".wav（只能是 .wav 文件名）"},
      {{{"audioBase64", "  "}}, "录音样本没有音频数据"},
      {Json::object(), "录音样本没有音频数据"},
      {{{"audioBase64", "不是 base64"}}, ""},
      {{{"audioBase64", encode_base64("just some text that is long enough to be more than a header")}},
       "录音样本不是有效的 WAV 音频"},
  };
  for (const Case& c : cases) {
    auto answer = home.save(c.payload);
    ASSERT_FALSE(answer.ok()) << c.payload.dump();
    if (c.error.empty()) EXPECT_TRUE(answer.error().starts_with("录音样本的音频数据无法解码：")) << answer.error();
    else EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(home.files().empty());
  EXPECT_FALSE(fs::exists(home.folder().parent_path() / "escape.wav"));
  EXPECT_FALSE(fs::exists(home.env.root() / "abs.wav"));
  EXPECT_FALSE(fs::exists(home.folder() / "sub"));
}

}  // namespace
}  // namespace zarvo
