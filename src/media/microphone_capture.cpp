// Microphone capture.
#include "media/microphone_capture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "media/sound_libraries.h"

namespace zarvo {

namespace {

constexpr const char* kNoInputDevice = "未检测到可用麦克风设备";
constexpr const char* kUnnamedDevice = "默认输入设备";
constexpr const char* kDeviceGone = "The requested device is no longer available. For example, it has been unplugged.";
constexpr const char* kBackendError = "A backend-specific error has occurred: ";
// A sound server that accepts the connection but never answers the query is
// a failure of the query, not a wait without end.
constexpr auto kQueryTimeLimit = std::chrono::seconds(10);

// The sound libraries' functions, once they opened: the calls below run only
// after `find_default_source` or `encode_wav_pcm16` saw them open.
const PulseFunctions& pa() { return pulse_functions().value(); }
const SndfileFunctions& sndfile() { return sndfile_functions().value(); }

std::string backend_error(int error) { return kBackendError + std::string(pa().strerror(error)); }

// No server listening where the client looks: no microphone at all.
bool no_sound_server(int error) {
  return error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_NOENTITY || error == PA_ERR_INVALIDSERVER;
}

// The default source as the sound server describes it: the name to open it
// by, the name shown, and its own sample spec as a configuration (or why it
// has none the family can name).
struct DefaultSource {
  std::string source_name;
  std::string shown_name;
  Result<CaptureConfig> config;
};

std::optional<std::string> format_name(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8: return "U8";
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE: return "I16";
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return "I32";
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: return "F32";
    default: return std::nullopt;  // a-law, µ-law and packed 24-bit have no name here
  }
}

Result<CaptureConfig> source_config(const pa_sample_spec& spec) {
  auto name = format_name(spec.format);
  if (!pa().sample_spec_valid(&spec) || !name)
    return Error{"The requested stream type is not supported by the device."};
  return CaptureConfig{spec.channels, spec.rate, *name};
}

// One question to the sound server on a main loop of its own, closed again
// before the answer is returned.
class ServerQuery {
 public:
  ServerQuery() : loop_(pa().mainloop_new()) {
    if (loop_) context_ = pa().context_new(pa().mainloop_get_api(loop_), "Zarvo");
  }
  ~ServerQuery() {
    if (context_) {
      pa().context_disconnect(context_);
      pa().context_unref(context_);
    }
    if (loop_) pa().mainloop_free(loop_);
  }
  ServerQuery(const ServerQuery&) = delete;
  ServerQuery& operator=(const ServerQuery&) = delete;

  // None when no sound server listens (no microphone at all).
  Result<std::optional<DefaultSource>> default_source() {
    if (!context_) return Error{backend_error(PA_ERR_INTERNAL)};
    bool connected = pa().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    if (connected) {
      auto settled = [&] {
        pa_context_state_t state = pa().context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      };
      ZARVO_TRY_STATUS(run_until(settled));
      connected = pa().context_get_state(context_) == PA_CONTEXT_READY;
    }
    if (!connected) {
      int error = pa().context_errno(context_);
      if (no_sound_server(error)) return std::optional<DefaultSource>{};
      return Error{backend_error(error)};
    }

    struct Answers {
      bool server_done = false;
      std::string default_name;
      bool source_done = false;
      std::optional<DefaultSource> source;
    } answers;
    pa_operation* server = pa().context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* out = static_cast<Answers*>(data);
          if (info && info->default_source_name) out->default_name = info->default_source_name;
          out->server_done = true;
        },
        &answers);
    ZARVO_TRY_STATUS(await(server, [&] { return answers.server_done; }));
    if (answers.default_name.empty()) return std::optional<DefaultSource>{};
    pa_operation* source = pa().context_get_source_info_by_name(
        context_, answers.default_name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
          auto* out = static_cast<Answers*>(data);
          if (info && !out->source) {
            std::string name = info->name ? info->name : "";
            std::string shown = info->description && *info->description ? info->description : name;
            out->source = DefaultSource{name, shown.empty() ? kUnnamedDevice : shown, source_config(info->sample_spec)};
          }
          if (eol != 0) out->source_done = true;
        },
        &answers);
    ZARVO_TRY_STATUS(await(source, [&] { return answers.source_done; }));
    // A default naming a source that is gone counts as no source.
    return std::move(answers.source);
  }

 private:
  Result<void> run_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + kQueryTimeLimit;
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Error{backend_error(PA_ERR_TIMEOUT)};
      if (pa().mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa().mainloop_poll(loop_) < 0 ||
          pa().mainloop_dispatch(loop_) < 0)
        return Error{backend_error(PA_ERR_INTERNAL)};
    }
    return {};
  }

  Result<void> await(pa_operation* operation, const std::function<bool()>& answered) {
    if (!operation) return Error{backend_error(pa().context_errno(context_))};
    auto finished = [&] {
      return answered() || pa().operation_get_state(operation) != PA_OPERATION_RUNNING ||
             !PA_CONTEXT_IS_GOOD(pa().context_get_state(context_));
    };
    Result<void> ran = run_until(finished);
    pa().operation_unref(operation);
    ZARVO_TRY_STATUS(std::move(ran));
    if (!answered()) return Error{backend_error(pa().context_errno(context_))};
    return {};
  }

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

