// The media job database of the current workspace: "media_jobs.sqlite" in
// ".zarvo/media-runtime" of the workspace root, one per space. A process
// creates and migrates each file once, at its first open, and keeps its
// connections (write-ahead log, busy wait 5000 ms): every operation takes one
// for itself and gives it back at its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/sqlite_connection.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"

namespace zarvo {

// "<workspace root>/.zarvo/media-runtime" held, made where missing, no link
// on the way; and the path it is known by.
Result<HeldFolder> held_media_runtime_folder(const AppState& state);
Result<std::filesystem::path> media_runtime_dir(const AppState& state);

// Opens (creating and migrating when needed) the current workspace's media
// job database: a connection held by one operation at a time, back to its
// file's kept connections when the last holder lets go.
Result<std::shared_ptr<SqliteConnection>> open_media_jobs_db(const AppState& state);
// The same for the database file `file` beneath a folder already held.
Result<std::shared_ptr<SqliteConnection>> open_media_jobs_db_in(const HeldFolder& folder,
                                                                std::string_view file = "media_jobs.sqlite");

// Compact JSON text of a value (what the JSON columns hold).
std::string json_value_to_text(const Json& value);
// A JSON column read leniently: absent, unparsable or null text reads as none.
std::optional<Json> parse_json_column(const std::optional<std::string>& text);

// The job with its current attempt; none when no job has the id;
// "attempt missing for job <id>" when its current attempt row is gone.
Result<std::optional<MediaJobRecord>> load_media_job_row(SqliteConnection& db, std::string_view job_id);
// The job's artifacts, oldest first (ties by id).
Result<std::vector<MediaJobArtifactRow>> list_media_job_artifacts(SqliteConnection& db, std::string_view job_id);
Result<int64_t> count_media_job_artifacts(SqliteConnection& db, std::string_view job_id);

}  // namespace zarvo
