// Microphone recording against a private PulseAudio server (its own runtime
// folder; a null sink whose monitor is the default source, a tone played in
// with paplay; sources of other rates, channel counts and formats), the
// refusals of the recording slot, no sound server at all, and the small
// rules: reasons, the duration check, the choice of the configuration, the
// sample conversions, WAV.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/atomic_file.h"
#include "helpers/child_process.h"
#include "helpers/file_utils.h"
#include "helpers/sidecar_programs.h"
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
uint16_t le16(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}
// The loudest sample of a 16-bit WAV file with the plain 44-byte header.
int wav_peak(const std::string& wav) {
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))));
  return peak;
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

TEST(MicrophoneRules, SamplesBecomeSigned16BitsInOrder) {
  struct U16Case {
    uint16_t in;
    int16_t out;
  };
  for (const U16Case& c : std::vector<U16Case>{{0, -32768}, {1, -32767}, {32767, -1}, {32768, 0}, {65535, 32767}})
    EXPECT_EQ(u16_sample_to_i16(c.in), c.out) << c.in;
  struct F32Case {
    float in;
    int16_t out;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<F32Case> f32_cases{
      {1.0f, 32767},      {-1.0f, -32767}, {0.5f, 16384},  {-0.5f, -16384},  {2.0f, 32767},
      {-2.0f, -32767},    {inf, 32767},    {-inf, -32767}, {0.0f, 0},        {-0.0f, 0},
      {std::nanf(""), 0}, {0.25f, 8192},   {0.75f, 24575}, {-0.75f, -24575}, {1e-6f, 0},
  };
  for (const F32Case& c : f32_cases) EXPECT_EQ(f32_sample_to_i16(c.in), c.out) << c.in;

  // A block is appended after what the buffer holds, sample for sample.
  std::vector<int16_t> buffer{7};
  const std::vector<uint16_t> u16_block{0, 32768, 65535};
  append_u16_samples(buffer, u16_block);
  const std::vector<float> f32_block{0.5f, -1.0f, std::nanf("")};
  append_f32_samples(buffer, f32_block);
  const std::vector<int16_t> i16_block{-5, 5};
  append_i16_samples(buffer, i16_block);
  EXPECT_EQ(buffer, (std::vector<int16_t>{7, -32768, 0, 32767, 16384, -32767, 0, -5, 5}));
}

CaptureConfigRange range(uint32_t low, uint32_t high, uint16_t channels, const char* format) {
  return {low, high, channels, format};
}

TEST(MicrophoneRules, ConfigurationIsTheDefaultInBoundsElseTheFirstFittingRange) {
  using Ranges = std::vector<CaptureConfigRange>;
  struct Case {
    const char* name;
    CaptureConfig device_default;
    Ranges ranges;
    CaptureConfig chosen;
  };
  const std::vector<Case> cases{
      {"44.1 kHz stereo is kept", {2, 44100, "I16"}, {range(8000, 192000, 1, "F32")}, {2, 44100, "I16"}},
      {"the bounds are included", {1, 8000, "U8"}, {}, {1, 8000, "U8"}},
      {"96 kHz mono is kept", {1, 96000, "F32"}, {}, {1, 96000, "F32"}},
      {"a default in bounds keeps a format that cannot be recorded",
       {2, 48000, "F64"},
       {range(8000, 96000, 2, "I16")},
       {2, 48000, "F64"}},
      {"192 kHz takes the first recordable range reaching the bounds, at 48 kHz",
       {2, 192000, "I16"},
       {range(8000, 192000, 2, "F64"), range(100000, 192000, 2, "I16"), range(8000, 192000, 2, "U16"),
        range(8000, 192000, 1, "I16")},
       {2, 48000, "U16"}},
      {"six channels take a range of two",
       {6, 48000, "F32"},
       {range(48000, 48000, 6, "F32"), range(8000, 48000, 2, "I16")},
       {2, 48000, "I16"}},
      {"a range up to 44.1 kHz gives its top", {6, 48000, "I16"}, {range(8000, 44100, 1, "I16")}, {1, 44100, "I16"}},
      {"a range from 88.2 kHz gives 96 kHz", {2, 192000, "I16"}, {range(88200, 192000, 2, "F32")}, {2, 96000, "F32"}},
      {"a range below 8 kHz is skipped",
       {2, 192000, "I16"},
       {range(1000, 7999, 2, "I16"), range(8000, 8000, 2, "I16")},
       {2, 8000, "I16"}},
      {"without a range of one or two channels the first wider one",
       {8, 192000, "I16"},
       {range(8000, 44100, 6, "I16"), range(8000, 192000, 4, "F32")},
       {6, 44100, "I16"}},
      {"without a fitting range the default as it is",
       {6, 192000, "I16"},
       {range(100000, 192000, 2, "I16"), range(8000, 96000, 2, "I32")},
       {6, 192000, "I16"}},
  };
  for (const Case& c : cases) {
    auto chosen = choose_capture_config(c.device_default, c.ranges);
    ASSERT_TRUE(chosen.ok()) << c.name << ": " << chosen.error();
    EXPECT_EQ(chosen->channels, c.chosen.channels) << c.name;
    EXPECT_EQ(chosen->sample_rate, c.chosen.sample_rate) << c.name;
    EXPECT_EQ(chosen->sample_format, c.chosen.sample_format) << c.name;
  }

  // The ranges are read only when the default does not fit; either failure
  // is answered with its own text.
  const Result<Ranges> unreadable = Error{"Invalid argument passed to the backend."};
  EXPECT_EQ(choose_capture_config(CaptureConfig{2, 48000, "I16"}, unreadable)->sample_rate, 48000u);
  EXPECT_EQ(choose_capture_config(CaptureConfig{2, 192000, "I16"}, unreadable).error(),
            "Invalid argument passed to the backend.");
  EXPECT_EQ(choose_capture_config(Error{"The requested stream type is not supported by the device."}, Ranges{}).error(),
            "The requested stream type is not supported by the device.");
}

TEST(MicrophoneRules, TheSoundServerRecordsAnySourceInBounds) {
  struct Case {
    CaptureConfig source;
    CaptureConfig recorded;
  };
  const std::vector<Case> cases{
      {{2, 44100, "I16"}, {2, 44100, "I16"}},  {{1, 22050, "F32"}, {1, 22050, "F32"}},
      {{6, 192000, "I16"}, {2, 48000, "I16"}}, {{1, 192000, "F32"}, {1, 48000, "F32"}},
      {{6, 44100, "I32"}, {2, 48000, "I16"}},  {{1, 4000, "U8"}, {1, 48000, "I16"}},
  };
  for (const Case& c : cases) {
    auto chosen = choose_capture_config(c.source, sound_server_capture_ranges(c.source));
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(chosen->channels, c.recorded.channels) << c.source.sample_rate << " " << c.source.channels;
    EXPECT_EQ(chosen->sample_rate, c.recorded.sample_rate) << c.source.sample_rate << " " << c.source.channels;
    EXPECT_EQ(chosen->sample_format, c.recorded.sample_format) << c.source.sample_rate << " " << c.source.channels;
  }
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

// A PulseAudio server of the test's own with the modules the test loads;
// the test is skipped, with the reason, where no server can start.
class PrivateSoundServer : public ::testing::Test {
 protected:
  virtual std::string modules() const {
    return "load-module module-null-sink sink_name=zarvotest\n"
           "set-default-sink zarvotest\n"
           "set-default-source zarvotest.monitor\n";
  }
  void SetUp() override {
    const char* path = std::getenv("PATH");
    if (!find_program_on_path(path ? path : "", "pulseaudio")) GTEST_SKIP() << "pulseaudio is not installed";
    fs::path run = env.root() / "pulse";
    fs::create_directories(run);
    ASSERT_TRUE(
        write_text_file(env.root() / "default.pa", "load-module module-native-protocol-unix\n" + modules()).ok());
    variables.set("XDG_RUNTIME_DIR", run.string());
    variables.set("PULSE_RUNTIME_PATH", run.string());
    variables.set("PULSE_SERVER", "unix:" + (run / "native").string());
    auto pid = spawn_in_own_process_group({"pulseaudio", "-n", "-F", (env.root() / "default.pa").string(),
                                           "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                           "--log-target=stderr", "--log-level=error"},
                                          -1, -1, -1, std::nullopt, environ);
    if (!pid.ok()) GTEST_SKIP() << "pulseaudio cannot start: " << pid.error();
    server = *pid;
    // Ready once its socket is there; a server that gives up ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(run / "native")) {
      int status = 0;
      if (::waitpid(server, &status, WNOHANG) == server) {
        server = -1;
        GTEST_SKIP() << "pulseaudio cannot start here (it ended with status " << status << ")";
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pulseaudio made no socket";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void TearDown() override {
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }
  // What pactl prints for the arguments.
  std::string pactl(std::vector<std::string> arguments) {
    ChildProcessRequest request;
    request.argv = {"pactl"};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.time_limit = std::chrono::seconds(30);
    auto ran = run_child_process(request);
    EXPECT_TRUE(ran.ok() && ran->success()) << (ran.ok() ? ran->stderr_bytes : ran.error());
    return ran.ok() ? ran->stdout_bytes : "";
  }
  // The null sink's present latency, from "Latency: N usec, configured …".
  long sink_latency_usec() {
    std::string sinks = pactl({"list", "sinks"});
    size_t at = sinks.find("Latency: ");
    return at == std::string::npos ? -1 : std::atol(sinks.c_str() + at + 9);
  }
  // Records for about two seconds and answers the kept clip's reply.
  Json record_two_seconds() {
    auto started = start_microphone_recording();
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started.ok() || (*started)["success"] != true) return started.ok() ? *started : Json{};
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    auto stopped = finish_microphone_recording(false);
    EXPECT_TRUE(stopped.ok()) << stopped.error();
    return stopped.ok() ? *stopped : Json{};
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  pid_t server = -1;
};

TEST_F(PrivateSoundServer, StopGivesAWavOfAboutTheRecordedLength) {
  // The tone plays into the sink whose monitor is recorded; paplay takes a
  // moment to start, so it is started first.
  ChildProcessRequest tone;
  tone.argv = {"ffmpeg",
               "-v",
               "error",
               "-y",
               "-f",
               "lavfi",
               "-i",
               "sine=frequency=440:duration=10",
               (env.root() / "tone.wav").string()};
  ASSERT_TRUE(run_child_process(tone).value().success());
  auto player = spawn_in_own_process_group({"paplay", "--latency-msec=50", (env.root() / "tone.wav").string()}, -1, -1,
                                           -1, std::nullopt, environ);
  ASSERT_TRUE(player.ok()) << player.error();
  // The idle null sink renders two seconds at a time; once the tone plays,
  // its latency falls to the player's and the monitor delivers as it goes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto settled = [&] {
    long latency = sink_latency_usec();
    return latency >= 0 && latency < 200000 && !pactl({"list", "short", "sink-inputs"}).empty();
  };
  while (!settled()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "paplay never played";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
  EXPECT_GT(wav_peak(wav), 1000);
  EXPECT_EQ((*finish_microphone_recording(false))["reason"], "not_recording");
  ASSERT_EQ((*start_microphone_recording())["success"], true);
  auto cancelled = finish_microphone_recording(true);
  EXPECT_EQ((*cancelled)["discarded"], true);
}

// Sources of other specs, each made the default in turn: the capability
// gives the source's own name, rate, channels and format, and a recording
// keeps them or, out of bounds, takes what the server converts to.
class SourcesOfTheirOwnSpec : public PrivateSoundServer {
 protected:
  std::string modules() const override {
    // A null source's default latency delivers its silence in bursts of up
    // to two seconds; a short one delivers it as it goes, as a microphone.
    return "load-module module-null-source source_name=usbmic format=s16le rate=44100 channels=2 "
           "max_latency_msec=20 description=ZarvoUsbMic\n"
           "load-module module-sine-source source_name=tone rate=22050 frequency=440 "
           "source_properties=device.description=ZarvoTone\n"
           "load-module module-null-source source_name=studio format=s16le rate=192000 channels=6 "
           "max_latency_msec=20 description=ZarvoStudio\n"
           "load-module module-null-source source_name=wide format=s32le rate=48000 channels=2 "
           "max_latency_msec=20 description=ZarvoWide\n";
  }
};

TEST_F(SourcesOfTheirOwnSpec, CapabilityAndRecordingFollowTheDefaultSource) {
  struct Case {
    const char* source;
    const char* shown;
    uint32_t rate;
    uint16_t channels;
    const char* format;
    uint32_t recorded_rate;
    uint16_t recorded_channels;
    bool sounds;
    // The null sources run at the short latency set above and deliver as
    // time passes. The sine module has no latency to set and makes its
    // samples rather than hearing them: on a busy machine a recording of two
    // seconds from it has held 3.2 s, so it is held only to no less.
    bool delivers_as_it_goes;
  };
  const std::vector<Case> cases{
      {"usbmic", "ZarvoUsbMic", 44100, 2, "I16", 44100, 2, false, true},
      {"tone", "ZarvoTone", 22050, 1, "F32", 22050, 1, true, false},
      {"studio", "ZarvoStudio", 192000, 6, "I16", 48000, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    pactl({"set-default-source", c.source});
    Json capability = microphone_capture_capability();
    EXPECT_EQ(capability, (Json{{"success", true},
                                {"platform", "linux"},
                                {"activeRecording", false},
                                {"available", true},
                                {"reason", nullptr},
                                {"deviceName", c.shown},
                                {"sampleRate", c.rate},
                                {"channels", c.channels},
                                {"sampleFormat", c.format}}));
    Json stopped = record_two_seconds();
    ASSERT_EQ(stopped["success"], true) << stopped;
    const Json& clip = stopped["clip"];
    EXPECT_EQ(clip["deviceName"], std::string(c.shown));
    EXPECT_EQ(clip["sampleRate"], c.recorded_rate);
    EXPECT_EQ(clip["channels"], c.recorded_channels);
    std::string wav = decode_base64_lenient(clip["audioBase64"].get<std::string>()).value();
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(le16(wav, 22), c.recorded_channels);
    EXPECT_EQ(le32(wav, 24), c.recorded_rate);
    // The captured length is the samples' at the recorded rate and channels,
    // about the two seconds that passed (from the sine module, at least
    // those two seconds less the tolerance).
    uint64_t samples = (wav.size() - 44) / 2;
    EXPECT_EQ(clip["capturedDurationMs"], samples * 1000 / c.recorded_rate / c.recorded_channels);
    if (c.delivers_as_it_goes)
      EXPECT_NEAR(clip["capturedDurationMs"].get<double>(), clip["durationMs"].get<double>(), 1000.0);
    else EXPECT_GE(clip["capturedDurationMs"].get<double>(), clip["durationMs"].get<double>() - 1000.0);
    EXPECT_EQ(wav_peak(wav) > 1000, c.sounds) << wav_peak(wav);
  }
}

TEST_F(SourcesOfTheirOwnSpec, ASourceInBoundsIsOpenedInItsOwnFormatOrRefused) {
  pactl({"set-default-source", "wide"});
  Json capability = microphone_capture_capability();
  EXPECT_EQ(capability["available"], true) << capability;
  EXPECT_EQ(capability["sampleFormat"], "I32");
  auto started = start_microphone_recording();
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(*started,
            (Json{{"success", false}, {"reason", "host_error"}, {"error", "当前宿主录音暂不支持采样格式 I32"}}));
  EXPECT_EQ((*finish_microphone_recording(false))["reason"], "not_recording");
}

// One source and no sink: a recording whose source goes has nowhere to move.
class LoneSource : public PrivateSoundServer {
 protected:
  std::string modules() const override {
    return "load-module module-null-source source_name=usbmic max_latency_msec=20 description=ZarvoUsbMic\n";
  }
};

TEST_F(LoneSource, ASourceUnpluggedWhileRecordingEndsItAsInterrupted) {
  auto started = start_microphone_recording();
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_EQ((*started)["success"], true) << *started;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // half a second recorded
  pactl({"unload-module", "module-null-source"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pactl({"list", "short", "source-outputs"}).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the recording kept its stream";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto stopped = finish_microphone_recording(false);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ((*stopped)["success"], false);
  EXPECT_EQ((*stopped)["reason"], "device_unavailable");
  EXPECT_EQ(
      (*stopped)["error"],
      "录音流中途中断，请重新录制：The requested device is no longer available. For example, it has been unplugged.");
  EXPECT_TRUE((*stopped).contains("durationMs")) << *stopped;
  EXPECT_EQ((*finish_microphone_recording(false))["reason"], "not_recording");
}

}  // namespace
}  // namespace zarvo
