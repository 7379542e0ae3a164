// The analysis proxy of a video too large to send whole: a silent, small
// H.264 copy made by ffmpeg at 720p, 540p or 360p until one fits the limit,
// kept in the workspace's ".zarvo/video-analysis-proxies" and reused while
// the source is unchanged. Each encode is a confined child of its own group,
// killed after ten minutes or when the turn stops.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"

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

// The confined ffmpeg run of one attempt: the opened source in, `output`
// (a descriptor open for writing) out.
ContentToolRun proxy_ffmpeg_run(int source_fd, const ProxyRung& rung, int output_fd);

// Path, size and modification time of the source, hashed: the time is the
// opened source's (`source_fd`), never what its name leads to by now.
std::string video_proxy_source_key(const std::filesystem::path& source, int source_fd, uint64_t size);

inline constexpr std::chrono::minutes kProxyRungTimeLimit{10};

// A proxy of 1 to `max_bytes` bytes, or the error result (its JSON text) or
// the workspace root's plain error. ffmpeg reads `source_file` (the source
// opened and judged), confined, as a self-contained media file; `source`
// names it for the proxy's key.
Result<std::filesystem::path> make_video_analysis_proxy(AppState& state, const std::filesystem::path& source,
                                                        const OpenedFile& source_file, uint64_t source_size,
                                                        uint64_t max_bytes,
                                                        std::chrono::milliseconds rung_limit = kProxyRungTimeLimit);

}  // namespace zarvo
