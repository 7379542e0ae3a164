// The API-key cache, answering "not available" until it is built.
#include "commands/official/api_keys/official_api_keys.h"

namespace zarvo {

std::optional<Json> normalize_api_key_record(const Json&) { return std::nullopt; }
std::optional<std::string> api_key_from_reply(const Json&) { return std::nullopt; }
Json merge_cached_api_key(const Json& item, const std::vector<Json>&) { return item.is_object() ? item : Json::object(); }
void parse_official_api_keys(Json&, const std::optional<Json>&) {}
Result<Json> fetch_official_api_keys(AppState&) { return Error{"official API keys not available"}; }
Result<std::optional<std::string>> ensure_official_api_key(Json&) { return Error{"official API keys not available"}; }

}  // namespace zarvo
