// A space's workspace collections read from its folders at once, and put
// into the store in place of the collections it held. The store mirrors the
// active space: its folders are read (without any lock) whenever the active
// space changes, and applied in one store-lock section, so no reader ever
// sees a half-switched store.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/advisor_record.h"
#include "records/chat_records.h"
#include "records/chat_room_record.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"
#include "records/media_asset_records.h"
#include "records/memory_records.h"
#include "records/subject_records.h"
#include "records/torvane_records.h"
#include "records/work_item_records.h"

namespace zarvo {

// The fifteen collections, in the order they are read and applied.
struct WorkspaceSnapshot {
  std::vector<SubjectCategory> categories;
  std::vector<SubjectRecord> subjects;
  std::vector<AdvisorRecord> advisors;
  std::vector<ChatRoomRecord> chat_rooms;
  std::vector<ChatRoomMessageRecord> chatroom_messages;
  std::vector<UserMemoryRecord> memories;
  std::vector<MemoryHistoryRecord> memory_history;
  std::vector<MediaAssetRecord> media_assets;
  std::vector<CoverAssetRecord> cover_assets;
  std::vector<KnowledgeNoteRecord> knowledge_notes;
  std::vector<KnowledgeAuthorRecord> knowledge_authors;
  std::vector<YoutubeVideoRecord> youtube_videos;
  std::vector<DocumentKnowledgeSourceRecord> document_sources;
  TorvaneStateRecord torvane_state = default_torvane_state();
  std::vector<WorkItemRecord> work_items;
};

// Reads every collection of the workspace root. Holds no lock, never fails:
// a missing or bad file gives an empty list (the default runner state).
WorkspaceSnapshot load_workspace_snapshot(const std::filesystem::path& root);
// The same with the links the person trusted at the root's app folders
// followed while each is the one trusted (a catalog kept in a linked
// "media" is read, as every view reads it).
WorkspaceSnapshot load_workspace_snapshot(const AppState& state, const std::filesystem::path& root);

// Puts the snapshot into the store, which the caller holds locked: the
// fourteen lists are replaced outright, then the runner state, then the job
// definitions follow the runner state, then the work items. The runner state
// read from the folder is installed only while the store's is still the
// initial one: the user's tasks live in the store alone (no code writes the
// folder's runner file), so a switch never discards them.
void apply_workspace_snapshot(AppStore& store, WorkspaceSnapshot snapshot);

// For a store no other code sees yet (an imported copy): the active space's
// root for the store's settings (its folders created; its error changes
// nothing), read and applied.
Status reload_active_space_snapshot(AppStore& store);

// What the store alone holds of a space while it is active: its advisors
// and its work items (no change of theirs writes the space's folders), as
// written into the space's folders before the store takes another space's
// collections, so the space's next load reads them back.
struct SpaceListsKept {
  std::filesystem::path root;
  std::vector<AdvisorRecord> advisors;
  std::vector<WorkItemRecord> work_items;
  // The root held open when they were written, for a late write.
  HeldFolder held_root;
};

// Writes the store's advisors and work items into the folders of `root`, the
// root of the space they belong to (the active one, before the switch
// changes it): each advisor's "config.json", each item's file, a file
// already holding its text left alone. A failure is answered so that the
// caller switches nothing.
Result<SpaceListsKept> keep_space_lists_in_folders(AppState& state, const std::filesystem::path& root);

// Applies a snapshot loaded beforehand in one store-lock section, then prunes
// and schedules the save. "状态锁已损坏" (nothing changed) when the lock is
// broken. The active space id is its callers' to set. Given what
// keep_space_lists_in_folders wrote, an advisor or work item changed since is
// written again, in that section, before it is replaced.
//
// Given `enter`, it runs first in that section and makes the snapshot's space
// the active one (the active id and the skills handed over), so the store is
// never saved switched with the other space's collections; when it answers
// false nothing is applied.
Status switch_active_space(AppState& state, WorkspaceSnapshot snapshot, const SpaceListsKept* kept = nullptr,
                           const std::function<bool(AppStore&)>& enter = {});

}  // namespace zarvo
