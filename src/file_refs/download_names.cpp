// Download names, numbered free names and the download folder.
#include "file_refs/download_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last path component; none when the text has no final name (".." or
// "C:" stay whole).
std::optional<std::string_view> last_component(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  if (parts.size() == 1 && parts.back().size() == 2 && parts.back()[1] == ':') return std::nullopt;
  return parts.back();
}

// Unicode code point of the character at `pos` (a stray byte gives itself).
uint32_t code_point_at(std::string_view text, size_t pos, size_t len) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (len == 1) return byte(0);
  if (len == 2) return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  if (len == 3) return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
}

bool is_refused_in_names(uint32_t c) {
  if (c < 32 || (c >= 127 && c <= 159)) return true;
  for (char r : std::string_view("\"*/:<>?\\|"))
    if (c == static_cast<unsigned char>(r)) return true;
  return false;
}

// (stem, extension) the way a file name splits at its last dot; a leading dot
// belongs to the stem.
std::pair<std::string, std::optional<std::string>> split_name(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {std::string(name), std::nullopt};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

}  // namespace

std::string safe_download_name(std::string_view wished, std::string_view fallback) {
  std::string_view text = trim_view(wished);
  if (auto last = last_component(text)) text = *last;
  std::string cleaned;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = text_char_length_at(text, pos);
    if (is_refused_in_names(code_point_at(text, pos, len))) cleaned.push_back('_');
    else cleaned.append(text.substr(pos, len));
    pos += len;
  }
  std::string_view rest = cleaned;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  rest = trim_view(rest);
  if (rest.empty()) return std::string(fallback);
  return std::string(rest);
}

std::string numbered_name(std::string_view name, unsigned n, std::string_view stem_fallback) {
  auto [stem, extension] = split_name(name);
  if (!is_valid_utf8(stem)) stem = std::string(stem_fallback);
  if (extension && !is_valid_utf8(*extension)) extension.reset();
  std::string out = stem + "-" + std::to_string(n);
  if (extension && !extension->empty()) out += "." + *extension;
  return out;
}

std::string unique_zip_entry_name(const std::string& name, std::set<std::string>& used) {
  if (used.insert(name).second) return name;
  for (unsigned n = 2;; ++n) {
    std::string candidate = numbered_name(name, n, "image");
    if (used.insert(candidate).second) return candidate;
  }
}

bool is_zip_extension(std::string_view extension) { return text_ascii_lower(extension) == "zip"; }

Result<CreatedFile> create_download_part(const fs::path& folder) {
  const fs::path part = download_part_in(folder, "asset");
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Error{errno_error_text(errno)};
  return CreatedFile{part, fd};
}

Result<fs::path> place_download_part(const fs::path& part, const std::string& name) {
  const fs::path folder = part.parent_path();
  // The rename that never replaces takes the name only when nothing is
  // there, so a file that appears between two tries is never overwritten.
  for (unsigned n = 1;; ++n) {
    const fs::path path = folder / (n == 1 ? name : numbered_name(name, n, "generated-asset"));
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return path;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return Error{errno_error_text(errno)};
    // A file system without that rename: a second link is as exclusive.
    if (::link(part.c_str(), path.c_str()) == 0) {
      ::unlink(part.c_str());
      return path;
    }
    if (errno != EEXIST) return Error{errno_error_text(errno)};
  }
}

std::optional<fs::path> user_download_dir() { return xdg_user_dir("DOWNLOAD"); }

Result<fs::path> download_folder() {
  fs::path folder;
  if (auto named = user_download_dir()) {
    folder = *named;
  } else {
    const fs::path home = home_dir();
    if (!home.is_absolute()) return Error{"找不到下载文件夹：不知道主文件夹在哪里"};
    folder = home / "Downloads";
  }
  // Made as the person's own: no other local user reads what lands there.
  ZARVO_TRY_STATUS(create_private_dirs(folder));
  return folder;
}

}  // namespace zarvo
