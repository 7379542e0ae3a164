// Turning a file reference into something to act on: the existing local
// file it names (virtual path, then asset URL or path, then a name relative
// to the manuscripts, media, cover and workspace folders), and the preview
// description the front end's preview pane shows. Both refuse what lies
// outside the allowed folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Text files up to this size carry their text in a preview.
inline constexpr uint64_t kPreviewTextLimit = 524288;

// The existing local path, or "虚拟路径不安全", a root lookup's text,
// "无效路径", "文件不存在" or "路径超出允许的目录". Writes one "file.path"
// record per stage passed; runs on the blocking pool (it probes the disk).
Result<std::filesystem::path> resolve_file_preview(AppState& state, std::string_view reference);

// The preview object of "file:preview-resolve" (a web link described from
// its text, a local item from the disk), or "路径为空" and the resolution
// texts.
Result<Json> build_file_preview(AppState& state, std::string_view source);

// The target's file name when it is UTF-8 text, else the trimmed source.
std::string preview_title(std::string_view trimmed_source, const std::filesystem::path& target);

// "zarvo-asset://asset/" and the path ("\" as "/") with every byte but
// A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string asset_url_for_path(const std::filesystem::path& path);

}  // namespace zarvo
