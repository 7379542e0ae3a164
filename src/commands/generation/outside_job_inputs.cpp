// The local files of an outside caller's generation job, inlined.
#include "commands/generation/outside_job_inputs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "file_refs/opened_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "file_refs/asset_url.h"
#include "json/json_depth.h"
#include "media_providers/reference_media.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool key_names_a_file(std::string_view key) {
  const std::string lower = text_ascii_lower(key);
  for (std::string_view end : {"path", "file", "image", "images", "audio", "clip", "video", "url", "urls"})
    if (lower.ends_with(end)) return true;
  return false;
}

bool is_web_or_data(std::string_view lower) {
  return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("data:");
}

bool is_local_address(std::string_view lower) {
  return lower.starts_with("/") || lower.starts_with("~/") || lower.starts_with("file://") ||
         lower.starts_with("zarvo-asset://") || lower.starts_with("local-file://");
}

// The most a reference may hold, the bound the job's own read of one keeps.
constexpr uint64_t kMostInlinedBytes = 64ull << 20;

// The file a reference names, opened once inside the workspace and read
// from what was opened, as a data address.
Result<std::string> inlined_file(AppState& state, const std::string& text) {
  std::optional<fs::path> local = asset_url_to_local_path(text);
  if (!local) return text;
  fs::path path = *local;
  if (text.starts_with("~/")) path = home_dir() / text.substr(2);
  if (path.is_relative()) {
    ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
    path = root / path;
  }
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_outside_caller_file(state, path));
  if (opened.size > kMostInlinedBytes)
    return Error{"路径「" + path.string() + "」的文件超过 64 MiB，外部调用的任务不能使用", ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(std::string bytes, read_opened_file(opened, kMostInlinedBytes));
  return "data:" + mime_type_for_extension(opened.real_path.string()) + ";base64," + encode_base64(bytes);
}

Status inline_value(AppState& state, Json& value, bool names_a_file, size_t depth) {
  if (depth > kJsonNestingBudget) return Error{"任务参数嵌套过深", ErrorKind::InvalidInput};
  if (value.is_string()) {
    const std::string text = trim_text(value.get_ref<const std::string&>());
    const std::string lower = text_ascii_lower(text);
    if (text.empty() || is_web_or_data(lower) || (!names_a_file && !is_local_address(lower))) return ok_status();
    ZARVO_TRY_ASSIGN(std::string inlined, inlined_file(state, text));
    value = std::move(inlined);
    return ok_status();
  }
  if (value.is_array()) {
    for (Json& item : value) ZARVO_TRY_STATUS(inline_value(state, item, names_a_file, depth + 1));
    return ok_status();
  }
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const bool member_names = key_names_a_file(it.key()) ||
                                (names_a_file && (it.key() == "path" || it.key() == "url" || it.key() == "source"));
      ZARVO_TRY_STATUS(inline_value(state, it.value(), member_names, depth + 1));
    }
  }
  return ok_status();
}

}  // namespace

Result<Json> inline_outside_job_inputs(AppState& state, const Json& payload) {
  Json inlined = payload;
  ZARVO_TRY_STATUS(inline_value(state, inlined, false, 0));
  return inlined;
}

}  // namespace zarvo
