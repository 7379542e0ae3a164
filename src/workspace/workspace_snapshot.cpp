// Loading a space's snapshot from its folders and applying it to the store.
#include "workspace/workspace_snapshot.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app_state/folder_link_trust.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "json/json_write.h"
#include "scheduler/job_definitions.h"
#include "workspace/folder_fields.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/advisor_folders.h"
#include "workspace/catalog_files.h"
#include "workspace/chat_room_files.h"
#include "workspace/knowledge_authors.h"
#include "workspace/runner_state_file.h"
#include "workspace/work_item_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The root of a space held open by its real path (the person's choice): what
// is read or written in its folders goes beneath it, no link there followed.
Result<HeldFolder> hold_space_root(const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  if (ec) return Error{io_error_text(ec) + ": " + root.string()};
  return HeldFolder::open_real(real);
}

// The root held as known by `root`, or nothing held when it cannot be.
HeldFolder held_space_root(const fs::path& root) {
  Result<HeldFolder> opened = hold_space_root(root);
  if (!opened.ok()) return HeldFolder();
  return HeldFolder::adopt(OwnedFd(::fcntl(opened->fd(), F_DUPFD_CLOEXEC, 0)), root);
}

// Every collection read beneath the held root, each folder and file with no
// link followed but the ones the root carries as trusted: a link the
// agent's commands leave in place of a catalog or a folder above it is read
// as nothing.
WorkspaceSnapshot snapshot_beneath(const HeldFolder& held) {
  const auto folder = [&](const fs::path& inner) { return held_subfolder(held, inner); };
  WorkspaceSnapshot s;
  const HeldFolder catalog = folder(subjects_catalog_name(held));
  s.categories = read_categories_file(catalog);
  s.subjects = read_subjects_catalog_file(catalog);
  s.advisors = load_advisor_configs(folder("advisors"));
  const HeldFolder chatrooms = folder("chatrooms");
  s.chat_rooms = load_chat_rooms(chatrooms);
  s.chatroom_messages = load_chat_room_messages(chatrooms);
  const HeldFolder memory = folder("memory");
  s.memories = read_memories_catalog_file(memory);
  s.memory_history = read_memory_history_file(memory);
  s.media_assets = read_media_catalog_file(folder("media"));
  s.cover_assets = read_cover_catalog_file(folder("cover"));
  const HeldFolder knowledge = folder("knowledge");
  s.knowledge_notes = load_platform_note_records(knowledge);
  s.knowledge_authors = load_knowledge_authors(knowledge);
  s.youtube_videos = load_youtube_video_records(knowledge);
  s.document_sources = load_document_source_records(knowledge);
  const HeldFolder torvane = folder("torvane");
  s.torvane_state = load_background_runner_state(torvane);
  s.work_items = load_work_items(torvane);
  return s;
}

}  // namespace

WorkspaceSnapshot load_workspace_snapshot(const fs::path& root) { return snapshot_beneath(held_space_root(root)); }

WorkspaceSnapshot load_workspace_snapshot(const AppState& state, const fs::path& root) {
  return snapshot_beneath(root_with_trusted_links(state, held_space_root(root)));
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

namespace {

constexpr const char* kListsNotKeptText = "当前空间的成员和工作项未能写入空间目录，未切换空间：";

// Writes the records of `records` that `written` (what was written before,
// or none) does not hold as they are, each by `write`.
template <class Record, class Write>
Status write_changed(const std::vector<Record>& records, const std::vector<Record>* written, Write write) {
  for (const Record& record : records) {
    if (written && std::find(written->begin(), written->end(), record) != written->end()) continue;
    ZARVO_TRY_STATUS(write(record));
  }
  return Status();
}

Status write_space_lists(const HeldFolder& root, const std::vector<AdvisorRecord>& advisors,
                         const std::vector<WorkItemRecord>& work_items, const SpaceListsKept* written) {
  ZARVO_TRY_STATUS(
      write_changed(advisors, written ? &written->advisors : nullptr, [&](const AdvisorRecord& a) -> Status {
        ZARVO_TRY_ASSIGN(HeldFolder folder, root.folder("advisors", true));
        return write_advisor_config(folder, a);
      }));
  return write_changed(work_items, written ? &written->work_items : nullptr, [&](const WorkItemRecord& item) -> Status {
    ZARVO_TRY_ASSIGN(HeldFolder folder, root.folder("torvane", true));
    return write_work_item_file(folder, item);
  });
}

}  // namespace

Result<SpaceListsKept> keep_space_lists_in_folders(AppState& state, const fs::path& root) {
  ZARVO_TRY_ASSIGN(
      SpaceListsKept kept, with_store(state, [&](const AppStore& store) {
        return SpaceListsKept{root, store_list<AdvisorRecord>(store), store_list<WorkItemRecord>(store), HeldFolder()};
      }));
  Result<HeldFolder> held = hold_space_root(root);
  if (!held.ok()) return Error{kListsNotKeptText + held.error()};
  kept.held_root = std::move(held).value();
  if (Status written = write_space_lists(kept.held_root, kept.advisors, kept.work_items, nullptr); !written.ok())
    return Error{kListsNotKeptText + written.error()};
  return kept;
}

Status switch_active_space(AppState& state, WorkspaceSnapshot snapshot, const SpaceListsKept* kept,
                           const std::function<bool(AppStore&)>& enter) {
  Status late_write;
  auto applied = change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    // A change since the lists were written (rare: the window between the
    // write and this section) reaches the folder here, not lost with the
    // list it was in.
    if (kept)
      late_write =
          write_space_lists(kept->held_root, store_list<AdvisorRecord>(store), store_list<WorkItemRecord>(store), kept);
    if (enter && !enter(store)) return {false, false};
    apply_workspace_snapshot(store, std::move(snapshot));
    return {true, true};
  });
  if (!applied.ok()) return std::move(applied).take_error();
  if (!late_write.ok())
    std::fprintf(stderr, "[Zarvo] space switch: %s%s\n", kListsNotKeptText, late_write.error().c_str());
  return Status();
}

}  // namespace zarvo