// The default source; none when there is no sound server or no source.
Result<std::optional<DefaultSource>> find_default_source() {
  if (!pulse_functions().ok()) return Error{pulse_functions().error()};
  ServerQuery query;
  return query.default_source();
}

struct CaptureShared {
  std::mutex samples_mutex;
  std::vector<int16_t> samples;
  std::mutex error_mutex;
  std::optional<std::string> stream_error;
  std::atomic<bool> stop{false};
};

void record_stream_error(CaptureShared& shared, std::string text) {
  std::lock_guard lock(shared.error_mutex);
  shared.stream_error = std::move(text);
}

// The capture thread's one report to the starting call.
struct CaptureReady {
  std::mutex mutex;
  std::condition_variable cv;
  bool reported = false;
  std::optional<std::string> failure;
  std::string device_name;
  CaptureConfig config;
};

void report(CaptureReady& ready, std::optional<std::string> failure, std::string device_name = {},
            CaptureConfig config = {}) {
  {
    std::lock_guard lock(ready.mutex);
    ready.reported = true;
    ready.failure = std::move(failure);
    ready.device_name = std::move(device_name);
    ready.config = std::move(config);
  }
  ready.cv.notify_all();
}

// About 50 ms of audio a block: stopping loses at most one block.
size_t block_frames(const CaptureConfig& config) { return std::max<size_t>(1, config.sample_rate / 20); }

// Opens the source in the chosen configuration; the server converts from
// the source's own format, rate and channels.
Result<pa_simple*> build_capture_stream(const std::string& source_name, const CaptureConfig& config) {
  pa_sample_spec spec{};
  if (config.sample_format == "I16") {
    spec.format = PA_SAMPLE_S16NE;
  } else if (config.sample_format == "F32") {
    spec.format = PA_SAMPLE_FLOAT32NE;
  } else if (config.sample_format == "U16") {
    // The sound server has no unsigned 16-bit samples.
    return Error{"The requested stream configuration is not supported by the device."};
  } else {
    return Error{"当前宿主录音暂不支持采样格式 " + config.sample_format};
  }
  spec.rate = config.sample_rate;
  spec.channels = static_cast<uint8_t>(config.channels);
  if (!pa().sample_spec_valid(&spec))
    return Error{"The requested stream configuration is not supported by the device."};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(block_frames(config) * pa().frame_size(&spec));
  int error = 0;
  pa_simple* stream = pa().simple_new(nullptr, "Zarvo", PA_STREAM_RECORD, source_name.c_str(), "voice recording", &spec,
                                      nullptr, &attr, &error);
  if (stream) return stream;
  // The server answered a moment ago: a source it no longer knows is gone.
  if (error == PA_ERR_NOENTITY || error == PA_ERR_KILLED) return Error{kDeviceGone};
  if (no_sound_server(error)) return Error{kNoInputDevice};
  if (error == PA_ERR_NOTSUPPORTED || error == PA_ERR_INVALID)
    return Error{"The requested stream configuration is not supported by the device."};
  return Error{backend_error(error)};
}

// Reads blocks until stopped; a failed read is the stream's error and ends
// the capture, whose samples so far stay.
template <typename Sample>
void capture_blocks(pa_simple* stream, const CaptureConfig& config, CaptureShared& shared,
                    void (*append)(std::vector<int16_t>&, std::span<const Sample>)) {
  std::vector<Sample> block(block_frames(config) * config.channels);
  while (!shared.stop.load()) {
    int error = 0;
    if (pa().simple_read(stream, block.data(), block.size() * sizeof(Sample), &error) < 0) {
      record_stream_error(shared,
                          error == PA_ERR_KILLED || error == PA_ERR_NOENTITY ? kDeviceGone : backend_error(error));
      return;
    }
    std::lock_guard lock(shared.samples_mutex);
    append(shared.samples, block);
  }
}

