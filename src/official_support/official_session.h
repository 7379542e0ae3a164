// What the rest of the program reads of the official account from the
// settings: the stored session, its API key and token, the realm and the API
// root, and the test that names the official model source.
//
// The official service's API root is a setting; only an https address (or a
// loopback http address, for local test servers) is honoured, because the
// official session's credentials are sent there.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kOfficialSourceId = "zarvo_official_auto";
inline constexpr const char* kOfficialPresetId = "zarvo-official";

// The service hosts of the two realms.
inline constexpr const char* kOfficialHostCn = "https://api.zarvo.cn";
inline constexpr const char* kOfficialHostGlobal = "https://api.zarvo.com";
inline constexpr const char* kOfficialApiPath = "/zarvo/v1";

// True for an "https://" address, or "http://" on 127.0.0.1 / localhost.
bool is_safe_credential_url(const std::string& url);

// The official session object ("zarvo_auth_session_json", else the realm's
// entry of "zarvo_auth_sessions_json"), or nothing.
std::optional<Json> load_auth_session(const Json& settings);
std::optional<std::string> official_session_api_key(const Json& settings);
std::optional<std::string> official_session_access_token(const Json& settings);
// A non-blank access or refresh token is stored in the session setting.
bool read_official_access_token(const Json& settings);
// The session's key, else the "apiKey"/"api_key" of the stored session.
std::optional<std::string> resolve_official_api_key(const Json& settings);

// id "zarvo_official_auto" or presetId "zarvo-official", ignoring ASCII case.
bool is_official_source(const Json& source);

// "cn" or "global".
std::string resolve_official_realm(const Json& settings);
// The API root, e.g. "https://api.zarvo.cn/zarvo/v1".
std::string resolve_official_base_url(const Json& settings);
// scheme://host[:port] of a URL, lower-cased; empty when it has none.
std::string url_origin(const std::string& url);

// The settings with the auth runtime's state written in. No auth runtime
// keeps a separate login state in this build, so the stored settings are
// already the whole truth and come back unchanged.
Json settings_with_auth_state(const Json& settings);

// Requests to the official service. The service client is not part of this
// build yet; these answer that plainly.
struct OfficialApiResponse {
  int status = 0;
  Json body;
};
Result<OfficialApiResponse> call_official_api_authorized(const Json& settings, const std::string& method,
                                                         const std::string& path, const Json* body);
Result<Json> fetch_official_default_models(const Json& settings);
// The model list; the cached "zarvo_official_models_json" when the request fails.
Json fetch_official_models(const Json& settings);
// The body's "data" when it comes with "success", "code" or "message".
Json unwrap_response_data(const Json& body);

}  // namespace zarvo
