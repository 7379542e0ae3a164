// Record paths read as places inside the workspace.
#include "helpers/record_path.h"

#include <cctype>

#include "core/paths.h"
#include "helpers/file_url_parts.h"
#include "helpers/held_folder.h"
#include "helpers/stored_references.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Error outside() { return Error{kRecordPathOutsideText, ErrorKind::Refused}; }

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The path a local spelling names, absolute or relative as written; none
// for a file of another host.
std::optional<std::string> spelled_path(std::string_view text) {
  const std::string lower = text_ascii_lower(text);
  if (starts_with(lower, "zarvo-asset://asset/")) {
    std::string_view rest = text.substr(std::string_view("zarvo-asset://asset/").size());
    std::string path = percent_decode_text(rest.substr(0, rest.find_first_of("?#")));
    return path.starts_with('/') ? path : "/" + path;
  }
  std::string url;
  if (starts_with(lower, "local-file:")) url = "file:" + std::string(text.substr(11));
  else if (starts_with(lower, "file:")) url = std::string(text);
  if (!url.empty()) {
    std::optional<FileUrlParts> parts = parse_file_url(url);
    if (!parts || !parts->host.empty()) return std::nullopt;
    return percent_decode_text(parts->path);
  }
  if (text == "~" || starts_with(text, "~/"))
    return (home_dir() / std::string(text.substr(std::min<size_t>(2, text.size())))).string();
  return std::string(text);
}

}  // namespace

bool is_record_path_spelling(std::string_view text) {
  const std::string lower = text_ascii_lower(trim_view(text));
  if (lower.empty()) return false;
  for (std::string_view scheme : {"file:", "local-file:", "zarvo-asset:"})
    if (starts_with(lower, scheme)) return true;
  // Any other scheme ("https:", "data:", "blob:") makes an address, not a
  // path; a single letter before the colon is a drive.
  size_t i = 0;
  while (i < lower.size() &&
         (is_ascii_alpha(lower[i]) || (i > 0 && (std::isdigit(static_cast<unsigned char>(lower[i])) ||
                                                 lower[i] == '+' || lower[i] == '-' || lower[i] == '.'))))
    ++i;
  return !(i >= 2 && i < lower.size() && lower[i] == ':');
}

Result<fs::path> record_path_inside(const fs::path& root, std::string_view text, const fs::path& from) {
  const std::string_view trimmed = trim_view(text);
  if (trimmed.empty() || !root.is_absolute() || trimmed.find('\0') != std::string_view::npos) return outside();
  if (!is_record_path_spelling(trimmed)) return outside();
  std::optional<std::string> spelled = spelled_path(trimmed);
  if (!spelled || spelled->empty()) return outside();
  // A drive or a network share ("C:\…", "\\host\…", "//host/…") names a file
  // of another machine.
  const std::string& s = *spelled;
  if ((s.size() >= 2 && is_ascii_alpha(s[0]) && s[1] == ':') || starts_with(s, "\\\\") || starts_with(s, "//"))
    return outside();
  fs::path inner;
  const fs::path path(s);
  if (path.is_absolute()) {
    fs::path base = root.lexically_normal();
    if (base.filename().empty() && base.has_relative_path()) base = base.parent_path();
    inner = path.lexically_normal().lexically_relative(base);
  } else {
    if (!from.empty() && !is_beneath_path(from)) return outside();
    inner = (from / path).lexically_normal();
  }
  // A trailing separator names the same place.
  if (!inner.empty() && inner.filename().empty()) inner = inner.parent_path();
  if (inner.empty() || inner == "." || !is_beneath_path(inner)) return outside();
  return inner;
}

}  // namespace zarvo
