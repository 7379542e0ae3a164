// Reference kinds, log shortening, schemes and extensions.
#include "file_refs/file_reference.h"

#include <array>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// Above this many characters a text is shortened for a log record.
constexpr size_t kLogTextLimit = 360;
// Characters kept from each end of a shortened text.
constexpr size_t kLogTextKeep = 160;

struct PrefixKind {
  std::string_view prefix;
  std::string_view kind;
};

// Compared byte for byte: "FILE://x" is no file URL.
constexpr std::array<PrefixKind, 6> kPrefixKinds{{
    {"file://", "file-url"},
    {"local-file://", "local-file-url"},
    {"zarvo-asset://", "zarvo-asset-url"},
    {"media://", "media-url"},
    {"cover://", "cover-url"},
    {"manuscripts://", "manuscripts-url"},
}};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Byte offset where the last `count` characters of `text` begin.
size_t last_chars_offset(std::string_view text, size_t count) {
  size_t total = text_char_count(text);
  if (total <= count) return 0;
  return text_char_prefix(text, total - count).size();
}

}  // namespace

std::string_view classify_file_reference(std::string_view reference) {
  std::string_view text = trim_view(reference);
  if (text.empty()) return "empty";
  for (const PrefixKind& row : kPrefixKinds)
    if (starts_with(text, row.prefix)) return row.kind;
  if (text.size() >= 3 && is_ascii_letter(text[0]) && text[1] == ':' && is_separator(text[2]))
    return "windows-absolute";
  if (starts_with(text, "\\\\")) return "windows-unc";
  if (text.front() == '/') return "posix-absolute";
  if (text.find('\\') != std::string_view::npos) return "backslash-path";
  return "relative-or-token";
}

std::string shorten_for_log(std::string_view text) {
  if (text_char_count(text) <= kLogTextLimit) return std::string(text);
  std::string out(text_char_prefix(text, kLogTextKeep));
  out += "...";
  out += text.substr(last_chars_offset(text, kLogTextKeep));
  return out;
}

std::string shorten_path_for_log(const std::filesystem::path& path) {
  return shorten_for_log(utf8_lossy(path.native()));
}

std::optional<std::pair<std::string, std::string>> split_scheme(std::string_view text) {
  std::string_view trimmed = trim_view(text);
  size_t mark = trimmed.find("://");
  if (mark == std::string_view::npos) return std::nullopt;
  return std::make_pair(text_ascii_lower(trimmed.substr(0, mark)), std::string(trimmed.substr(mark + 3)));
}

std::optional<std::string> normalize_virtual_relative_path(std::string_view rest) {
  // Decoding first, so "%2e%2e/x" is judged as "../x".
  std::string decoded = percent_decode(rest);
  if (!is_valid_utf8(decoded)) decoded = std::string(rest);
  if (decoded.empty()) return std::string();
  if (decoded.size() >= 2 && ((decoded[0] == '/' && decoded[1] == '/') || (decoded[0] == '\\' && decoded[1] == '\\')))
    return std::nullopt;
  size_t lead = 0;
  while (lead < decoded.size() && is_separator(decoded[lead])) ++lead;
  std::string relative = decoded.substr(lead);
  if (relative.empty()) return std::string();
  for (char& c : relative)
    if (c == '\\') c = '/';
  if (relative.size() >= 2 && relative[1] == ':' && is_ascii_letter(relative[0])) return std::nullopt;
  std::string_view parts = relative;
  while (!parts.empty()) {
    size_t end = parts.find('/');
    if (parts.substr(0, end) == "..") return std::nullopt;
    parts = end == std::string_view::npos ? std::string_view{} : parts.substr(end + 1);
  }
  return relative;
}

std::optional<std::string> file_extension_lower(std::string_view path_text) {
  std::string_view rest = path_text;
  while (!rest.empty() && is_separator(rest.back())) rest.remove_suffix(1);
  size_t cut = rest.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
  if (name.empty() || name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  extension = trim_view(extension);
  if (extension.empty()) return std::nullopt;
  return text_ascii_lower(extension);
}

}  // namespace zarvo
