// Loading a space's snapshot from its folders and applying it to the store.
#include "workspace/workspace_snapshot.h"

#include <utility>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "workspace/knowledge_folder_readers.h"
#include "scheduler/job_definitions.h"
#include "workspace/advisor_folders.h"
#include "workspace/catalog_files.h"
#include "workspace/chat_room_files.h"
#include "workspace/knowledge_authors.h"
#include "workspace/runner_state_file.h"
#include "workspace/work_item_files.h"

namespace zarvo {

namespace fs = std::filesystem;

WorkspaceSnapshot load_workspace_snapshot(const fs::path& root) {
  WorkspaceSnapshot s;
  fs::path catalog = subjects_catalog_dir(root);
  s.categories = read_categories_file(catalog);
  s.subjects = read_subjects_catalog_file(catalog);
  s.advisors = load_advisor_configs(root / "advisors");
  s.chat_rooms = load_chat_rooms(root / "chatrooms");
  s.chatroom_messages = load_chat_room_messages(root / "chatrooms");
  s.memories = read_memories_catalog_file(root / "memory");
  s.memory_history = read_memory_history_file(root / "memory");
  s.media_assets = read_media_catalog_file(root / "media");
  s.cover_assets = read_cover_catalog_file(root / "cover");
  s.knowledge_notes = load_platform_note_records(root / "knowledge");
  s.knowledge_authors = load_knowledge_authors(root / "knowledge");
  s.youtube_videos = load_youtube_video_records(root / "knowledge");
  s.document_sources = load_document_source_records(root / "knowledge");
  s.torvane_state = load_background_runner_state(root / "torvane");
  s.work_items = load_work_items(root / "torvane");
  return s;
}

void apply_workspace_snapshot(AppStore& store, WorkspaceSnapshot s) {
  store_list<SubjectCategory>(store) = std::move(s.categories);
  store_list<SubjectRecord>(store) = std::move(s.subjects);
  store_list<AdvisorRecord>(store) = std::move(s.advisors);
  store_list<ChatRoomRecord>(store) = std::move(s.chat_rooms);
  store_list<ChatRoomMessageRecord>(store) = std::move(s.chatroom_messages);
  store_list<UserMemoryRecord>(store) = std::move(s.memories);
  store_list<MemoryHistoryRecord>(store) = std::move(s.memory_history);
  store_list<MediaAssetRecord>(store) = std::move(s.media_assets);
  store_list<CoverAssetRecord>(store) = std::move(s.cover_assets);
  store_list<KnowledgeNoteRecord>(store) = std::move(s.knowledge_notes);
  store_list<KnowledgeAuthorRecord>(store) = std::move(s.knowledge_authors);
  store_list<YoutubeVideoRecord>(store) = std::move(s.youtube_videos);
  store_list<DocumentKnowledgeSourceRecord>(store) = std::move(s.document_sources);
  TorvaneStateRecord& runner = store_torvane_state(store);
  if (runner == default_torvane_state()) runner = std::move(s.torvane_state);
  sync_job_definitions(store);
  store_list<WorkItemRecord>(store) = std::move(s.work_items);
}

Status reload_active_space_snapshot(AppStore& store) {
  ZARVO_TRY_ASSIGN(fs::path root, active_space_workspace_root(store_settings(store), store_active_space_id(store)));
  apply_workspace_snapshot(store, load_workspace_snapshot(root));
  return Status();
}

Status switch_active_space(AppState& state, WorkspaceSnapshot snapshot) {
  auto applied = change_store(state, [&](AppStore& store) {
    apply_workspace_snapshot(store, std::move(snapshot));
    return true;
  });
  if (!applied.ok()) return std::move(applied).take_error();
  return Status();
}

}  // namespace zarvo
