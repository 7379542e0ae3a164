// File and JSON-file utilities.
#include "helpers/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>


#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

Result<std::filesystem::path> ensure_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error{io_error_text(ec)};
  return dir;
}

Status ensure_parent_dir(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return ok_status();
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

Status write_text_file(const std::filesystem::path& path, std::string_view text) {
  ZARVO_TRY_STATUS(ensure_parent_dir(path));
  return write_file_atomic(path, text);
}

Status save_json_file(const std::filesystem::path& path, const Json& value) {
  return write_text_file(path, json_pretty_text(value));
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  // Only a regular file, opened without blocking: a pipe at the name would
  // hold its reader until someone writes to it.
  std::optional<std::string> text = read_regular_file_bytes(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

Json read_json_or_default(const std::filesystem::path& path, Json fallback) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fallback;
  auto text = read_utf8_file(path);
  if (!text) return fallback;
  auto value = parse_json_value(*text);
  return value ? std::move(*value) : std::move(fallback);
}

std::optional<std::string> safe_relative_path(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string unified = replace_all(text, "\\", "/");
  if (unified[0] == '/') return std::nullopt;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t at = unified.find('/', start);
    std::string_view part =
        std::string_view(unified).substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (first && part.size() == 2 && part[1] == ':' &&
        ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')))
      return std::nullopt;
    first = false;
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return unified;
}

std::optional<std::string> read_relative_text_file(const std::filesystem::path& root, std::string_view relative) {
  auto safe = safe_relative_path(relative);
  if (!safe) return std::nullopt;
  return read_utf8_file(root / *safe);
}

Json read_relative_json_or_default(const std::filesystem::path& root, std::string_view relative, Json fallback) {
  auto text = read_relative_text_file(root, relative);
  if (!text) return fallback;
  auto value = parse_json_value(*text);
  return value ? std::move(*value) : std::move(fallback);
}

Status write_package_entry(const std::filesystem::path& folder, std::string_view entry, std::string_view text) {
  auto safe = safe_relative_path(entry);
  if (!safe) return Error{"Invalid package entry"};
  return write_text_file(folder / *safe, text);
}

Status write_package_json_entry(const std::filesystem::path& folder, std::string_view entry, const Json& value) {
  return write_package_entry(folder, entry, json_pretty_text(value));
}

Status write_package_file(const HeldFolder& folder, std::string_view entry, std::string_view text) {
  auto safe = safe_relative_path(entry);
  if (!safe) return Error{"Invalid package entry"};
  return folder.write_file(*safe, text);
}

Status write_package_json_file(const HeldFolder& folder, std::string_view entry, const Json& value) {
  return write_package_file(folder, entry, json_pretty_text(value));
}

Result<std::filesystem::path> claim_new_file(const std::filesystem::path& dir,
                                             const std::function<std::string(int attempt)>& name_of) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path path = dir / name_of(attempt);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Error{errno_error_text(errno)};
    }
    ::close(fd);
    return path;
  }
  return Error{"could not choose a new file name in " + dir.string()};
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& dir,
                                             const std::function<std::string(int attempt)>& name_of,
                                             std::string_view bytes) {
  ZARVO_TRY_ASSIGN(std::filesystem::path file, claim_new_file(dir, name_of));
  // The claimed empty file is ours alone; the bytes replace it whole.
  if (Status written = write_file_atomic(file, bytes); !written.ok()) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return std::move(written).take_error();
  }
  return file;
}

}  // namespace zarvo
