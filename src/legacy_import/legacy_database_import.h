// Moving the earlier product's database into a store: its settings are merged
// over the current ones, its spaces replace the store's while the store has
// fewer than two, and every other table fills only a store list that is still
// empty (rows appended in the select's order). Reading the database and
// applying what was read are separate steps, so the reading can happen
// outside the store lock and the applying in one short section under it.
// Nothing here takes a lock, saves or sends an event.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "legacy_import/legacy_db_connection.h"
#include "records/archive_records.h"
#include "records/chat_records.h"
#include "records/memory_records.h"
#include "records/session_runtime_records.h"
#include "records/space_record.h"
#include "records/wander_record.h"

namespace zarvo {

struct AppStore;

// Everything the import takes from one legacy database, already turned into
// store records.
struct LegacyImportData {
  std::string source;
  // The settings row's members to merge (none without a settings table).
  std::optional<Json> settings;
  // The spaces whose ids are plain folder names, newest first.
  std::vector<SpaceRecord> spaces;
  std::vector<ChatSessionRecord> chat_sessions;
  std::vector<ChatMessageRecord> chat_messages;
  std::vector<SessionTranscriptRecord> transcript_records;
  std::vector<SessionCheckpointRecord> checkpoints;
  std::vector<SessionToolResultRecord> tool_results;
  std::vector<WanderHistoryRecord> wander_history;
  std::vector<UserMemoryRecord> memories;
  std::vector<ArchiveProfileRecord> archive_profiles;
  std::vector<ArchiveSampleRecord> archive_samples;
};

// Reads the database at `db` through one connection within `limits`; the
// first failed read ends it with the database library's text, the time
// budget's ("legacy database took too long") or a cap's. Records holding a
// value nested deeper than the store can write (kMaxStoredJsonNesting) fail
// the whole read, so nothing of such a database is ever applied.
Result<LegacyImportData> read_legacy_import(const std::filesystem::path& db,
                                            const LegacyReadLimits& limits = legacy_import_limits());

// Merges the settings row over `settings` (an object afterwards) and takes
// its active space id when it names one.
void merge_legacy_settings(Json& settings, std::string& active_space_id, const LegacyImportData& data);
// The records: spaces while the store has fewer than two, every other list
// while it is empty; then the active space checked and the store stamped.
void apply_legacy_records(AppStore& store, const LegacyImportData& data);
// Both, by the import's rules. Fast and file-free: meant for one store-lock
// section.
void apply_legacy_import(AppStore& store, const LegacyImportData& data);

// Reads and applies the database at `db`, then reloads the active space's
// folders into the store (imported memories survive a folder without any).
Status import_legacy_database(AppStore& store, const std::filesystem::path& db);

// The same for the database `detect_legacy_data` finds ("legacy database not
// found" when there is none). The store file path is not used.
Status import_detected_legacy_data(AppStore& store, const std::filesystem::path& store_path);

}  // namespace zarvo
