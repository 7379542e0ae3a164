// The JSON file reader and folder listings shared by the workspace loaders.
#include "helpers/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

std::optional<std::string> read_regular_file_bytes(const fs::path& path) {
  // Only a regular file is read: a folder cannot be, and a named pipe under
  // a file's name would hold the reading of the whole space.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::optional<Json> read_json_file(const fs::path& path) {
  std::optional<std::string> bytes = read_regular_file_bytes(path);
  if (!bytes) return std::nullopt;
  return parse_json_value(*bytes);
}

std::vector<fs::directory_entry> list_folder_entries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  return entries;
}

std::string entry_name_text(const fs::path& path) { return utf8_lossy(path.filename().string()); }

std::vector<std::string> list_folder_entry_names(const fs::path& folder, size_t limit) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : list_folder_entries(folder)) {
    if (names.size() >= limit) break;
    std::error_code ec;
    std::string name = entry_name_text(entry.path());
    if (fs::is_directory(entry.path(), ec)) name += "/";
    names.push_back(std::move(name));
  }
  return names;
}

bool is_json_file_entry(const fs::directory_entry& entry) {
  std::error_code ec;
  return fs::is_regular_file(entry.path(), ec) && entry.path().extension() == ".json";
}

std::optional<Json> read_json_beneath(const HeldFolder& folder, const std::filesystem::path& inner, uint64_t limit) {
  auto text = folder.read_file(inner, limit);
  if (!text.ok() || !*text) return std::nullopt;
  return parse_json_value(**text);
}

std::optional<struct stat> entry_at_real_path(const fs::path& path) {
  if (!path.is_absolute() || !path.has_filename()) return std::nullopt;
  Result<HeldFolder> above = HeldFolder::open_real(path.parent_path().lexically_normal());
  if (!above.ok()) return std::nullopt;
  return above->entry(path.filename());
}

HeldFolder hold_folder_for_reads(const fs::path& dir) {
  std::error_code ec;
  const fs::path parent = fs::canonical(dir.parent_path(), ec);
  if (ec || dir.filename().empty()) return HeldFolder();
  Result<HeldFolder> root = HeldFolder::open_real(parent);
  if (!root.ok()) return HeldFolder();
  const HeldFolder held = held_subfolder(*root, dir.filename());
  if (!held.held()) return HeldFolder();
  // Known by the name it was asked by, as the records read beneath it were.
  return HeldFolder::adopt(OwnedFd(::fcntl(held.fd(), F_DUPFD_CLOEXEC, 0)), dir);
}

HeldFolder held_subfolder(const HeldFolder& folder, const fs::path& inner) {
  Result<HeldFolder> opened = folder.folder(inner);
  if (!opened.ok()) return HeldFolder();
  return std::move(opened).value();
}

std::vector<FolderEntry> held_plain_entries(const HeldFolder& folder, const fs::path& inner) {
  Result<std::vector<FolderEntry>> entries = folder.entries(inner);
  if (!entries.ok()) return {};
  std::erase_if(*entries,
                [](const FolderEntry& entry) { return !S_ISDIR(entry.info.st_mode) && !S_ISREG(entry.info.st_mode); });
  return std::move(entries).value();
}

std::vector<std::string> held_entry_names(const HeldFolder& folder, const fs::path& inner, size_t limit) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : held_plain_entries(folder, inner)) {
    if (names.size() >= limit) break;
    std::string name = utf8_lossy(entry.name);
    if (S_ISDIR(entry.info.st_mode)) name += "/";
    names.push_back(std::move(name));
  }
  return names;
}

bool is_json_file_entry(const FolderEntry& entry) {
  return S_ISREG(entry.info.st_mode) && fs::path(entry.name).extension() == ".json";
}

}  // namespace zarvo
