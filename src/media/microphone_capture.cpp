// Microphone capture.
#include "media/microphone_capture.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// What the capture opens: the default source, 16-bit signed, 48 kHz mono
// (the sound server converts whatever the device delivers).
constexpr uint32_t kSampleRate = 48000;
constexpr uint8_t kChannels = 1;
constexpr const char* kDeviceName = "默认输入设备";
constexpr size_t kBlockFrames = kSampleRate / 20;  // 50 ms per read

struct CaptureShared {
  std::mutex samples_mutex;
  std::vector<int16_t> samples;
  std::mutex error_mutex;
  std::optional<std::string> stream_error;
  std::atomic<bool> stop{false};
};

struct ActiveRecording {
  std::shared_ptr<CaptureShared> shared;
  std::thread thread;
  std::string device_name;
  std::chrono::steady_clock::time_point started;
  uint32_t sample_rate = kSampleRate;
  uint16_t channels = kChannels;
};

std::mutex& recording_mutex() {
  static std::mutex m;
  return m;
}
std::optional<ActiveRecording>& recording_slot() {
  static std::optional<ActiveRecording> slot;
  return slot;
}

pa_sample_spec capture_spec() {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = kSampleRate;
  spec.channels = kChannels;
  return spec;
}

// Opens the default source; a missing sound server (no microphone at all)
// is the missing-device text, not a wait.
Result<pa_simple*> open_source(const char* purpose) {
  pa_sample_spec spec = capture_spec();
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(kBlockFrames * sizeof(int16_t) * kChannels);
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Zarvo", PA_STREAM_RECORD, nullptr, purpose, &spec, nullptr, &attr, &error);
  if (!stream) {
    if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_NOENTITY || error == PA_ERR_INVALIDSERVER)
      return Error{"未检测到可用麦克风设备"};
    return Error{std::string("A backend-specific error has occurred: ") + pa_strerror(error)};
  }
  return stream;
}

struct Ready {
  std::mutex mutex;
  std::condition_variable cv;
  bool reported = false;
  std::optional<std::string> failure;
};

void run_capture_thread(std::shared_ptr<Ready> ready, std::shared_ptr<CaptureShared> shared) {
  auto opened = open_source("voice recording");
  {
    std::lock_guard lock(ready->mutex);
    ready->reported = true;
    if (!opened.ok()) ready->failure = opened.error();
  }
  ready->cv.notify_all();
  if (!opened.ok()) return;
  pa_simple* stream = *opened;
  std::vector<int16_t> block(kBlockFrames * kChannels);
  while (!shared->stop.load()) {
    int error = 0;
    if (pa_simple_read(stream, block.data(), block.size() * sizeof(int16_t), &error) < 0) {
      std::lock_guard lock(shared->error_mutex);
      shared->stream_error = std::string("A backend-specific error has occurred: ") + pa_strerror(error);
      break;
    }
    std::lock_guard lock(shared->samples_mutex);
    shared->samples.insert(shared->samples.end(), block.begin(), block.end());
  }
  pa_simple_free(stream);
}

std::string one_decimal(uint64_t ms) {
  return std::to_string(ms / 1000) + "." + std::to_string((ms % 1000) / 100);
}

struct MemoryFile {
  std::string bytes;
  sf_count_t position = 0;
};

sf_count_t vio_length(void* data) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(data)->bytes.size()); }
sf_count_t vio_seek(sf_count_t offset, int whence, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : sf_count_t(file->bytes.size());
  file->position = std::max<sf_count_t>(0, base + offset);
  return file->position;
}
sf_count_t vio_read(void* ptr, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  sf_count_t available = std::max<sf_count_t>(0, sf_count_t(file->bytes.size()) - file->position);
  sf_count_t n = std::min(count, available);
  std::memcpy(ptr, file->bytes.data() + file->position, static_cast<size_t>(n));
  file->position += n;
  return n;
}
sf_count_t vio_write(const void* ptr, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  size_t end = static_cast<size_t>(file->position + count);
  if (file->bytes.size() < end) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->position, ptr, static_cast<size_t>(count));
  file->position += count;
  return count;
}
sf_count_t vio_tell(void* data) { return static_cast<MemoryFile*>(data)->position; }

}  // namespace

int16_t f32_sample_to_i16(float x) {
  if (std::isnan(x)) return 0;
  float clamped = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
  long rounded = std::lround(clamped);
  return static_cast<int16_t>(std::clamp<long>(rounded, -32768, 32767));
}

