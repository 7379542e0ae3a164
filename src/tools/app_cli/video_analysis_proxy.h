// The analysis proxy of a video too large to send whole: a silent, small
// H.264 copy made by ffmpeg at 720p, 540p or 360p until one fits the limit,
// kept in the workspace's ".zarvo/video-analysis-proxies" and reused while
// the source is unchanged. Each encode is a child process of its own group,
// killed after ten minutes or when the turn stops.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

struct AppState;

// The first 16 hexadecimal characters of the SHA-256 of the bytes.
std::string short_sha256_hex(std::string_view bytes);

struct ProxyRung {
  const char* label;
  const char* scale;
  const char* rate;
  const char* crf;
  const char* maxrate;
  const char* bufsize;
};

// The ffmpeg words of one attempt, the program first.
std::vector<std::string> proxy_ffmpeg_arguments(const std::string& ffmpeg, const std::filesystem::path& source,
                                                const ProxyRung& rung, const std::filesystem::path& output);

// Path, size and modification time of the source, hashed.
std::string video_proxy_source_key(const std::filesystem::path& source, uint64_t size);

inline constexpr std::chrono::minutes kProxyRungTimeLimit{10};

// A proxy of 1 to `max_bytes` bytes, or the error result (its JSON text) or
// the workspace root's plain error. ffmpeg reads `read_from` (the opened
// source's own name, `opened_file_name`), else `source`.
Result<std::filesystem::path> make_video_analysis_proxy(AppState& state, const std::filesystem::path& source,
                                                        uint64_t source_size, uint64_t max_bytes,
                                                        std::chrono::milliseconds rung_limit = kProxyRungTimeLimit,
                                                        const std::filesystem::path& read_from = {});

}  // namespace zarvo
