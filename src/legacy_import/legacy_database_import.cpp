// Importing the earlier product's database into a store.
#include "legacy_import/legacy_database_import.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_depth.h"
#include "legacy_import/legacy_data_detection.h"
#include "legacy_import/legacy_db_reader.h"
#include "legacy_import/legacy_import_tables.h"
#include "logging/redaction_registry.h"
#include "records/record_nesting.h"
#include "workspace/space_ids.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkspaceDir = "workspace_dir";
constexpr std::string_view kActiveSpaceId = "active_space_id";

// A workspace folder that is no absolute path here would be made under the
// current folder once pinned.
bool keeps_legacy_setting(std::string_view key, const Json& value) {
  if (key != kWorkspaceDir) return true;
  return value.is_string() && fs::path(trim_text(value.get_ref<const std::string&>())).is_absolute();
}

Result<std::optional<Json>> read_settings_row(LegacyDatabase& db) {
  ZARVO_TRY_ASSIGN(LegacyColumnSet columns, legacy_table_columns(db, "settings"));
  std::string pairs;
  for (std::string_view key : legacy_settings_columns()) {
    if (!columns.contains(key)) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += quote_sql_text(key) + ", " + quote_sql_identifier(key);
  }
  if (pairs.empty()) return std::optional<Json>();
  ZARVO_TRY_ASSIGN(std::vector<Json> rows,
                   query_legacy_json_rows(db, "select json_object(" + pairs + ") from settings limit 1;"));
  if (rows.empty() || !rows.front().is_object()) return std::optional<Json>();
  Json kept = Json::object();
  for (const auto& [key, value] : rows.front().items())
    if (keeps_legacy_setting(key, value)) kept[key] = value;
  return std::optional<Json>(std::move(kept));
}

template <class R>
Result<std::vector<R>> read_table(LegacyDatabase& db, const LegacyTable& table) {
  ZARVO_TRY_ASSIGN(std::vector<Json> rows, select_legacy_rows(db, table.name, legacy_table_specs(table), table.order));
  std::vector<R> records;
  records.reserve(rows.size());
  for (const Json& row : rows) {
    ZARVO_TRY_ASSIGN(R record, read_record_value<R>(legacy_record_object(table, row)));
    records.push_back(std::move(record));
  }
  return records;
}

// Space ids name folders: one that is no plain folder name is passed over
// like a blank one.
Result<std::vector<SpaceRecord>> read_spaces(LegacyDatabase& db) {
  ZARVO_TRY_ASSIGN(std::vector<SpaceRecord> rows, read_table<SpaceRecord>(db, legacy_spaces_table()));
  std::vector<SpaceRecord> spaces;
  for (SpaceRecord& space : rows) {
    space.id = trim_text(space.id);
    if (is_safe_space_id(space.id)) spaces.push_back(std::move(space));
  }
  return spaces;
}

// A value the store could not write back would, once applied, make every
// later save of the store fail: the import is refused before anything is
// applied instead.
Status check_storable(const LegacyImportData& data) {
  size_t deepest = std::max({data.settings ? json_value_nesting(*data.settings) : 0, deepest_json_member(data.spaces),
                             deepest_json_member(data.chat_sessions), deepest_json_member(data.chat_messages),
                             deepest_json_member(data.transcript_records), deepest_json_member(data.checkpoints),
                             deepest_json_member(data.tool_results), deepest_json_member(data.wander_history),
                             deepest_json_member(data.memories), deepest_json_member(data.archive_profiles),
                             deepest_json_member(data.archive_samples)});
  if (deepest <= kMaxStoredJsonNesting) return ok_status();
  return Error{"legacy database holds a value nested more than " + std::to_string(kMaxStoredJsonNesting) +
               " levels deep, which the store cannot keep; nothing was imported"};
}

template <class R>
void fill_when_empty(AppStore& store, const std::vector<R>& records) {
  std::vector<R>& list = store_list<R>(store);
  if (list.empty()) list = records;
}

void check_active_space(AppStore& store) {
  std::string& active = store_active_space_id(store);
  if (!is_blank(active))
    for (const SpaceRecord& space : store_list<SpaceRecord>(store))
      if (space.id == active) return;
  active = "default";
}

}  // namespace

