// YouTube video folder writes.
#include "knowledge/youtube_video_folder_ops.h"

#include <sys/stat.h>

#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "helpers/folder_files.h"
#include "knowledge/held_knowledge_paths.h"
#include "workspace/youtube_video_folders.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Status refuse_link_at(const HeldFolder& videos, const fs::path& inner) {
  if (std::optional<struct stat> there = videos.entry(inner); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(videos.shown(inner));
  return ok_status();
}

}  // namespace

Result<HeldFolder> held_youtube_folder(AppState& state) { return held_workspace_folder(state, "knowledge/youtube"); }

Status make_youtube_video_folder(const HeldFolder& videos, const std::string& folder_name) {
  if (!subtitle_file_in_folder(videos.path(), folder_name)) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  ZARVO_TRY_STATUS(refuse_link_at(videos, folder_name));
  ZARVO_TRY_ASSIGN(bool made, videos.make_folder(folder_name));
  (void)made;
  for (const char* name : {"meta.json", kYoutubeSubtitleFile})
    ZARVO_TRY_STATUS(refuse_link_at(videos, fs::path(folder_name) / name));
  return ok_status();
}

Status write_youtube_meta_status(const HeldFolder& videos, const fs::path& folder, const std::string& status,
                                 bool has_subtitle, const std::optional<std::string>& subtitle_file,
                                 const std::optional<std::string>& error) {
  if (!is_beneath_path(folder) || folder.empty()) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  ZARVO_TRY_STATUS(refuse_link_at(videos, folder));
  if (!videos.is_folder(folder)) return Error{"视频目录不存在: " + videos.shown(folder).string()};
  const fs::path meta_file = folder / "meta.json";
  ZARVO_TRY_STATUS(refuse_link_at(videos, meta_file));
  Json meta = read_json_beneath(videos, meta_file).value_or(Json::object());
  if (!meta.is_object()) meta = Json::object();
  meta["status"] = status;
  meta["hasSubtitle"] = has_subtitle;
  meta["subtitleFile"] = subtitle_file ? Json(*subtitle_file) : Json(nullptr);
  meta["subtitleError"] = error ? Json(*error) : Json(nullptr);
  return videos.write_file(meta_file, json_pretty_text(meta), 0644, false);
}

}  // namespace zarvo
