// The official service's two realms and the API root every official request
// is sent under: realm words, the realm in force, the base URL in force cut
// back to its origin and path and given "/zarvo/v1", the realm choices shown
// to the front end, and the rule for which roots may receive credentials.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "cn" (the mainland service) or "global" (the overseas service); "" stands
// for a realm text that is not recognised and is never stored.
using OfficialRealm = std::string;

// The service hosts of the two realms; the overseas host carries the domain
// name that marks a base URL as the overseas service.
inline constexpr const char* kOfficialHostCn = "https://api.zarvo.cn";
inline constexpr const char* kOfficialHostGlobal = "https://api.zarvo.com";
inline constexpr const char* kOfficialGlobalDomain = "zarvo.com";
inline constexpr const char* kOfficialApiPath = "/zarvo/v1";

// Refusal of a request that would carry a credential to an address that may
// not receive one.
inline constexpr const char* kOfficialUnsafeRootText = "官方服务地址不安全，已拒绝发送登录凭据";

// The known API suffixes, first match wins.
inline constexpr std::array<std::string_view, 6> kOfficialApiSuffixes{"/zarvo/v1", "/zarvo",  "/quenda/v1",
                                                                      "/quenda",   "/api/v1", "/v1"};

// Trimmed, fully lower-cased text compared with the realm words.
OfficialRealm parse_official_realm(std::string_view text);
// "中国大陆账号" or "海外账号" ("cn" for anything but "global").
std::string official_realm_label(std::string_view realm);
// Always "cn" or "global": the realm setting when it parses, else "global"
// when the base URL setting names the overseas domain, else "cn".
OfficialRealm resolve_official_realm(const Json& settings);

// The API root of a base URL: trimmed, trailing "/" removed, "/zarvo/v1"
// appended.
std::string official_api_root_for(std::string_view base_url);
// The API root in force: the base URL setting (or the realm's host) with a
// known suffix, query and fragment removed, then "/zarvo/v1". Always ends in
// "/zarvo/v1"; an unsafe address is kept as written (refused at send).
std::string resolve_official_base_url(const Json& settings);
// The API root in force when it may receive credentials, else
// kOfficialUnsafeRootText.
Result<std::string> official_api_root(const Json& settings);
// The URL lies under the official service's API root.
bool is_official_request_url(const Json& settings, const std::string& url);

// The two realm options ("cn" first): id, label, the API root of the realm's
// own host, and whether it is the realm in force.
Json official_realm_options(std::string_view current_realm);

// True for an "https://" address with a host, or "http://127.0.0.1" with an
// optional port: the only addresses a credential is sent to.
bool is_safe_credential_url(const std::string& url);
// scheme://host[:port] of a URL, lower-cased; empty when it has none.
std::string url_origin(const std::string& url);

}  // namespace zarvo