Result<std::string> encode_wav_pcm16(const std::vector<int16_t>& samples, uint32_t sample_rate, uint16_t channels) {
  MemoryFile file;
  SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return Error{sf_strerror(nullptr)};
  sf_count_t written = sf_write_short(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
  if (written != static_cast<sf_count_t>(samples.size())) {
    std::string error = sf_strerror(sf);
    sf_close(sf);
    return Error{error};
  }
  if (sf_close(sf) != 0) return Error{"WAV file could not be finished"};
  return std::move(file.bytes);
}

std::string recording_error_reason(std::string_view text) {
  std::string lower = text_ascii_lower(trim_text(text));
  if (lower.empty()) return "unknown";
  for (const char* word : {"permission", "not permitted", "unauthorized", "access denied", "operation not permitted"})
    if (lower.find(word) != std::string::npos) return "permission_denied";
  for (const char* word : {"device", "input", "microphone", "stream"})
    if (lower.find(word) != std::string::npos) return "device_unavailable";
  return "host_error";
}

std::optional<std::string> capture_mismatch_text(uint64_t elapsed_ms, uint64_t captured_ms) {
  uint64_t gap = captured_ms >= elapsed_ms ? 0 : elapsed_ms - captured_ms;
  if (gap <= 3000) return std::nullopt;
  return "录音采样不完整：计时约 " + one_decimal(elapsed_ms) + " 秒，实际音频约 " + one_decimal(captured_ms) +
         " 秒，请重新录制";
}

Result<Json> start_microphone_recording() {
  std::lock_guard lock(recording_mutex());
  auto& slot = recording_slot();
  if (slot) return Json{{"success", false}, {"reason", "already_recording"}, {"error", "已有录音任务正在进行"}};
  auto shared = std::make_shared<CaptureShared>();
  auto ready = std::make_shared<Ready>();
  std::thread thread(run_capture_thread, ready, shared);
  {
    std::unique_lock wait(ready->mutex);
    ready->cv.wait(wait, [&] { return ready->reported; });
  }
  if (ready->failure) {
    thread.join();
    return Json{{"success", false}, {"reason", recording_error_reason(*ready->failure)}, {"error", *ready->failure}};
  }
  slot = ActiveRecording{shared, std::move(thread), kDeviceName, std::chrono::steady_clock::now(), kSampleRate, kChannels};
  return Json{{"success", true},
              {"strategy", "native"},
              {"deviceName", kDeviceName},
              {"sampleRate", kSampleRate},
              {"channels", kChannels},
              {"startedAt", static_cast<uint64_t>(now_millis_u128())}};
}

Result<Json> finish_microphone_recording(bool discard) {
  std::lock_guard lock(recording_mutex());
  auto& slot = recording_slot();
  if (!slot) return Json{{"success", false}, {"reason", "not_recording"}, {"error", "当前没有进行中的录音"}};
  ActiveRecording recording = std::move(*slot);
  slot.reset();
  recording.shared->stop.store(true);
  if (recording.thread.joinable()) recording.thread.join();
  std::vector<int16_t> samples;
  {
    std::lock_guard samples_lock(recording.shared->samples_mutex);
    samples = recording.shared->samples;
  }
  std::optional<std::string> stream_error;
  {
    std::lock_guard error_lock(recording.shared->error_mutex);
    stream_error = recording.shared->stream_error;
  }
  auto elapsed = std::chrono::steady_clock::now() - recording.started;
  uint64_t t = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (discard) return Json{{"success", true}, {"discarded", true}, {"durationMs", t}};
  if (samples.empty())
    return Json{{"success", false},
                {"reason", stream_error ? recording_error_reason(*stream_error) : "empty_recording"},
                {"error", stream_error.value_or("录音未采集到有效音频")}};
  if (stream_error)
    return Json{{"success", false},
                {"reason", recording_error_reason(*stream_error)},
                {"error", "录音流中途中断，请重新录制：" + *stream_error},
                {"durationMs", t}};
  uint64_t c = recording.sample_rate == 0 || recording.channels == 0
                   ? 0
                   : (samples.size() * 1000 / recording.sample_rate) / recording.channels;
  if (auto mismatch = capture_mismatch_text(t, c))
    return Json{{"success", false},
                {"reason", "capture_duration_mismatch"},
                {"error", *mismatch},
                {"durationMs", t},
                {"capturedDurationMs", c}};
  ZARVO_TRY_ASSIGN(std::string wav, encode_wav_pcm16(samples, recording.sample_rate, recording.channels));
  Json clip{{"audioBase64", encode_base64(wav)},
            {"mimeType", "audio/wav"},
            {"fileName", "zarvo-audio-" + std::to_string(static_cast<uint64_t>(now_millis_u128())) + ".wav"},
            {"durationMs", t},
            {"capturedDurationMs", c},
            {"byteLength", wav.size()},
            {"sampleRate", recording.sample_rate},
            {"channels", recording.channels},
            {"deviceName", recording.device_name},
            {"strategy", "native"}};
  return Json{{"success", true}, {"clip", std::move(clip)}};
}

Json microphone_capture_capability() {
  bool active = false;
  {
    std::lock_guard lock(recording_mutex());
    active = recording_slot().has_value();
  }
  Json out{{"success", true}, {"platform", "linux"}, {"activeRecording", active}};
  if (active) {
    out.update(Json{{"available", true}, {"reason", nullptr}, {"deviceName", kDeviceName}, {"sampleRate", kSampleRate},
                    {"channels", kChannels}, {"sampleFormat", "I16"}});
    return out;
  }
  auto probe = open_source("capability probe");
  if (!probe.ok()) {
    if (probe.error() == "未检测到可用麦克风设备") {
      out.update(Json{{"available", false}, {"reason", "no_input_device"}, {"message", "未检测到可用麦克风设备"}});
    } else {
      out.update(Json{{"available", false}, {"reason", recording_error_reason(probe.error())}, {"deviceName", kDeviceName},
                      {"message", probe.error()}});
    }
    return out;
  }
  pa_simple_free(*probe);
  out.update(Json{{"available", true}, {"reason", nullptr}, {"deviceName", kDeviceName}, {"sampleRate", kSampleRate},
                  {"channels", kChannels}, {"sampleFormat", "I16"}});
  return out;
}

}  // namespace zarvo