void run_capture_thread(std::shared_ptr<CaptureReady> ready, std::shared_ptr<CaptureShared> shared) {
  auto found = find_default_source();
  if (!found.ok()) return report(*ready, found.error());
  if (!*found) return report(*ready, kNoInputDevice);
  const DefaultSource& device = **found;
  Result<std::vector<CaptureConfigRange>> ranges =
      device.config.ok() ? Result<std::vector<CaptureConfigRange>>(sound_server_capture_ranges(*device.config))
                         : Result<std::vector<CaptureConfigRange>>(Error{device.config.error()});
  auto config = choose_capture_config(device.config, ranges);
  if (!config.ok()) return report(*ready, config.error());
  auto stream = build_capture_stream(device.source_name, *config);
  if (!stream.ok()) return report(*ready, stream.error());
  report(*ready, std::nullopt, device.shown_name, *config);
  if (config->sample_format == "F32") capture_blocks<float>(*stream, *config, *shared, append_f32_samples);
  else capture_blocks<int16_t>(*stream, *config, *shared, append_i16_samples);
  pa().simple_free(*stream);
}

struct ActiveRecording {
  std::shared_ptr<CaptureShared> shared;
  std::thread thread;
  std::string device_name;
  std::chrono::steady_clock::time_point started;
  uint32_t sample_rate = 0;
  uint16_t channels = 0;
};

std::mutex& recording_mutex() {
  static std::mutex m;
  return m;
}
std::optional<ActiveRecording>& recording_slot() {
  static std::optional<ActiveRecording> slot;
  return slot;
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

Result<std::string> encode_wav_pcm16(const std::vector<int16_t>& samples, uint32_t sample_rate, uint16_t channels) {
  if (!sndfile_functions().ok()) return Error{sndfile_functions().error()};
  MemoryFile file;
  SF_VIRTUAL_IO io{vio_length, vio_seek, vio_read, vio_write, vio_tell};
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = sndfile().open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return Error{sndfile().strerror(nullptr)};
  sf_count_t written = sndfile().write_short(sf, samples.data(), static_cast<sf_count_t>(samples.size()));
  if (written != static_cast<sf_count_t>(samples.size())) {
    std::string error = sndfile().strerror(sf);
    sndfile().close(sf);
    return Error{error};
  }
  if (sndfile().close(sf) != 0) return Error{"WAV file could not be finished"};
  return std::move(file.bytes);
}


Result<Json> start_microphone_recording() {
  std::lock_guard lock(recording_mutex());
  auto& slot = recording_slot();
  if (slot) return Json{{"success", false}, {"reason", "already_recording"}, {"error", "已有录音任务正在进行"}};
  auto shared = std::make_shared<CaptureShared>();
  auto ready = std::make_shared<CaptureReady>();
  std::thread thread(run_capture_thread, ready, shared);
  {
    std::unique_lock wait(ready->mutex);
    ready->cv.wait(wait, [&] { return ready->reported; });
  }
  if (ready->failure) {
    thread.join();
    return Json{{"success", false}, {"reason", recording_error_reason(*ready->failure)}, {"error", *ready->failure}};
  }
  const CaptureConfig& config = ready->config;
  slot = ActiveRecording{
      shared,         std::move(thread), ready->device_name, std::chrono::steady_clock::now(), config.sample_rate,
      config.channels};
  return Json{{"success", true},
              {"strategy", "native"},
              {"deviceName", ready->device_name},
              {"sampleRate", config.sample_rate},
              {"channels", config.channels},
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

// Reports the default source's own configuration, which may differ from
// what a recording opens.
Json microphone_capture_capability() {
  bool active = false;
  {
    std::lock_guard lock(recording_mutex());
    active = recording_slot().has_value();
  }
  Json out{{"success", true}, {"platform", "linux"}, {"activeRecording", active}};
  auto found = find_default_source();
  if (!found.ok()) {
    out.update(Json{{"available", false},
                    {"reason", recording_error_reason(found.error())},
                    {"deviceName", kUnnamedDevice},
                    {"message", found.error()}});
  } else if (!*found) {
    out.update(Json{{"available", false}, {"reason", "no_input_device"}, {"message", kNoInputDevice}});
  } else if (const DefaultSource& device = **found; !device.config.ok()) {
    out.update(Json{{"available", false},
                    {"reason", recording_error_reason(device.config.error())},
                    {"deviceName", device.shown_name},
                    {"message", device.config.error()}});
  } else {
    out.update(Json{{"available", true},
                    {"reason", nullptr},
                    {"deviceName", device.shown_name},
                    {"sampleRate", device.config->sample_rate},
                    {"channels", device.config->channels},
                    {"sampleFormat", device.config->sample_format}});
  }
  return out;
}

}  // namespace zarvo
