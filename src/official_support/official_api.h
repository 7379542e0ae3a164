// Requests to the official service and the readers of its replies. Every
// official request goes through one of the three operations here: the URL is
// the API root in force plus the path, the time limit 15 seconds, no redirect
// is followed, the reply is capped, and a status outside 2xx is traced (with
// credentials masked) and handed back, not turned into an error.
//
// A credential (the bearer token, or a session secret or sign-in data in the
// body) only goes to an API root that may receive one (official_api_root),
// and a session's secret only to the origin of the session's own "baseUrl".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr uint64_t kOfficialRequestTimeoutSeconds = 15;
inline constexpr uint64_t kOfficialReplyByteLimit = 16ull * 1024 * 1024;

struct OfficialApiReply {
  Json body;
  int status = 0;
};

// No token is sent, and a 401 never goes to the 401 hand-off: it is the answer.
Result<Json> call_official_api_public(const Json& settings, std::string_view method, std::string_view path,
                                      const std::optional<Json>& body = std::nullopt);
Result<OfficialApiReply> call_official_api_public_with_status(const Json& settings, std::string_view method,
                                                              std::string_view path,
                                                              const std::optional<Json>& body = std::nullopt);
// With the current session's access token as bearer when there is one; a 401
// goes to the 401 hand-off unless a ScopedNoOfficial401Handoff is alive on
// this thread.
Result<OfficialApiReply> call_official_api_authorized(const Json& settings, std::string_view method,
                                                      std::string_view path,
                                                      const std::optional<Json>& body = std::nullopt);

// Whether a request to `root` may carry this bearer (a token or key) and
// body: a bearer or body only to a root that may receive credentials, a
// session's secret only to the origin of the session's own "baseUrl"; else
// kOfficialUnsafeRootText. The three operations check it; a request sent
// another way with an official credential checks it too.
Status check_official_destination(const Json& settings, const std::string& root,
                                  const std::optional<std::string>& bearer, const std::optional<Json>& body);

// `secret` (the session's token or key) for a request to `url` when the
// request may carry it: `url` lies on the official address's origin and
// passes check_official_destination; none otherwise.
std::optional<std::string> official_secret_for_url(const Json& settings, const std::string& url,
                                                   std::optional<std::string> secret);

// Writes the "[official-http] …" trace line of a reply outside 2xx; the raw
// body has the session's secrets and token/key members masked.
void official_http_error(const Json& settings, std::string_view method, std::string_view url, int status,
                         const Json& body);

// The reply's "data" when it comes with "success", "code" or "message";
// otherwise the reply itself.
Json unwrap_response_data(const Json& body);
// The first list found: an array itself, else the members items, data,
// results, … of an object, searched in that order and recursively.
std::optional<std::vector<Json>> extract_list_items(const Json& value);

// While one of these lives on a thread, no request made on that thread hands
// a 401 over to the installed handler: the 401 is the answer. The token
// refresh holds one while it holds its lock, so a 401 inside the refresh
// cannot wait on that lock.
class ScopedNoOfficial401Handoff {
 public:
  ScopedNoOfficial401Handoff();
  ~ScopedNoOfficial401Handoff();
  ScopedNoOfficial401Handoff(const ScopedNoOfficial401Handoff&) = delete;
  ScopedNoOfficial401Handoff& operator=(const ScopedNoOfficial401Handoff&) = delete;
};
// False while a ScopedNoOfficial401Handoff lives on this thread.
bool official_401_handoff_allowed();

}  // namespace zarvo
