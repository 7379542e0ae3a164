// The YouTube video import.
#include "knowledge/youtube_video_import.h"

#include "app_state/store_access.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "knowledge/held_knowledge_paths.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/youtube_video_folder_ops.h"
#include "knowledge/youtube_video_maintenance.h"
#include "workspace/youtube_video_folders.h"

namespace zarvo {

namespace fs = std::filesystem;

std::string new_youtube_entry_id(std::string_view video_id) {
  constexpr std::string_view kPrefix = "youtube-";
  return std::string(kPrefix) + sanitize_file_name(video_id, kPrefix.size());
}

Result<std::optional<YoutubeVideoRecord>> find_youtube_video_record(const AppState& state,
                                                                    const std::optional<std::string>& video_id,
                                                                    const std::optional<std::string>& video_url) {
  return with_store(state, [&](const AppStore& store) -> std::optional<YoutubeVideoRecord> {
    for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store))
      if ((video_id && video.video_id == *video_id) || (video_url && video.video_url == *video_url)) return video;
    return std::nullopt;
  });
}

Result<Json> import_youtube_video(const KnowledgeEventContext* events, AppState& state,
                                  const KnowledgeEntryIngestRequest& request) {
  ZARVO_TRY_STATUS(require_active_space(state, request.space_id));
  (void)reload_knowledge_records(state);
  const KnowledgeSourceInput& source = request.source;
  const KnowledgeEntryContentInput& content = request.content;
  const auto video_id = trimmed_non_blank(source.external_id);
  ZARVO_TRY_ASSIGN(auto existing, find_youtube_video_record(state, video_id, trimmed_non_blank(source.source_url)));
  if (existing && !request.options.allow_update)
    return Json{{"success", true},
                {"kind", "youtube-video"},
                {"duplicate", true},
                {"updated", false},
                {"entryId", existing->id}};
  if (!video_id) return Error{"youtube-video 缺少 source.externalId / videoId"};
  auto video_url = trimmed_non_blank(source.source_link);
  if (!video_url) video_url = trimmed_non_blank(source.source_url);
  if (!video_url) return Error{"youtube-video 缺少 source.sourceUrl / videoUrl"};
  const auto domain = entry_source_domain(source);
  const auto title = trimmed_non_blank(content.title);
  if (!title) return Error{"youtube-video 缺少 content.title"};
  std::string description =
      trimmed_non_blank(content.description).value_or(trimmed_non_blank(content.text).value_or(""));

  std::string entry_id = existing && !is_blank(existing->id) ? existing->id : new_youtube_entry_id(*video_id);
  std::string created_at =
      trimmed_non_blank(source.captured_at).value_or(existing ? existing->created_at : now_millis_text());
  std::string summary = trimmed_non_blank(content.summary)
                            .value_or(existing && existing->summary ? *existing->summary : kYoutubePlaceholderSummary);
  if (existing) entry_id = note_folder_name(existing->id, existing->folder_path).value_or(entry_id);
  // The video's folder made and written beneath the held videos' folder: a
  // link in its place or at one of its files is refused with the reason.
  ZARVO_TRY_ASSIGN(HeldFolder videos, held_youtube_folder(state));
  ZARVO_TRY_STATUS(make_youtube_video_folder(videos, entry_id));
  const fs::path folder(entry_id);

  std::optional<std::string> known_file;
  if (existing && existing->folder_path) {
    if (auto recorded = recorded_path_beneath(videos, fs::path(*existing->folder_path)); recorded.ok())
      if (auto meta = read_json_beneath(videos, *recorded / "meta.json")) known_file = meta_subtitle_file(*meta);
  } else if (existing && existing->has_subtitle) {
    known_file = kYoutubeSubtitleFile;
  }
  std::optional<std::string> subtitle_file;
  std::string status = "processing";
  if (auto transcript = trimmed_non_blank(content.transcript)) {
    ZARVO_TRY_STATUS(videos.write_file(folder / kYoutubeSubtitleFile, *transcript, 0644, false));
    subtitle_file = kYoutubeSubtitleFile;
    status = "completed";
  } else if (known_file) {
    subtitle_file = known_file;
    status = "completed";
  }
  const bool processing_due = !subtitle_file;

  Json meta = {
      {"id", entry_id},
      {"videoId", *video_id},
      {"videoUrl", *video_url},
      {"title", *title},
      {"originalTitle", *title},
      {"description", description},
      {"summary", summary},
      {"thumbnailUrl", trimmed_non_blank(request.assets.thumbnail_url).value_or("")},
      {"hasSubtitle", subtitle_file.has_value()},
      {"status", status},
      {"createdAt", created_at},
      {"subtitleFile", text_or_null(subtitle_file)},
      {"subtitleError", nullptr},
      {"sourceDomain", text_or_null(domain)},
      {"sourceLink", *video_url},
      {"sourceAppId", text_or_null(trimmed_non_blank(source.app_id))},
      {"sourcePluginId", text_or_null(trimmed_non_blank(source.plugin_id))},
      {"dedupeKey", text_or_null(trimmed_non_blank(request.options.dedupe_key))},
  };
  ZARVO_TRY_STATUS(videos.write_file(folder / "meta.json", json_pretty_text(meta), 0644, false));
  ZARVO_TRY_STATUS(announce_knowledge_change(
      events, state,
      KnowledgeEvent{"knowledge:new-youtube-video",
                     Json{{"noteId", entry_id}, {"title", content.title}, {"status", status}}}));
  if (processing_due && events)
    spawn_youtube_processing(*events, state, YoutubeProcessingJob{entry_id, *title, *video_url, videos, folder});
  const bool found = existing.has_value();
  return Json{{"success", true},
              {"kind", "youtube-video"},
              {"duplicate", found},
              {"updated", found},
              {"entryId", entry_id},
              {"requestedActions", Json{{"summarize", request.options.summarize},
                                        {"requestedTranscribe", request.options.transcribe},
                                        {"transcribe", processing_due},
                                        {"autoTranscribe", processing_due}}}};
}

}  // namespace zarvo
