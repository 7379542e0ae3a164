// Building and writing the sign-in cache file.
#include "auth/auth_cache_file.h"

#include "app_state/credential_scrub.h"
#include "app_state/settings_keys.h"
#include "core/atomic_file.h"
#include "core/error_output.h"
#include "core/paths.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "auth/auth_runtime.h"

namespace zarvo {

template struct Codec<AuthCacheRecord>;

namespace fs = std::filesystem;

std::vector<Json> read_json_array_setting(const Json& settings, const char* key) {
  auto text = json_non_empty_string(settings, key);
  if (!text) return {};
  auto parsed = parse_json_value(*text);
  if (!parsed || !parsed->is_array()) return {};
  return std::vector<Json>(parsed->begin(), parsed->end());
}

AuthCacheRecord auth_cache_record_from_settings(const Json& settings) {
  AuthCacheRecord record;
  record.session = read_stored_session_object(settings);
  if (auto text = json_non_empty_string(settings, settings_key::kAuthPoints)) {
    if (auto points = parse_json_value(*text); points && points->is_object()) record.points = std::move(*points);
  }
  record.models = read_json_array_setting(settings, settings_key::kOfficialModels);
  record.call_records = read_json_array_setting(settings, settings_key::kAuthCallRecords);
  int64_t now = now_millis();
  record.updated_at_ms = now < 0 ? 0 : now;
  record.updated_at = std::to_string(now);
  return record;
}

Result<fs::path> auth_state_file(const fs::path& store_path) {
  fs::path folder = store_path.parent_path();
  if (folder.empty()) return Error{"Zarvo store root is unavailable"};
  ZARVO_TRY_STATUS(create_private_dirs(folder));
  return folder / kAuthStateFileName;
}

Status write_auth_cache_file(const fs::path& store_path, const AuthCacheRecord& record) {
  ZARVO_TRY_ASSIGN(fs::path file, auth_state_file(store_path));
  return write_file_atomic(file, record_text(record), 0600);
}

void follow_settings_in_auth_cache(const fs::path& store_path, const Json& settings) {
  if (Status written = write_auth_cache_file(store_path, auth_cache_record_from_settings(settings)); !written.ok())
    write_error_line("[Zarvo auth cache persist] " + written.error());
}

// The start-up migration's background writer hands the record over as JSON.
Status write_auth_cache(const fs::path& store_path, const Json& record) {
  ZARVO_TRY_ASSIGN(AuthCacheRecord read, read_record_value<AuthCacheRecord>(record));
  restore_record_credentials(read);
  return write_auth_cache_file(store_path, read);
}

}  // namespace zarvo
