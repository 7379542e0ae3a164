// Finding the plugin root, unpacking archives and copying plugin trees (see
// plugin_package_files.h).
#include "plugins/plugin_package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "document_parse/zip_reader.h"
#include "file_refs/opened_files.h"
#include "helpers/folder_beneath.h"
#include "plugins/plugin_manifest.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

std::string too_many_entries_text(const PluginPackageCaps& caps) {
  return "plugin package is too large: more than " + std::to_string(caps.max_entries) + " entries";
}
std::string too_many_bytes_text(const PluginPackageCaps& caps) {
  return "plugin package is too large: more than " + std::to_string(caps.max_bytes) + " bytes";
}

// What an unpack or a copy has written so far.
struct Tally {
  const PluginPackageCaps& caps;
  uint64_t entries = 0;
  uint64_t bytes = 0;

  Status count_entry() {
    if (++entries > caps.max_entries) return make_error(too_many_entries_text(caps));
    return ok_status();
  }
  Status count_bytes(uint64_t more) {
    bytes += more;
    if (bytes > caps.max_bytes) return make_error(too_many_bytes_text(caps));
    return ok_status();
  }
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The enclosed components of an archive name ("." and empty ones dropped,
// ".." applied), or nothing when the name leaves its folder.
std::optional<std::vector<std::string>> enclosed_components(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  bool first = true;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    start = end + 1;
    // A drive prefix ("C:") names another root.
    if (first && part.size() >= 2 && part[1] == ':' &&
        ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')))
      return std::nullopt;
    first = false;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  return parts;
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

Status unpack_entry(zip_t* archive, zip_uint64_t index, const fs::path& output, Tally& tally) {
  std::error_code ec;
  fs::create_directories(output.parent_path(), ec);
  if (ec) return make_error(io_error_text(ec));
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return make_error(zip_strerror(archive));
  Fd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) return make_error(errno_error_text(errno));
  std::vector<char> buffer(1 << 18);
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return make_error(zip_file_strerror(entry.get()));
    if (got == 0) break;
    ZARVO_TRY_STATUS(tally.count_bytes(static_cast<uint64_t>(got)));
    ZARVO_TRY_STATUS(write_all_to_fd(out.get(), std::string_view(buffer.data(), static_cast<size_t>(got))));
  }
  return ok_status();
}

// The file `name` of the folder `from` copied to a new file of the same name
// in `to`, through the descriptors, never through a link.
Status copy_file_counted(int from, int to, const std::string& name, const fs::path& source, Tally& tally) {
  Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.get() < 0 && errno == ELOOP)
    return make_error("plugin packages must not contain symlinks: " + source.string());
  if (in.get() < 0) return make_error(errno_error_text(errno));
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return make_error(errno_error_text(errno));
  if (!S_ISREG(info.st_mode))
    return make_error("plugin packages must contain only files and folders: " + source.string());
  Fd out(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) return make_error(errno_error_text(errno));
  bool plain = false;
  std::vector<char> buffer;
  for (;;) {
    ssize_t moved = 0;
    if (!plain) {
      moved = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, size_t{1} << 22, 0);
      if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        plain = true;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(1 << 18);
      moved = ::read(in.get(), buffer.data(), buffer.size());
      if (moved > 0) ZARVO_TRY_STATUS(write_all_to_fd(out.get(), std::string_view(buffer.data(), size_t(moved))));
    }
    if (moved < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    if (moved == 0) break;
    ZARVO_TRY_STATUS(tally.count_bytes(static_cast<uint64_t>(moved)));
  }
  return ok_status();
}

// The folder `from` copied into `to`, walked beneath its descriptor: every
// folder opened without following a link, a link anywhere refused (one that
// took a folder's place since it was listed too).
Status copy_tree(int from, int to, const fs::path& source, Tally& tally) {
  auto entries = folder_entries(from);
  if (!entries.ok()) return make_error(entries.error());
  for (const FolderEntry& entry : *entries) {
    const fs::path path = source / entry.name;
    ZARVO_TRY_STATUS(tally.count_entry());
    const mode_t type = entry.info.st_mode & S_IFMT;
    if (type == S_IFLNK) return make_error("plugin packages must not contain symlinks: " + path.string());
    if (type == S_IFREG) {
      ZARVO_TRY_STATUS(copy_file_counted(from, to, entry.name, path, tally));
      continue;
    }
    if (type != S_IFDIR) return make_error("plugin packages must contain only files and folders: " + path.string());
    auto inner = open_folder_beneath(from, entry.name);
    if (!inner.ok() && inner.error_kind() == ErrorKind::Refused)
      return make_error("plugin packages must not contain symlinks: " + path.string());
    if (!inner.ok()) return make_error(inner.error());
    if (::mkdirat(to, entry.name.c_str(), 0755) != 0) return make_error(errno_error_text(errno));
    auto made = open_folder_beneath(to, entry.name);
    if (!made.ok()) return make_error(made.error());
    ZARVO_TRY_STATUS(copy_tree(inner->fd, made->fd, path, tally));
  }
  return ok_status();
}

}  // namespace

