// Reference media in the forms providers accept (an http(s) URL, a data URL,
// or a file for multipart uploads), made from what users and the agent hand
// in (asset URLs, local paths, file URLs, raw Base64), and the small media
// type tables every provider request shares. A local file is read only when
// the caller's gate admits it: a reference can send any readable file out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "file_refs/opened_files.h"
#include "json/json_write.h"

namespace zarvo {

// The real path of a local file a reference may read, or why not. Empty:
// every local file is refused.
using ReferenceFileGate = std::function<Result<std::filesystem::path>(const std::filesystem::path&)>;

inline constexpr const char* kReferenceOutsideWorkspace = "reference file is outside the workspace: ";

// The local file `path` opened once for what reads, copies or uploads it:
// the gate judges the name, the real path it answers is opened with no link
// followed, and the opened file is judged again where it lies, so a name
// swapped for a link meanwhile leads nowhere else. Refused
// (kReferenceOutsideWorkspace and the path) outside the gate, for a link met
// on the way or anything but a regular file; "文件不存在: " (not found) for a
// missing one.
Result<OpenedFile> open_gated_file(const std::filesystem::path& path, const ReferenceFileGate& gate);

// Trimmed; "" stays ""; http(s) and data URLs pass; an existing local file
// (asset URL, file URL or path) becomes a data URL; raw Base64 over 128 bytes
// passes; a missing "file://" file is "本地图片不存在或无法读取: " + path.
Result<std::string> normalize_reference_image(std::string_view text, const ReferenceFileGate& gate);

// The reference written to "<tmp>/zarvo-<prefix>-<pid>-<ms>.<ext>", fetched
// first when remote (through the checked download). The caller removes it.
Result<std::filesystem::path> write_reference_temp_file(std::string_view text, std::string_view prefix,
                                                        const ReferenceFileGate& gate);

struct DataUrl {
  std::string media_type;
  std::string bytes;
};
// None for anything but a readable data URL.
std::optional<DataUrl> parse_data_url(std::string_view text);

struct FetchedBytes {
  std::optional<std::string> media_type;
  std::string bytes;
};
// Limits of a direct fetch from a provider's own origin.
struct DirectFetchLimits {
  uint64_t max_bytes = 64ull << 20;
  std::chrono::milliseconds time_limit{600000};
};
// A GET of `url`: directly when its origin is `provider_origin` (redirects
// followed only within that origin), otherwise only through the checked
// download, which refuses private and local addresses. A non-2xx answer is
// "HTTP GET failed status=<n> url=<url> body=<500 characters>".
Result<FetchedBytes> http_get_bytes(const std::string& url, const std::string& provider_origin,
                                    const DirectFetchLimits& limits = {});

// By the lower-cased ending of a name, path or URL; "application/octet-stream"
// for anything unknown.
std::string mime_type_for_extension(std::string_view name);
// By the exact media type; "bin" for anything unknown.
std::string extension_for_mime_type(std::string_view media_type);
// "durationSeconds", "duration_seconds", "duration", "seconds": the first
// integer (or integer text) limited to 1..15; else 8.
int64_t video_duration_seconds(const Json& request);

}  // namespace zarvo
