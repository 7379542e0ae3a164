// Which note a new knowledge entry repeats: by its dedupe key, its external
// id or its source URL (the store's notes first, then the note folders'
// meta.json). A run of imports under one folder lock may keep the note
// folders' keys read once (`NoteKeyIndex`) instead of reading every meta.json
// for every entry; the answers are those of a fresh look each time.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

struct DuplicateHit {
  std::string id;
  // "dedupeKey", "externalId", "sourceUrl:store" or "sourceUrl:meta".
  std::string by;
};

// The looked-up meta keys of one platform folder's note folders, as read
// once and then kept up to date by the imports of the run.
struct NoteFolderKeys {
  // (meta key, trimmed value) -> the note folders (entry names) holding it.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> folders_of;
  // Entry name -> its keys, and the note name a hit on it answers.
  std::map<std::string, std::set<std::pair<std::string, std::string>>> keys_of;
  std::map<std::string, std::optional<std::string>> answer_of;
};

// Kept by one run of imports while it holds the knowledge folder's lock.
struct NoteKeyIndex {
  std::map<std::string, NoteFolderKeys> by_platform_folder;
  // The source URLs (before and after) of the notes the run wrote: a look in
  // the store for one of them reads the folder into the store first, as a
  // single import's announcement would have.
  std::set<std::string> written_urls;
  // The platform folders the run has made and tested.
  std::set<std::string> platform_folders_made;
  // Whether the store's knowledge lists were loaded for the run (when one
  // was empty): only a look in the store needs them before the announcement.
  bool store_loaded = false;
};

// The hit, if any, among the note folders beneath the held knowledge
// folder (a platform's folder made there where missing, no link followed);
// with no index every look reads the folders.
Result<std::optional<DuplicateHit>> find_duplicate_note(AppState& state, const HeldFolder& knowledge,
                                                        const KnowledgeEntryIngestRequest& request,
                                                        std::string_view kind, NoteKeyIndex* index);

// After an import wrote `meta` into the note folder `entry_name` of
// `platform_folder` (whose meta.json held `previous`, if it read).
void note_meta_written(NoteKeyIndex& index, std::string_view platform_folder, const std::string& entry_name,
                       const std::optional<Json>& previous, const Json& meta);

// The trimmed, non-blank string under `key` of a meta.json.
std::optional<std::string> meta_text_field(const Json& meta, std::string_view key);

}  // namespace zarvo
