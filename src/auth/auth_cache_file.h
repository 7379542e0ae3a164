// The sign-in cache "auth-state.json" beside the store file: what it holds,
// the record taken from the settings, its reader and its writers. The store
// never keeps the session between runs, so this file is where it waits for
// the next start. The whole text is sealed with the per-user credential
// protection; a plain file of an older version is read as it is and sealed
// by the next write. Writes are serialised and the latest record wins.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

inline constexpr char kAuthStateFileName[] = "auth-state.json";

// The file's content. Inside the sealed text the session's tokens and key
// are sealed once more, as older versions wrote them; plain values read as
// they are.
struct AuthCacheRecord {
  std::optional<Json> session;
  std::optional<Json> points;
  std::vector<Json> models;
  std::vector<Json> call_records;
  std::string updated_at;
  int64_t updated_at_ms = 0;

  static constexpr std::string_view record_name = "AuthCacheRecord";
  static constexpr bool record_defaults = true;
  template <class Self = AuthCacheRecord>
  static constexpr auto record_fields() {
    return std::tuple{field("session", &Self::session, kDefault, {},
                            "accessToken,access_token,refreshToken,refresh_token,apiKey,api_key"),
                      field("points", &Self::points, kDefault),
                      field("models", &Self::models, kDefault),
                      field("callRecords", &Self::call_records, kDefault),
                      field("updatedAt", &Self::updated_at, kDefault),
                      field("updatedAtMs", &Self::updated_at_ms, kDefault)};
  }
};
extern template struct Codec<AuthCacheRecord>;

// The setting's trimmed text parsed as a JSON array; empty when it is
// missing, no text, blank or no array.
std::vector<Json> read_json_array_setting(const Json& settings, const char* key);

// The record of the settings' sign-in: the stored session, the points when
// they are a JSON object, the cached model list and usage records (empty when
// unreadable), stamped with the current time. Never fails.
AuthCacheRecord auth_cache_record_from_settings(const Json& settings);

// "auth-state.json" in the store file's folder, which is created (0700) when
// missing; "Zarvo store root is unavailable" for a store path without one.
Result<std::filesystem::path> auth_state_file(const std::filesystem::path& store_path);

// Reads the file. A missing, unreadable or non-regular file, and one whose
// seal cannot be opened (moved aside first), are the empty record; a text that is no record
// is moved aside as "auth-state.json.corrupt-<ms>" and fails with the
// reader's message.
Result<AuthCacheRecord> read_auth_cache_file(const std::filesystem::path& store_path);

// Replaces the file with the record (two-space indent, sealed, 0600) through
// a temporary file, fsync and rename; a failure leaves the earlier file.
// Writes are serialised: one that was asked for before another that already
// reached the file is skipped, so the file always holds the latest record.
Status write_auth_cache_file(const std::filesystem::path& store_path, const AuthCacheRecord& record);

// The place of a write in the order of writes, taken where the record's
// content is decided: a write with a smaller number never replaces one with
// a larger number.
uint64_t take_auth_cache_sequence();
// Writes the record on the blocking pool, in the place of `sequence` (taken
// now when none is given); a failure is one "[Zarvo auth cache persist] …"
// line on the error output.
void persist_auth_cache_in_background(const std::filesystem::path& store_path, AuthCacheRecord record,
                                      std::optional<uint64_t> sequence = std::nullopt);
// Waits until no background write is pending, at most `limit` (at exit and
// in tests); false when one still is.
bool wait_for_auth_cache_writes(std::chrono::milliseconds limit);

}  // namespace zarvo
