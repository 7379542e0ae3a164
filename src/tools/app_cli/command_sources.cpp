#include "tools/app_cli/command_sources.h"

#include "json/json_optional.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/option_readers.h"

namespace zarvo {

std::optional<std::string> CommandSources::option_text(const std::vector<std::string_view>& names) const {
  return first_scalar_field_as_text(options, names);
}

std::optional<std::string> CommandSources::payload_text(const std::vector<std::string_view>& keys) const {
  return first_string_field(payload, keys);
}

std::optional<std::string> CommandSources::text(const std::vector<std::string_view>& names,
                                                const std::vector<std::string_view>& keys) const {
  auto found = option_text(names);
  return found ? found : payload_text(keys);
}

std::optional<int64_t> CommandSources::integer(const std::vector<std::string_view>& names, const char* key) const {
  if (auto found = first_i64_field(options, names)) return found;
  return i64_member(payload, key);
}

std::optional<Json> CommandSources::value(const char* key) const {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end()) return std::nullopt;
  return *it;
}

Json CommandSources::value_or(const char* key, Json fallback) const { return value(key).value_or(std::move(fallback)); }

Json CommandSources::positional() const {
  Json words = Json::array();
  for (const std::string& word : parsed.positional) words.push_back(word);
  return words;
}

CommandSources command_sources(ParsedCliOptions parsed, const Json& payload) {
  Json options = options_object(parsed);
  return CommandSources{std::move(parsed), std::move(options), payload};
}

}  // namespace zarvo
