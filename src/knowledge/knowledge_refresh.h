// The store's copy of the knowledge folder (notes, authors, YouTube videos,
// document sources): loaded whole from the folder, put into the store whole,
// and announced to the front end and the knowledge index after a change.
// Also the knowledge index watcher's two questions: which folders to watch,
// and whether a batch of changed paths needs an index pass.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {

struct KnowledgeFolderSnapshot {
  std::vector<KnowledgeNoteRecord> notes;
  std::vector<KnowledgeAuthorRecord> authors;
  std::vector<YoutubeVideoRecord> videos;
  std::vector<DocumentKnowledgeSourceRecord> document_sources;
};

// Reads "knowledge" of the workspace root; never fails, holds no lock.
KnowledgeFolderSnapshot load_knowledge_folder(const std::filesystem::path& workspace_root);
KnowledgeFolderSnapshot load_knowledge_folder(const HeldFolder& knowledge);

// Replaces the store's four knowledge lists with the snapshot's. The caller
// holds the store.
void apply_knowledge_records(AppStore& store, KnowledgeFolderSnapshot snapshot);

// Loads the folder into the store only when one of the four lists is empty.
Status reload_knowledge_records(AppState& state);
// Always loads the folder and applies it.
Status reload_knowledge_from_disk(AppState& state);

// A reload's ticket: taken before the folder is read. A snapshot applies only
// when no reload that started later has applied already, so an older read
// never hides a newer note.
uint64_t take_knowledge_reload_ticket(const AppState& state);
// Puts the snapshot read under `ticket` into the store (dropped, with
// success, when a later ticket applied first), prunes and schedules the save.
Status apply_loaded_knowledge(AppState& state, KnowledgeFolderSnapshot snapshot, uint64_t ticket);

using KnowledgeEvent = std::pair<std::string, Json>;

// Reloads from disk, then (with events) refreshes the catalog, sends
// "knowledge:changed" {"at"} and then the caller's own event.
Status announce_knowledge_change(const KnowledgeEventContext* events, AppState& state,
                                 const std::optional<KnowledgeEvent>& event);
// The same for several changes at once: one reload, one catalog refresh and
// one "knowledge:changed", then each of the callers' events in order.
Status announce_knowledge_changes(const KnowledgeEventContext* events, AppState& state,
                                  const std::vector<KnowledgeEvent>& changes);

// The folders the knowledge index watches: the knowledge folder, the document
// sources' roots and the advisors' knowledge folders that exist, each once.
std::vector<std::filesystem::path> knowledge_watch_roots(AppState& state);
// False only when every changed path lies in a note or video capture folder
// and none is a picture or PDF.
bool knowledge_change_needs_index_pass(AppState& state, const std::vector<std::filesystem::path>& changed);

// The rootPath of every stored document source, in store order.
Result<std::vector<std::filesystem::path>> document_source_root_paths(const AppState& state);
// The knowledge folder of every stored advisor that can be made, in store order.
Result<std::vector<std::filesystem::path>> advisor_knowledge_dirs(AppState& state);

}  // namespace zarvo
