// Reading the YouTube video folders into the store's video records.
#include "workspace/youtube_video_folders.h"

#include <algorithm>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "workspace/folder_fields.h"
#include "helpers/folder_files.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/knowledge_item_fields.h"

namespace zarvo {

namespace fs = std::filesystem;

std::optional<Json> read_youtube_meta(const fs::path& folder) { return read_json_file(folder / "meta.json"); }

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

// The subtitle text: the named file when it is a plain name of a regular
// file of at most 16 MiB; empty otherwise.
std::string read_subtitle_text(const fs::path& folder, const Json& meta) {
  auto name = folder_text(meta, {"subtitleFile", "subtitle_file"});
  if (!name) return {};
  auto file = subtitle_file_in_folder(folder, *name);
  if (!file) return {};
  auto text = read_file_text(*file, kMaxSubtitleFileBytes);
  return text.ok() ? std::move(text).value() : std::string();
}

std::string thumbnail_of(const fs::path& folder, const Json& meta) {
  if (auto reference = resolve_media_reference(folder, first_present_member(meta, {"thumbnailUrl", "thumbnail_url"}))) {
    if (starts_with(*reference, "/")) return path_to_file_url(*reference);
    return *reference;
  }
  std::error_code ec;
  if (fs::exists(folder / "thumbnail.jpg", ec)) return path_to_file_url((folder / "thumbnail.jpg").string());
  return {};
}

YoutubeVideoRecord video_from_folder(const fs::path& folder, const Json& meta) {
  const std::string subtitle = read_subtitle_text(folder, meta);
  const bool found_subtitle = !is_blank(subtitle);
  YoutubeVideoRecord video;
  video.id = folder_text(meta, {"id"}).value_or(entry_name_text(folder));
  video.video_id = folder_text_or(meta, {"videoId", "video_id"}, "");
  video.video_url = folder_text_or(meta, {"videoUrl", "video_url"}, "");
  video.title = folder_text_or(meta, {"title"}, "YouTube 视频");
  video.original_title = folder_text(meta, {"originalTitle", "original_title"});
  video.description = folder_text_or(meta, {"description"}, "");
  video.summary = folder_text(meta, {"summary"});
  video.thumbnail_url = thumbnail_of(folder, meta);
  video.has_subtitle = folder_bool(meta, {"hasSubtitle", "has_subtitle"}).value_or(found_subtitle);
  if (found_subtitle) video.subtitle_content = subtitle;
  video.subtitle_error = folder_text(meta, {"subtitleError", "subtitle_error"});
  video.status = folder_text(meta, {"status"});
  video.created_at = folder_text_or(meta, {"createdAt", "created_at"}, "0");
  video.folder_path = folder.string();
  return video;
}

}  // namespace

std::vector<YoutubeVideoRecord> load_youtube_video_records(const fs::path& knowledge_dir) {
  std::vector<YoutubeVideoRecord> videos;
  for (const fs::directory_entry& entry : list_folder_entries(knowledge_dir / "youtube")) {
    std::error_code ec;
    if (!entry.is_directory(ec) || ec) continue;
    auto meta = read_youtube_meta(entry.path());
    if (!meta) continue;
    videos.push_back(video_from_folder(entry.path(), *meta));
  }
  std::stable_sort(videos.begin(), videos.end(), [](const YoutubeVideoRecord& a, const YoutubeVideoRecord& b) {
    return a.created_at > b.created_at;
  });
  return videos;
}

}  // namespace zarvo
