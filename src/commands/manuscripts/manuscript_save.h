// Saving a manuscript's whole text: an untitled Markdown file takes the name
// of its first heading, a package is created where the metadata asks for one,
// and a package's save continues in the package update. A save that names
// the text it started from ("baseSha256") is refused when the file on disk
// has changed since, so no later edit is overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kChangedOnDisk = "文件已在磁盘上被修改";

struct ManuscriptSaveRequest {
  std::string path;
  std::string content;
  std::optional<Json> metadata;
  std::string source;
  // SHA-256 hex of the text the editor loaded; none to save unconditionally.
  std::optional<std::string> base_sha256;
  // The text the writer started from, compared with the file's bytes.
  std::optional<std::string> base_content;
};

Result<Json> save_manuscript_content(AppState& state, const ManuscriptSaveRequest& request);
std::string sanitize_title_for_file_name(std::string_view text);
// {"success": false, "error": "文件已在磁盘上被修改", "conflict": true}
Json changed_on_disk_refusal();

Result<Json> manuscripts_save(AppState& state, const Json& payload);

}  // namespace zarvo
