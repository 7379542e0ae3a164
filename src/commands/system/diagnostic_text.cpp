// Diagnostic text shortening, value compaction and path samples.
#include "commands/system/diagnostic_text.h"

#include <algorithm>
#include <array>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr size_t kDataUrlHeaderBytes = 120;
constexpr size_t kMinKeptChars = 24;
constexpr size_t kCompactArrayItems = 16;
constexpr size_t kCompactObjectEntries = 32;
constexpr size_t kPathSampleChars = 240;

// The last `count` characters of `text`.
std::string_view text_char_suffix(std::string_view text, size_t count) {
  size_t total = text_char_count(text);
  if (count >= total) return text;
  size_t skip = text_char_prefix(text, total - count).size();
  return text.substr(skip);
}

std::string shorten_data_url(std::string_view text) {
  size_t comma = text.find(',');
  std::string_view header = comma == std::string_view::npos ? text : text.substr(0, comma);
  std::string out(text_byte_prefix(header, kDataUrlHeaderBytes));
  out += ";chars=";
  out += std::to_string(text_char_count(text));
  return out;
}

bool is_media_file_name(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kExtensions = {".png", ".jpg", ".jpeg", ".webp", ".mp4", ".mov"};
  if (text.size() <= 3) return false;
  std::string lower = text_ascii_lower(text);
  return std::any_of(kExtensions.begin(), kExtensions.end(),
                     [&](std::string_view ext) { return ends_with(lower, ext); });
}

bool key_names_a_path(std::string_view key) {
  static constexpr std::array<std::string_view, 7> kWords = {"path",  "url",   "file", "source",
                                                             "asset", "image", "video"};
  std::string lower = text_ascii_lower(key);
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

}  // namespace

std::string shorten_diagnostic_text(std::string_view text, size_t limit) {
  std::string_view trimmed = trim_view(text);
  if (trimmed.empty()) return {};
  if (trimmed.size() >= 5 && text_ascii_lower(trimmed.substr(0, 5)) == "data:") return shorten_data_url(trimmed);
  size_t chars = text_char_count(trimmed);
  if (chars <= limit) return std::string(trimmed);
  size_t keep = std::max(limit >= 3 ? (limit - 3) / 2 : 0, kMinKeptChars);
  // Under a very small limit head and tail could overlap and repeat the
  // middle of the text; such a text is short enough to keep whole.
  if (chars <= 2 * keep) return std::string(trimmed);
  std::string out(text_char_prefix(trimmed, keep));
  out += "...";
  out += text_char_suffix(trimmed, keep);
  return out;
}

Json compact_diagnostic_value(const Json& value, size_t limit) {
  if (value.is_string()) return shorten_diagnostic_text(value.get_ref<const std::string&>(), limit);
  if (value.is_array()) {
    Json out = Json::array();
    for (size_t i = 0; i < value.size() && i < kCompactArrayItems; ++i)
      out.push_back(compact_diagnostic_value(value[i], limit));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    size_t taken = 0;
    for (auto it = value.begin(); it != value.end() && taken < kCompactObjectEntries; ++it, ++taken)
      out[it.key()] = compact_diagnostic_value(it.value(), limit);
    return out;
  }
  return value;
}

std::string_view classify_path_kind(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return "empty";
  std::string lower = text_ascii_lower(t);
  if (starts_with(lower, "http://") || starts_with(lower, "https://")) return "http-url";
  if (starts_with(lower, "data:")) return "data-url";
  if (starts_with(lower, "blob:")) return "blob-url";
  if (starts_with(lower, "file:")) return "file-url";
  if (t.size() >= 3 && t[1] == ':' && (t[2] == '/' || t[2] == '\\')) return "windows-absolute";
  if (starts_with(t, "\\\\")) return "windows-unc";
  if (starts_with(t, "/")) return "posix-absolute";
  if (t.find('\\') != std::string_view::npos) return "backslash-path";
  return "relative-or-token";
}

void collect_path_samples(const Json& value, std::string_view label, std::vector<Json>& samples) {
  if (samples.size() >= kMaxPathSamples) return;
  if (value.is_string()) {
    std::string_view t = trim_view(value.get_ref<const std::string&>());
    if (t.empty()) return;
    std::string_view kind = classify_path_kind(t);
    if (kind == "relative-or-token" && t.find_first_of("/\\") == std::string_view::npos && !is_media_file_name(t))
      return;
    samples.push_back(Json{{"kind", kind}, {"label", label}, {"value", shorten_diagnostic_text(t, kPathSampleChars)}});
    return;
  }
  if (value.is_array()) {
    for (const Json& item : value) {
      if (samples.size() >= kMaxPathSamples) return;
      collect_path_samples(item, label, samples);
    }
    return;
  }
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (samples.size() >= kMaxPathSamples) return;
      collect_path_samples(it.value(), key_names_a_path(it.key()) ? std::string_view(it.key()) : label, samples);
    }
  }
}

}  // namespace zarvo
