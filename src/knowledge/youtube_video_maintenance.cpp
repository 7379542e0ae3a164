// Background processing, subtitle retry and deletion of saved videos.
#include "knowledge/youtube_video_maintenance.h"

#include <sys/stat.h>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/runtime.h"
#include "core/task_boundary.h"
#include "helpers/record_path.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge/knowledge_folder_guard.h"
#include "knowledge/held_knowledge_paths.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/youtube_video_folder_ops.h"
#include "logging/host_log.h"
#include "workspace/youtube_video_folders.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<std::optional<YoutubeVideoRecord>> find_youtube_video_by_id(const AppState& state, const std::string& entry_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<YoutubeVideoRecord> {
    for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store))
      if (video.id == entry_id) return video;
    return std::nullopt;
  });
}

Status remove_youtube_video_record(AppState& state, const std::string& entry_id) {
  auto removed = change_store(state, [&](AppStore& store) {
    std::erase_if(store_list<YoutubeVideoRecord>(store),
                  [&](const YoutubeVideoRecord& video) { return video.id == entry_id; });
    return true;
  });
  if (!removed.ok()) return std::move(removed).take_error();
  return {};
}

Status announce_youtube_video_update(const KnowledgeEventContext* events, AppState& state, const std::string& entry_id,
                                     const std::string& status, bool has_subtitle,
                                     const std::optional<std::string>& error) {
  Json payload = {{"noteId", entry_id},
                  {"status", status},
                  {"hasSubtitle", has_subtitle},
                  {"subtitleError", error ? Json(*error) : Json(nullptr)}};
  return announce_knowledge_change(events, state, KnowledgeEvent{"knowledge:youtube-video-updated", payload});
}

void process_youtube_video(const KnowledgeEventContext& events, AppState& state, const YoutubeProcessingJob& job) {
  log_debug(state, "[Zarvo YouTube] background processing skipped: videoId=" + job.entry_id + " title=" + job.title +
                       " url=" + job.video_url);
  Status done =
      write_youtube_meta_status(job.videos, job.folder, "failed", false, std::nullopt, kYoutubeDownloaderRemoved);
  if (done.ok())
    done = announce_youtube_video_update(&events, state, job.entry_id, "failed", false, kYoutubeDownloaderRemoved);
  if (!done.ok())
    log_debug(state, "[Zarvo YouTube] background processing writeback failed: videoId=" + job.entry_id +
                         " error=" + done.error());
}

void spawn_youtube_processing(const KnowledgeEventContext& events, AppState& state, YoutubeProcessingJob job) {
  spawn_blocking_in(state.detached_work, [events, &state, job = std::move(job)] {
    (void)run_guarded([&]() -> Status {
      process_youtube_video(events, state, job);
      return Status{};
    });
  });
}

Result<Json> retry_youtube_subtitles(const KnowledgeEventContext* events, AppState& state,
                                     const std::string& entry_id) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto video, find_youtube_video_by_id(state, entry_id));
  if (!video) return Json{{"success", false}, {"error", "视频记录不存在"}};
  if (!video->folder_path) return Json{{"success", false}, {"error", "缺少视频目录，无法重试字幕下载"}};
  ZARVO_TRY_ASSIGN(HeldFolder videos, held_youtube_folder(state));
  ZARVO_TRY_ASSIGN(const fs::path folder, recorded_path_beneath(videos, fs::path(*video->folder_path)));
  if (!is_blank(video->video_url)) {
    // The subtitle file its meta.json names goes, a plain file only; a link
    // there is refused, never removed in its stead.
    if (auto meta = read_json_beneath(videos, folder / "meta.json"))
      if (auto name = meta_subtitle_file(*meta))
        if (const Result<fs::path> inner = record_path_inside(videos.shown(folder), *name);
            inner.ok() && subtitle_file_in_folder(videos.path(), inner->string())) {
          const fs::path file = folder / *inner;
          if (std::optional<struct stat> there = videos.entry(file); there && S_ISLNK(there->st_mode))
            return link_in_place_refusal(videos.shown(file));
          if (videos.is_file(file)) ZARVO_TRY_STATUS(videos.remove(file));
        }
  }
  ZARVO_TRY_STATUS(write_youtube_meta_status(videos, folder, "processing", false, std::nullopt, std::nullopt));
  ZARVO_TRY_STATUS(announce_youtube_video_update(events, state, entry_id, "processing", false, std::nullopt));
  if (events)
    spawn_youtube_processing(*events, state,
                             YoutubeProcessingJob{video->id, video->title, video->video_url, videos, folder});
  return Json{{"success", true}, {"status", "processing"}};
}

Result<Json> delete_youtube_video(const KnowledgeEventContext* events, AppState& state, const std::string& entry_id) {
  // A link in place of the videos' folder is refused before anything is read
  // or removed there.
  ZARVO_TRY_ASSIGN(HeldFolder videos, held_youtube_folder(state));
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto video, find_youtube_video_by_id(state, entry_id));
  if (video && video->folder_path) {
    ZARVO_TRY_ASSIGN(fs::path knowledge_dir, workspace_knowledge_dir(state));
    {
      auto folder_lock = lock_knowledge_folder(knowledge_dir);
      ZARVO_TRY_STATUS(remove_folder_if_exists(videos, fs::path(*video->folder_path)));
    }
    ZARVO_TRY_STATUS(purge_item_index(state, video->id, "youtube-delete"));
    ZARVO_TRY_STATUS(announce_knowledge_change(events, state,
                                               KnowledgeEvent{"knowledge:youtube-video-updated",
                                                              Json{{"noteId", entry_id}, {"status", "deleted"}}}));
    return Json{{"success", true}};
  }
  ZARVO_TRY_STATUS(remove_youtube_video_record(state, entry_id));
  ZARVO_TRY_STATUS(purge_item_index(state, entry_id, "youtube-delete-legacy"));
  if (events) {
    // A store record alone is gone as well: the update says so.
    events->emit("knowledge:youtube-video-updated", Json{{"noteId", entry_id}, {"status", "deleted"}});
    events->emit("knowledge:changed", Json{{"at", now_millis_text()}});
  }
  return Json{{"success", true}, {"legacyFallback", true}};
}

}  // namespace zarvo
