// Note deletion and video summaries.
#include "knowledge/knowledge_note_deletion.h"

#include <sys/stat.h>

#include <optional>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/folder_files.h"
#include "helpers/time_ids.h"
#include "knowledge/held_knowledge_paths.h"
#include "knowledge/knowledge_folder_guard.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/note_transcription.h"
#include "records/knowledge_records.h"
#include "subjects/knowledge_note_store.h"

namespace zarvo {

namespace fs = std::filesystem;

Status remove_folder_if_exists(const HeldFolder& within, const fs::path& path) {
  ZARVO_TRY_ASSIGN(fs::path inner, recorded_path_beneath(within, path));
  // A link in the folder's place is refused, never removed in its stead:
  // whatever it leads to stays, and so does the link.
  if (std::optional<struct stat> there = within.entry(inner); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(within.shown(inner));
  return within.remove(inner);
}

Result<Json> delete_knowledge_note(const KnowledgeEventContext* events, AppState& state, const std::string& note_id) {
  // A link in place of the knowledge folder is refused before anything is
  // read or removed there.
  ZARVO_TRY_ASSIGN(HeldFolder knowledge, held_workspace_folder(state, "knowledge"));
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto note, find_knowledge_note(state, note_id));
  if (note && note->folder_path) {
    ZARVO_TRY_ASSIGN(fs::path knowledge_dir, workspace_knowledge_dir(state));
    {
      auto folder_lock = lock_knowledge_folder(knowledge_dir);
      ZARVO_TRY_STATUS(remove_folder_if_exists(knowledge, fs::path(*note->folder_path)));
    }
    ZARVO_TRY_STATUS(purge_item_index(state, note->id, "note-delete"));
    ZARVO_TRY_STATUS(
        announce_knowledge_change(events, state, KnowledgeEvent{"knowledge:note-updated", Json{{"noteId", note_id}}}));
    return Json{{"success", true}};
  }
  // A note whose folder (or its meta.json, or its platform's folder) is a
  // link is no note the records hold, its folder never read: the link is
  // refused here, never removed nor followed.
  ZARVO_TRY_STATUS(refuse_linked_note_place(knowledge, note_id));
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
  ZARVO_TRY_ASSIGN(HeldFolder knowledge, held_workspace_folder(state, "knowledge"));
  std::vector<VideoSummaryUpdate> kept;
  for (const VideoSummaryUpdate& update : updates) {
    auto it = folders.find(update.video_id);
    if (it == folders.end() || !it->second) {
      kept.push_back(update);
      continue;
    }
    ZARVO_TRY_ASSIGN(fs::path folder, recorded_path_beneath(knowledge, fs::path(*it->second)));
    const fs::path meta_file = folder / "meta.json";
    // A link in place of meta.json is refused, not replaced.
    if (std::optional<struct stat> there = knowledge.entry(meta_file); there && S_ISLNK(there->st_mode))
      return link_in_place_refusal(knowledge.shown(meta_file));
    Json meta = read_json_beneath(knowledge, meta_file).value_or(Json::object());
    if (meta.is_object()) meta["summary"] = update.summary;
    ZARVO_TRY_STATUS(knowledge.write_file(meta_file, json_pretty_text(meta)));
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