Result<LegacyImportData> read_legacy_import(const fs::path& path, const LegacyReadLimits& limits) {
  ZARVO_TRY_ASSIGN(auto connection, open_legacy_db(path, limits));
  LegacyDatabase& db = *connection;
  LegacyImportData data;
  data.source = path.string();
  ZARVO_TRY_ASSIGN(data.settings, read_settings_row(db));
  ZARVO_TRY_ASSIGN(data.spaces, read_spaces(db));
  ZARVO_TRY_ASSIGN(data.chat_sessions, read_table<ChatSessionRecord>(db, legacy_chat_sessions_table()));
  ZARVO_TRY_ASSIGN(data.chat_messages, read_table<ChatMessageRecord>(db, legacy_chat_messages_table()));
  ZARVO_TRY_ASSIGN(data.transcript_records, read_table<SessionTranscriptRecord>(db, legacy_transcript_records_table()));
  ZARVO_TRY_ASSIGN(data.checkpoints, read_table<SessionCheckpointRecord>(db, legacy_checkpoints_table()));
  ZARVO_TRY_ASSIGN(data.tool_results, read_table<SessionToolResultRecord>(db, legacy_tool_results_table()));
  ZARVO_TRY_ASSIGN(data.wander_history, read_table<WanderHistoryRecord>(db, legacy_wander_history_table()));
  ZARVO_TRY_ASSIGN(data.memories, read_table<UserMemoryRecord>(db, legacy_user_memories_table()));
  ZARVO_TRY_ASSIGN(data.archive_profiles, read_table<ArchiveProfileRecord>(db, legacy_archive_profiles_table()));
  ZARVO_TRY_ASSIGN(data.archive_samples, read_table<ArchiveSampleRecord>(db, legacy_archive_samples_table()));
  ZARVO_TRY_STATUS(check_storable(data));
  return data;
}

void merge_legacy_settings(Json& settings, std::string& active_space_id, const LegacyImportData& data) {
  if (!settings.is_object()) settings = Json::object();
  if (!data.settings) return;
  for (const auto& [key, value] : data.settings->items()) settings[key] = value;
  // Imported keys are the user's own credentials from here on.
  register_secrets_in(settings);
  auto active = data.settings->find(kActiveSpaceId);
  if (active != data.settings->end() && active->is_string() && !is_blank(active->get_ref<const std::string&>()))
    active_space_id = trim_text(active->get_ref<const std::string&>());
}

void apply_legacy_import(AppStore& store, const LegacyImportData& data) {
  merge_legacy_settings(store_settings(store), store_active_space_id(store), data);
  apply_legacy_records(store, data);
}

void apply_legacy_records(AppStore& store, const LegacyImportData& data) {
  std::vector<SpaceRecord>& spaces = store_list<SpaceRecord>(store);
  if (spaces.size() < 2 && !data.spaces.empty()) spaces = data.spaces;
  fill_when_empty(store, data.chat_sessions);
  fill_when_empty(store, data.chat_messages);
  fill_when_empty(store, data.transcript_records);
  fill_when_empty(store, data.checkpoints);
  fill_when_empty(store, data.tool_results);
  fill_when_empty(store, data.wander_history);
  fill_when_empty(store, data.memories);
  fill_when_empty(store, data.archive_profiles);
  fill_when_empty(store, data.archive_samples);
  check_active_space(store);
  set_store_legacy_import(store, now_millis_text(), data.source);
}

Status import_legacy_database(AppStore& store, const fs::path& db) {
  ZARVO_TRY_ASSIGN(LegacyImportData data, read_legacy_import(db));
  apply_legacy_import(store, data);
  std::vector<UserMemoryRecord> memories = store_list<UserMemoryRecord>(store);
  (void)reload_active_space_snapshot(store);
  std::vector<UserMemoryRecord>& now = store_list<UserMemoryRecord>(store);
  if (now.empty() && !memories.empty()) now = std::move(memories);
  return ok_status();
}

Status import_detected_legacy_data(AppStore& store, const fs::path&) {
  auto db = detect_legacy_data();
  if (!db) return Error{"legacy database not found"};
  return import_legacy_database(store, *db);
}

}  // namespace zarvo
