// The sign-in cache file's record: built from the settings, found beside the
// store, and read back (opened when sealed, moved aside when unreadable).
#include "auth/auth_cache_file.h"

#include "app_state/credential_scrub.h"
#include "app_state/settings_keys.h"
#include "core/atomic_file.h"
#include "core/error_output.h"
#include "core/paths.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "records/credential_protect.h"

namespace zarvo {

template struct Codec<AuthCacheRecord>;

namespace fs = std::filesystem;

namespace {

// Keeps a file this version cannot use from being replaced by the next write.
void keep_aside(const fs::path& file, std::string_view why) {
  if (auto aside = move_aside_corrupt(file); aside.ok())
    write_error_line("[Zarvo auth cache] " + std::string(why) + "; kept as " + aside->string());
}

}  // namespace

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

Result<AuthCacheRecord> read_auth_cache_file(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path file, auth_state_file(store_path));
  // Only a regular file is ours to read or move; anything else under the
  // name (a folder, a device) is left where it is and reads as no record.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return AuthCacheRecord{};
  auto text = read_file_text(file);
  if (!text.ok()) return AuthCacheRecord{};
  std::string opened = restore_credential(*text);
  if (is_protected_credential(opened)) {
    // Sealed with a key this user no longer has: unusable, but not ours to destroy.
    keep_aside(file, "sealed sign-in file could not be opened");
    return AuthCacheRecord{};
  }
  auto record = read_record_text<AuthCacheRecord>(opened);
  if (!record.ok()) {
    keep_aside(file, "sign-in file could not be read");
    return std::move(record).take_error();
  }
  restore_record_credentials(*record);
  return record;
}

}  // namespace zarvo
