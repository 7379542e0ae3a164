// Microphone recording against a private PulseAudio server (its own runtime
// folder, a null sink whose monitor is the default source, a tone played in
// with paplay), the refusals of the recording slot, no sound server at all,
// and the small rules: reasons, the duration check, sample conversion, WAV.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/child_process.h"
#include "helpers/text_encodings.h"
#include "media/microphone_capture.h"
#include "support/temp_env.h"

extern char** environ;

namespace zarvo {
namespace {

namespace fs = std::filesystem;

uint32_t le32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

TEST(MicrophoneRules, ReasonsDurationsSamplesAndWav) {
  EXPECT_EQ(recording_error_reason("  "), "unknown");
  EXPECT_EQ(recording_error_reason("OPERATION NOT PERMITTED"), "permission_denied");
  EXPECT_EQ(recording_error_reason("The requested stream configuration is not supported by the device."),
            "device_unavailable");
  EXPECT_EQ(recording_error_reason("未检测到可用麦克风设备"), "host_error");
  EXPECT_FALSE(capture_mismatch_text(13000, 10000));
  EXPECT_EQ(capture_mismatch_text(10000, 4500), "录音采样不完整：计时约 10.0 秒，实际音频约 4.5 秒，请重新录制");
  EXPECT_TRUE(capture_mismatch_text(13001, 10000));
  EXPECT_FALSE(capture_mismatch_text(1000, 5000));
  EXPECT_EQ(f32_sample_to_i16(1.0f), 32767);
  EXPECT_EQ(f32_sample_to_i16(-1.0f), -32767);
  EXPECT_EQ(f32_sample_to_i16(0.5f), 16384);
  EXPECT_EQ(f32_sample_to_i16(2.0f), 32767);
  EXPECT_EQ(f32_sample_to_i16(std::nanf("")), 0);
  auto wav = encode_wav_pcm16({1, -2, 3, -4}, 16000, 2);
  ASSERT_TRUE(wav.ok()) << wav.error();
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_EQ(uint8_t((*wav)[22]), 2);
  EXPECT_EQ(le32(*wav, 24), 16000u);
  EXPECT_EQ(wav->size(), 44u + 8u);
}

TEST(MicrophoneWithoutSoundServer, AnswersNoMicrophoneAtOnce) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("PULSE_SERVER", "unix:" + (env.root() / "no-server").string());
  auto started = start_microphone_recording();
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(*started, (Json{{"success", false}, {"reason", "host_error"}, {"error", "未检测到可用麦克风设备"}}));
  Json capability = microphone_capture_capability();
  EXPECT_EQ(capability["available"], false);
  EXPECT_EQ(capability["reason"], "no_input_device");
  EXPECT_EQ(capability["platform"], "linux");
  EXPECT_EQ((*finish_microphone_recording(false))["reason"], "not_recording");
}

class PrivateSoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path run = env.root() / "pulse";
    fs::create_directories(run);
    ASSERT_TRUE(write_text_file(env.root() / "default.pa",
                                "load-module module-native-protocol-unix\n"
                                "load-module module-null-sink sink_name=zarvotest\n"
                                "set-default-sink zarvotest\n"
                                "set-default-source zarvotest.monitor\n")
                    .ok());
    variables.set("XDG_RUNTIME_DIR", run.string());
    variables.set("PULSE_RUNTIME_PATH", run.string());
    variables.set("PULSE_SERVER", "unix:" + (run / "native").string());
    auto pid = spawn_in_own_process_group({"pulseaudio", "-n", "-F", (env.root() / "default.pa").string(),
                                           "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                           "--log-target=stderr", "--log-level=error"},
                                          -1, -1, -1, std::nullopt, environ);
    ASSERT_TRUE(pid.ok()) << pid.error();
    server = *pid;
    for (int i = 0; i < 100 && !fs::exists(run / "native"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(run / "native"));
    ChildProcessRequest tone;
    tone.argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=10",
                 (env.root() / "tone.wav").string()};
    ASSERT_TRUE(run_child_process(tone).value().success());
  }
  void TearDown() override {
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  pid_t server = -1;
};

TEST_F(PrivateSoundServer, StopGivesAWavOfAboutTheRecordedLength) {
  // The tone plays into the sink whose monitor is recorded; paplay takes a
  // moment to start, so it is started first.
  auto player = spawn_in_own_process_group({"paplay", "--latency-msec=50", (env.root() / "tone.wav").string()}, -1,
                                           -1, -1, std::nullopt, environ);
  ASSERT_TRUE(player.ok()) << player.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  Json capability = microphone_capture_capability();
  EXPECT_EQ(capability["available"], true) << capability;
  auto started = start_microphone_recording();
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_EQ((*started)["success"], true) << *started;
  EXPECT_EQ((*start_microphone_recording())["reason"], "already_recording");
  EXPECT_EQ(microphone_capture_capability()["available"], true);
  EXPECT_EQ(microphone_capture_capability()["activeRecording"], true);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  auto stopped = finish_microphone_recording(false);
  ::kill(*player, SIGTERM);
  ::waitpid(*player, nullptr, 0);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  ASSERT_EQ((*stopped)["success"], true) << *stopped;
  const Json& clip = (*stopped)["clip"];
  EXPECT_EQ(clip["mimeType"], "audio/wav");
  EXPECT_NEAR(clip["capturedDurationMs"].get<double>(), clip["durationMs"].get<double>(), 1000.0);
  EXPECT_GE(clip["durationMs"].get<int64_t>(), 2400);
  std::string wav = decode_base64_lenient(clip["audioBase64"].get<std::string>()).value();
  EXPECT_EQ(wav.size(), clip["byteLength"].get<size_t>());
  EXPECT_EQ(le32(wav, 24), clip["sampleRate"].get<uint32_t>());
  // The tone arrived: the samples are not silence.
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))));
  EXPECT_GT(peak, 1000);
  EXPECT_EQ((*finish_microphone_recording(false))["reason"], "not_recording");
  ASSERT_EQ((*start_microphone_recording())["success"], true);
  auto cancelled = finish_microphone_recording(true);
  EXPECT_EQ((*cancelled)["discarded"], true);
}

}  // namespace
}  // namespace zarvo