bool is_enclosed_archive_name(std::string_view name) { return enclosed_components(name).has_value(); }

Result<fs::path> find_plugin_root(const fs::path& folder) {
  if (find_plugin_manifest_path(folder)) return folder;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(io_error_text(ec));
  std::vector<fs::path> candidates;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(io_error_text(ec));
    std::error_code st;
    if (it->symlink_status(st).type() != fs::file_type::directory) continue;
    if (find_plugin_manifest_path(it->path())) candidates.push_back(it->path());
  }
  if (ec) return make_error(io_error_text(ec));
  if (candidates.empty()) return make_error("plugin source does not contain .zarvo-plugin/plugin.json");
  if (candidates.size() > 1) return make_error("plugin archive contains multiple plugin roots");
  return candidates.front();
}

namespace {

Result<fs::path> extract_opened_archive(std::unique_ptr<zip_t, ZipCloser> archive, const fs::path& staging,
                                        const PluginPackageCaps& caps);

}  // namespace

Result<fs::path> extract_plugin_archive(const fs::path& archive_path, const fs::path& staging,
                                        const PluginPackageCaps& caps) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &code));
  if (!archive) return make_error(zip_error_code_text(code));
  return extract_opened_archive(std::move(archive), staging, caps);
}

Result<fs::path> extract_plugin_archive(const OpenedFile& opened, const fs::path& staging,
                                        const PluginPackageCaps& caps) {
  // The archive is read through a descriptor of its own onto the file
  // opened, which the archive reader owns and closes.
  const int own = ::fcntl(opened.file.fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return make_error(errno_error_text(errno));
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(own, 0, &code));
  if (!archive) {
    ::close(own);
    return make_error(zip_error_code_text(code));
  }
  return extract_opened_archive(std::move(archive), staging, caps);
}

namespace {

Result<fs::path> extract_opened_archive(std::unique_ptr<zip_t, ZipCloser> archive, const fs::path& staging,
                                        const PluginPackageCaps& caps) {
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return make_error(zip_strerror(archive.get()));
  if (static_cast<uint64_t>(count) > caps.max_entries) return make_error(too_many_entries_text(caps));

  // Every name is checked before anything is written.
  struct Planned {
    zip_uint64_t index;
    fs::path relative;
    bool folder;
  };
  std::vector<Planned> plan;
  plan.reserve(static_cast<size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    if (!raw) return make_error(zip_strerror(archive.get()));
    std::string_view name(raw);
    auto parts = enclosed_components(name);
    if (!parts) return make_error("archive contains an unsafe path: " + std::string(name));
    fs::path relative;
    for (const auto& part : *parts) relative /= part;
    plan.push_back({i, std::move(relative), name.ends_with('/')});
  }

  fs::path extracted = staging / "extracted";
  std::error_code ec;
  fs::create_directories(extracted, ec);
  if (ec) return make_error(io_error_text(ec));
  Tally tally{caps};
  for (const Planned& entry : plan) {
    ZARVO_TRY_STATUS(tally.count_entry());
    fs::path output = extracted / entry.relative;
    if (entry.folder || entry.relative.empty()) {
      fs::create_directories(output, ec);
      if (ec) return make_error(io_error_text(ec));
      continue;
    }
    ZARVO_TRY_STATUS(unpack_entry(archive.get(), entry.index, output, tally));
  }
  return find_plugin_root(extracted);
}

}  // namespace

Status copy_plugin_tree(const fs::path& source, const fs::path& target, const PluginPackageCaps& caps) {
  Tally tally{caps};
  // The source opened once with no link on the way, and copied beneath it.
  ZARVO_TRY_ASSIGN(OpenedFolder from, open_named_folder(source));
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return make_error(io_error_text(ec));
  Fd to(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (to.get() < 0) return make_error(errno_error_text(errno));
  return copy_tree(from.folder.fd, to.get(), source, tally);
}

}  // namespace zarvo
