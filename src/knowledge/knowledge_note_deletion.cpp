// Note deletion and video summaries.
#include "knowledge/knowledge_note_deletion.h"

#include <fcntl.h>

#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_utils.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"
#include "helpers/time_ids.h"
#include "knowledge/knowledge_folder_guard.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/note_transcription.h"
#include "records/knowledge_records.h"
#include "subjects/knowledge_note_store.h"

namespace zarvo {

namespace fs = std::filesystem;

Status remove_folder_if_exists(const fs::path& path, const fs::path& knowledge_dir) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return Status{};
  // The folder must lie inside, named beneath the folder (as stored, or by
  // the folder's real path); it is removed beneath the folder opened, a link
  // on the way refused with the reason, a link at its own name removed as
  // the link (its target stays).
  auto beneath = [&](const fs::path& base) -> std::optional<fs::path> {
    fs::path inner = path.lexically_normal().lexically_relative(base.lexically_normal());
    if (inner.empty() || inner == "." || !is_beneath_path(inner)) return std::nullopt;
    return inner;
  };
  std::optional<fs::path> inner = beneath(knowledge_dir);
  if (!inner) {
    const fs::path real = fs::canonical(knowledge_dir, ec);
    if (!ec) inner = beneath(real);
  }
  if (!inner) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  OwnedFd opened(::open(knowledge_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.fd < 0) return Error{errno_error_text(errno)};
  return HeldFolder::adopt(std::move(opened), knowledge_dir).remove(*inner);
}

Result<Json> delete_knowledge_note(const KnowledgeEventContext* events, AppState& state, const std::string& note_id) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto note, find_knowledge_note(state, note_id));
  if (note && note->folder_path) {
    ZARVO_TRY_ASSIGN(fs::path knowledge_dir, workspace_knowledge_dir(state));
    {
      auto folder_lock = lock_knowledge_folder(knowledge_dir);
      ZARVO_TRY_STATUS(remove_folder_if_exists(fs::path(*note->folder_path), knowledge_dir));
    }
    ZARVO_TRY_STATUS(purge_item_index(state, note->id, "note-delete"));
    ZARVO_TRY_STATUS(
        announce_knowledge_change(events, state, KnowledgeEvent{"knowledge:note-updated", Json{{"noteId", note_id}}}));
    return Json{{"success", true}};
  }
  ZARVO_TRY_ASSIGN(Json answer, remove_knowledge_note_record(state, note_id));
  if (answer.value("success", false) == true) {
    ZARVO_TRY_STATUS(purge_item_index(state, note_id, "note-delete-legacy"));
    if (events) {
      events->emit("knowledge:changed", Json{{"at", now_millis_text()}});
      events->emit("knowledge:note-updated", Json{{"noteId", note_id}});
    }
  }
  return answer;
}

Result<std::map<std::string, std::optional<std::string>>> map_video_folders(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::map<std::string, std::optional<std::string>> out;
    for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store)) out[video.id] = video.folder_path;
    return out;
  });
}

Status update_video_summaries(AppState& state, const std::vector<VideoSummaryUpdate>& updates) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto folders, map_video_folders(state));
  ZARVO_TRY_ASSIGN(fs::path knowledge_dir, workspace_knowledge_dir(state));
  std::vector<VideoSummaryUpdate> kept;
  for (const VideoSummaryUpdate& update : updates) {
    auto it = folders.find(update.video_id);
    if (it == folders.end() || !it->second) {
      kept.push_back(update);
      continue;
    }
    fs::path meta_path = fs::path(*it->second) / "meta.json";
    ZARVO_TRY_STATUS(confine_to_knowledge_dir(meta_path, knowledge_dir));
    Json meta = read_json_or_default(meta_path, Json::object());
    if (meta.is_object()) meta["summary"] = update.summary;
    ZARVO_TRY_STATUS(save_json_file(meta_path, meta));
  }
  if (!kept.empty()) {
    bool ok = edit_store(state, [&](AppStore& store) {
      auto& videos = store_list<YoutubeVideoRecord>(store);
      for (const VideoSummaryUpdate& update : kept)
        for (YoutubeVideoRecord& video : videos)
          if (video.id == update.video_id) {
            video.summary = update.summary;
            break;
          }
      return true;
    });
    if (!ok) return Error{kStoreLockBroken};
  }
  return reload_knowledge_from_disk(state);
}

}  // namespace zarvo
