// Recording rules that need no sound server.
#include "media/capture_rules.h"

#include <algorithm>
#include <cmath>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 96000;
constexpr uint32_t kPreferredRate = 48000;
// PulseAudio's highest rate (PA_RATE_MAX); the rules need no PulseAudio header.
constexpr uint32_t kServerHighestRate = 48000 * 8;

bool recordable_format(std::string_view format) { return format == "I16" || format == "U16" || format == "F32"; }

// The rate taken from a range reaching into 8–96 kHz: 48 kHz when it holds
// it, else its top capped at 96 kHz and raised to its bottom.
uint32_t rate_in_range(const CaptureConfigRange& range) {
  if (range.min_sample_rate <= kPreferredRate && kPreferredRate <= range.max_sample_rate) return kPreferredRate;
  return std::max(std::min(range.max_sample_rate, kHighestRate), range.min_sample_rate);
}

std::string one_decimal(uint64_t ms) { return std::to_string(ms / 1000) + "." + std::to_string((ms % 1000) / 100); }

}  // namespace

Result<CaptureConfig> choose_capture_config(const Result<CaptureConfig>& default_config,
                                            const Result<std::vector<CaptureConfigRange>>& ranges) {
  if (!default_config.ok()) return Error{default_config.error()};
  const CaptureConfig& fallback_default = *default_config;
  if (fallback_default.sample_rate >= kLowestRate && fallback_default.sample_rate <= kHighestRate &&
      (fallback_default.channels == 1 || fallback_default.channels == 2))
    return fallback_default;
  if (!ranges.ok()) return Error{ranges.error()};
  std::optional<CaptureConfig> wider;
  for (const CaptureConfigRange& range : *ranges) {
    if (!recordable_format(range.sample_format)) continue;
    if (range.max_sample_rate < kLowestRate || range.min_sample_rate > kHighestRate) continue;
    CaptureConfig config{range.channels, rate_in_range(range), range.sample_format};
    if (range.channels == 1 || range.channels == 2) return config;
    if (!wider) wider = std::move(config);
  }
  if (wider) return *wider;
  return fallback_default;
}

std::vector<CaptureConfigRange> sound_server_capture_ranges(const CaptureConfig& source) {
  std::vector<CaptureConfigRange> ranges{
      {source.sample_rate, source.sample_rate, source.channels, source.sample_format}};
  // The server mixes down or up and resamples; a mono source stays mono and
  // a float source stays float where it can.
  std::vector<uint16_t> channel_counts =
      source.channels == 1 ? std::vector<uint16_t>{1, 2} : std::vector<uint16_t>{2, 1};
  std::vector<std::string> formats =
      source.sample_format == "F32" ? std::vector<std::string>{"F32", "I16"} : std::vector<std::string>{"I16", "F32"};
  for (uint16_t channels : channel_counts)
    for (const std::string& format : formats) ranges.push_back({1, kServerHighestRate, channels, format});
  return ranges;
}

int16_t u16_sample_to_i16(uint16_t x) { return static_cast<int16_t>(static_cast<int32_t>(x) - 32768); }

int16_t f32_sample_to_i16(float x) {
  if (std::isnan(x)) return 0;
  float scaled = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
  long rounded = std::lround(scaled);
  return static_cast<int16_t>(std::clamp<long>(rounded, -32768, 32767));
}

// Each block grows the buffer once and converts in one pass.
void append_i16_samples(std::vector<int16_t>& buffer, std::span<const int16_t> block) {
  buffer.insert(buffer.end(), block.begin(), block.end());
}

void append_u16_samples(std::vector<int16_t>& buffer, std::span<const uint16_t> block) {
  size_t at = buffer.size();
  buffer.resize(at + block.size());
  std::transform(block.begin(), block.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at), u16_sample_to_i16);
}

void append_f32_samples(std::vector<int16_t>& buffer, std::span<const float> block) {
  size_t at = buffer.size();
  buffer.resize(at + block.size());
  std::transform(block.begin(), block.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at), f32_sample_to_i16);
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

}  // namespace zarvo
