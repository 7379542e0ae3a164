// Reading the YouTube video folders into the store's video records.
#include "workspace/youtube_video_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/held_folder.h"
#include "helpers/record_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "workspace/folder_fields.h"
#include "helpers/folder_files.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/knowledge_item_fields.h"

namespace zarvo {

namespace fs = std::filesystem;

std::optional<std::string> meta_subtitle_file(const Json& meta) {
  auto name = folder_text(meta, {"subtitleFile", "subtitle_file"});
  if (!name || is_blank(*name)) return std::nullopt;
  return trim_text(*name);
}

std::optional<fs::path> subtitle_file_in_folder(const fs::path& folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::nullopt;
  return folder / fs::path(std::string(name));
}

namespace {

// The subtitle text: the file the meta.json names when it is a plain name of
// a regular file of at most 16 MiB in the video's held folder, opened with
// no link followed; empty otherwise. A link there is left out, its reason
// in `left_out`.
std::string read_subtitle_text(const HeldFolder& video, const Json& meta, std::optional<std::string>& left_out) {
  auto name = folder_text(meta, {"subtitleFile", "subtitle_file"});
  if (!name) return {};
  // A place in the video's folder, one plain name there.
  const Result<fs::path> inner = record_path_inside(video.path(), *name);
  if (!inner.ok() || !subtitle_file_in_folder(video.path(), inner->string())) return {};
  Result<std::optional<std::string>> text = video.read_file(*inner, kMaxSubtitleFileBytes);
  if (failed_with(text, ErrorKind::Refused)) left_out = text.error();
  if (!text.ok() || !*text) return {};
  return std::move(**text);
}

// A thumbnail the meta names is a place inside the workspace around the
// videos' folder ("<root>/knowledge/youtube/<video>").
std::string thumbnail_of(const HeldFolder& video, const Json& meta) {
  const fs::path& folder = video.path();
  const fs::path root = folder.parent_path().parent_path().parent_path();
  if (auto reference =
          resolve_media_reference(root, folder, first_present_member(meta, {"thumbnailUrl", "thumbnail_url"}))) {
    if (starts_with(*reference, "/")) return path_to_file_url(*reference);
    return *reference;
  }
  if (video.is_file("thumbnail.jpg")) return path_to_file_url((folder / "thumbnail.jpg").string());
  return {};
}

YoutubeVideoRecord video_from_folder(const HeldFolder& video_folder, const Json& meta) {
  const fs::path& folder = video_folder.path();
  std::optional<std::string> subtitle_left_out;
  const std::string subtitle = read_subtitle_text(video_folder, meta, subtitle_left_out);
  const bool found_subtitle = !is_blank(subtitle);
  YoutubeVideoRecord video;
  video.id = folder_text(meta, {"id"}).value_or(entry_name_text(folder));
  video.video_id = folder_text_or(meta, {"videoId", "video_id"}, "");
  video.video_url = folder_text_or(meta, {"videoUrl", "video_url"}, "");
  video.title = folder_text_or(meta, {"title"}, "YouTube 视频");
  video.original_title = folder_text(meta, {"originalTitle", "original_title"});
  video.description = folder_text_or(meta, {"description"}, "");
  video.summary = folder_text(meta, {"summary"});
  video.thumbnail_url = thumbnail_of(video_folder, meta);
  video.has_subtitle = folder_bool(meta, {"hasSubtitle", "has_subtitle"}).value_or(found_subtitle);
  if (found_subtitle) video.subtitle_content = subtitle;
  video.subtitle_error = folder_text(meta, {"subtitleError", "subtitle_error"});
  if (subtitle_left_out && !video.subtitle_error) video.subtitle_error = subtitle_left_out;
  video.status = folder_text(meta, {"status"});
  video.created_at = folder_text_or(meta, {"createdAt", "created_at"}, "0");
  video.folder_path = folder.string();
  return video;
}

}  // namespace

std::vector<YoutubeVideoRecord> load_youtube_video_records(const fs::path& knowledge_dir) {
  return load_youtube_video_records(hold_folder_for_reads(knowledge_dir));
}

std::vector<YoutubeVideoRecord> load_youtube_video_records(const HeldFolder& knowledge_dir) {
  std::vector<YoutubeVideoRecord> videos;
  // Each video's folder and its files are read beneath the videos' folder
  // held: a link the agent's commands leave in place of the folder, of a
  // video's folder or of its meta.json leaves that video out.
  Result<HeldFolder> held = knowledge_dir.folder("youtube");
  if (!held.ok()) return videos;
  Result<std::vector<FolderEntry>> entries = held->entries();
  if (!entries.ok()) return videos;
  for (const FolderEntry& entry : *entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    Result<HeldFolder> folder = held->folder(entry.name);
    if (!folder.ok()) continue;
    auto meta = read_json_beneath(*folder, "meta.json");
    if (!meta) continue;
    videos.push_back(video_from_folder(*folder, *meta));
  }
  std::stable_sort(videos.begin(), videos.end(), [](const YoutubeVideoRecord& a, const YoutubeVideoRecord& b) {
    return a.created_at > b.created_at;
  });
  return videos;
}

}  // namespace zarvo
