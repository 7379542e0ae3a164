// YouTube video folder writes.
#include "knowledge/youtube_video_folder_ops.h"

#include <system_error>

#include "app_state/workspace.h"
#include "helpers/file_utils.h"
#include "knowledge/knowledge_folder_guard.h"
#include "workspace/youtube_video_folders.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<fs::path> youtube_video_folder(AppState& state, const std::string& folder_name) {
  ZARVO_TRY_ASSIGN(fs::path knowledge_dir, workspace_knowledge_dir(state));
  if (!subtitle_file_in_folder(knowledge_dir, folder_name)) return Error{"路径超出允许的目录"};
  fs::path folder = knowledge_dir / "youtube" / folder_name;
  ZARVO_TRY_STATUS(ensure_dir(folder));
  ZARVO_TRY_STATUS(confine_to_knowledge_dir(folder, knowledge_dir / "youtube"));
  return folder;
}

Status write_youtube_meta_status(const fs::path& folder, const std::string& status, bool has_subtitle,
                                 const std::optional<std::string>& subtitle_file,
                                 const std::optional<std::string>& error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Error{"视频目录不存在: " + folder.string()};
  Json meta = read_youtube_meta(folder).value_or(Json::object());
  if (!meta.is_object()) meta = Json::object();
  meta["status"] = status;
  meta["hasSubtitle"] = has_subtitle;
  meta["subtitleFile"] = subtitle_file ? Json(*subtitle_file) : Json(nullptr);
  meta["subtitleError"] = error ? Json(*error) : Json(nullptr);
  return save_json_file(folder / "meta.json", meta);
}

}  // namespace zarvo
