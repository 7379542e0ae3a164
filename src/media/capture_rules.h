// The rules of a recording that need no sound server: which configuration
// an input is opened with, the conversion of its samples to signed 16 bits,
// the reasons given for failure texts and the check of the captured length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

// How a recording opens the input: channel count, rate in Hz and the sample
// format under the names the family shows ("I8" … "U64", "F32", "F64").
struct CaptureConfig {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  std::string sample_format;
};

// A configuration the input accepts at any rate between the two bounds.
struct CaptureConfigRange {
  uint32_t min_sample_rate = 0;
  uint32_t max_sample_rate = 0;
  uint16_t channels = 0;
  std::string sample_format;
};

// The device's default configuration when its rate lies in 8–96 kHz and it
// has one or two channels; otherwise the first fitting range in the given
// order (the ranges are looked at only then), else the default as it is.
Result<CaptureConfig> choose_capture_config(const Result<CaptureConfig>& default_config,
                                            const Result<std::vector<CaptureConfigRange>>& ranges);

// The configurations the sound server records a source in: the source's own,
// then what the server converts to ("I16" and "F32", one or two channels).
std::vector<CaptureConfigRange> sound_server_capture_ranges(const CaptureConfig& source);

// One block of samples converted to signed 16 bits and appended in order.
void append_i16_samples(std::vector<int16_t>& buffer, std::span<const int16_t> block);
void append_u16_samples(std::vector<int16_t>& buffer, std::span<const uint16_t> block);
void append_f32_samples(std::vector<int16_t>& buffer, std::span<const float> block);
int16_t u16_sample_to_i16(uint16_t x);
int16_t f32_sample_to_i16(float x);

// "permission_denied", "device_unavailable", "host_error" or "unknown".
std::string recording_error_reason(std::string_view text);
// The refusal for a timer that runs ahead of the audio, or none.
std::optional<std::string> capture_mismatch_text(uint64_t elapsed_ms, uint64_t captured_ms);

}  // namespace zarvo
