// Moving the sign-in that older versions kept only in the settings into the
// sign-in cache file, then removing it from the settings the store will save.
#include "app_state/credential_scrub.h"
#include "core/error_output.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "auth/auth_cache_file.h"
#include "auth/auth_migration.h"
#include "official_support/session_tokens.h"

namespace zarvo {

Status migrate_auth_state(const std::filesystem::path& store_path, Json& settings) {
  std::optional<Json> session = read_stored_session_object(settings);
  if (!session) return ok_status();
  register_secrets_in(*session);
  AuthCacheRecord record = auth_cache_record_from_settings(settings);
  // The settings keep the session until the file holds it, so a failed write
  // loses nothing and the next start tries again.
  ZARVO_TRY_STATUS(write_auth_cache_file(store_path, record));
  scrub_official_credentials(settings, session);
  write_error_line(now_millis_text() + " | [auth] migrate legacySession=true persistedToFile=true refreshToken=" +
                   (session_refresh_token(*session) ? "true" : "false") +
                   " cacheModels=" + std::to_string(record.models.size()) +
                   " cacheRecords=" + std::to_string(record.call_records.size()));
  return ok_status();
}

}  // namespace zarvo
