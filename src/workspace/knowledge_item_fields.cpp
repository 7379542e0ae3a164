// The small shared readers of the knowledge folder files.
#include "workspace/knowledge_item_fields.h"

#include <algorithm>
#include <charconv>

#include "helpers/stored_references.h"
#include "helpers/text_basics.h"
#include "helpers/time_texts.h"
#include "http_utils/web_url.h"
#include "workspace/folder_fields.h"

namespace zarvo {

std::optional<std::string> first_nonempty_string_field(const Json& value,
                                                       std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto text = folder_text(value, {key});
    if (text && !is_blank(*text)) return trim_text(*text);
  }
  return std::nullopt;
}

void merge_hashtags_into_tags(std::vector<std::string>& tags, std::string_view text) {
  for (std::string& tag : extract_hashtags(text))
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
}

std::optional<std::string> resolve_media_reference(const std::filesystem::path& root,
                                                   const std::filesystem::path& item_dir, const Json* value) {
  if (auto local = resolve_local_path_reference(root, item_dir, value)) return local;
  if (!value || !value->is_string()) return std::nullopt;
  std::string trimmed = trim_text(value->get_ref<const std::string&>());
  for (std::string_view scheme : {"http://", "https://", "data:", "blob:"})
    if (starts_with(trimmed, scheme)) return trimmed;
  return std::nullopt;
}

std::optional<std::string> url_host_lowercase(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return std::nullopt;
  auto url = WebUrl::parse(trimmed);
  if (!url.ok()) return std::nullopt;
  std::string host = text_ascii_lower(url.value().host());
  if (host.empty()) return std::nullopt;
  return host;
}

std::string json_millis_to_rfc3339(const Json* value) {
  std::string text;
  if (value && value->is_string()) text = trim_text(value->get_ref<const std::string&>());
  else if (value && value->is_number()) text = json_compact_text(*value);
  // Only a positive whole count of milliseconds is a time here.
  int64_t millis = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), millis);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || millis <= 0) return "";
  return millis_to_rfc3339(millis).value_or("");
}

}  // namespace zarvo
