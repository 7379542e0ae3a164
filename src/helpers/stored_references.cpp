// Stored file references rebased onto the record's folder, percent escapes
// and hash tags.
#include "helpers/stored_references.h"

#include <sys/stat.h>

#include <algorithm>

#include "helpers/file_url_parts.h"
#include "helpers/held_folder.h"
#include "helpers/record_path.h"
#include "helpers/stored_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:/..." or "C:\...": a path on a drive of another machine.
bool starts_with_drive(std::string_view text) {
  return text.size() >= 3 && is_ascii_alpha(text[0]) && text[1] == ':' && (text[2] == '/' || text[2] == '\\');
}

bool starts_with_network_prefix(std::string_view text) { return starts_with(text, "\\\\") || starts_with(text, "//"); }

// The last component of a path text, "\" and "/" both separating: none for a
// root, an empty text or a path ending in "..".
std::optional<std::string> last_component(std::string_view text) {
  std::string normal = replace_all(text, "\\", "/");
  std::string_view rest = normal;
  while (true) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    size_t slash = rest.rfind('/');
    std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (name == ".") {
      // "a/b/." names "b"; a lone "." names nothing.
      if (slash == std::string_view::npos) return std::nullopt;
      rest = rest.substr(0, slash);
      continue;
    }
    if (name.empty() || name == "..") return std::nullopt;
    if (name.size() == 2 && is_ascii_alpha(name[0]) && name[1] == ':' && slash == std::string_view::npos)
      return std::nullopt;  // a drive root ("C:") has no last component
    return std::string(name);
  }
}

// Something lies at the path, reached from "/" with no link followed on any
// part: a record of the workspace may name a link the agent's commands left,
// which would make the app answer for the file behind it.
bool exists_on_disk(const fs::path& path) {
  const fs::path inner = resolve_stored_path(path.string()).lexically_normal().relative_path();
  if (inner.empty() || !is_beneath_path(inner)) return false;
  Result<HeldFolder> root = HeldFolder::open_real("/");
  if (!root.ok()) return false;
  const std::optional<struct stat> there = root->entry(inner);
  return there && !S_ISLNK(there->st_mode);
}

// The file URL of what stands at `path` when it lies inside the workspace's
// folder `root`; a place outside is not looked at.
std::optional<std::string> existing_file_url(const fs::path& root, const fs::path& path) {
  const Result<fs::path> inner = record_path_inside(root, resolve_stored_path(path.string()).string());
  if (!inner.ok() || !exists_on_disk(root / *inner)) return std::nullopt;
  return path_to_file_url((root / *inner).string());
}

// Step 4: the path text a reference names, and whether it names a file on
// another machine (a file URL with a host other than localhost).
std::string reference_path_text(std::string_view trimmed) {
  std::string normal = replace_all(trimmed, "\\", "/");
  std::string url = starts_with(normal, "local-file:") ? "file:" + normal.substr(11) : normal;
  if (starts_with(url, "file:")) {
    if (auto parts = parse_file_url(url)) {
      std::string path = percent_decode_text(parts->path);
      if (path.size() >= 4 && path[0] == '/' && is_ascii_alpha(path[1]) && path[2] == ':' &&
          (path[3] == '/' || path[3] == '\\'))
        path.erase(0, 1);
      std::string host(trim_view(parts->host));
      if (host.empty() || text_ascii_lower(host) == "localhost") return path;
      return "//" + host + (path.empty() || path[0] != '/' ? "/" : "") + path;
    }
  }
  return percent_decode_text(trimmed);
}

}  // namespace

std::string percent_decode_text(std::string_view text) {
  std::string decoded = percent_decode(text);
  if (!is_valid_utf8(decoded)) return std::string(text);
  return decoded;
}

std::optional<std::string> resolve_local_path_reference(const fs::path& root, const fs::path& base, const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  std::string_view trimmed = trim_view(value->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;

  std::string path_text = reference_path_text(trimmed);
  std::string_view p = trim_view(path_text);
  // A drive-letter or network path names a file on another machine: here it
  // is only a hint for the rebasing steps, never opened as it stands.
  bool foreign = starts_with_network_prefix(p) || starts_with_drive(p);
  // "~" is the home folder, judged as any place named from "/".
  const bool from_home = p == "~" || starts_with(p, "~/");
  fs::path candidate = (foreign || from_home || starts_with(p, "/") || fs::path(path_text).is_absolute())
                           ? fs::path(path_text)
                           : base / path_text;
  if (!foreign)
    if (auto url = existing_file_url(root, candidate)) return url;

  std::optional<std::string> base_name = last_component(base.string());
  if (!base_name) return std::nullopt;
  std::string candidate_text = replace_all(candidate.string(), "\\", "/");
  size_t at = candidate_text.rfind("/" + *base_name + "/");
  if (at != std::string::npos) {
    std::string rest = candidate_text.substr(at + base_name->size() + 2);
    if (auto url = existing_file_url(root, base / rest)) return url;
  }
  if (auto name = last_component(candidate.string()))
    if (auto url = existing_file_url(root, base / *name)) return url;
  return std::nullopt;
}

std::vector<std::string> extract_hashtags(std::string_view text) {
  static constexpr std::string_view kTrimmed[] = {"!", "#", ",", ".", "?", "！", "，", "？", "。"};
  auto trim_marks = [](std::string_view word) {
    bool changed = true;
    while (changed && !word.empty()) {
      changed = false;
      for (std::string_view mark : kTrimmed) {
        if (starts_with(word, mark)) word.remove_prefix(mark.size()), changed = true;
        if (ends_with(word, mark)) word.remove_suffix(mark.size()), changed = true;
      }
    }
    return trim_view(word);
  };

  std::vector<std::string> tags;
  size_t hash = text.find('#');
  while (hash != std::string_view::npos) {
    size_t next = text.find('#', hash + 1);
    std::string_view part =
        text.substr(hash + 1, next == std::string_view::npos ? std::string_view::npos : next - hash - 1);
    hash = next;
    std::string_view line = part.substr(0, part.find('\n'));
    if (ends_with(line, "\r")) line.remove_suffix(1);
    // The first word: skip leading white space, stop at the next.
    size_t pos = 0, len = 0;
    while (pos < line.size() && is_space_char_at(line, pos, len)) pos += len;
    size_t end = pos;
    while (end < line.size() && !is_space_char_at(line, end, len)) end += text_char_length_at(line, end);
    if (end == pos) continue;
    std::string_view tag = trim_marks(line.substr(pos, end - pos));
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.emplace_back(tag);
  }
  return tags;
}

}  // namespace zarvo
