// Knowledge paths, patterns, the confined walk and the confined opener.
#include "tools/knowledge_search/knowledge_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "core/paths.h"
#include "helpers/folder_beneath.h"
#include "file_refs/opened_subfolders.h"
#include "helpers/json_members.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAbsolute = "absolute paths are not allowed";
constexpr std::string_view kTraversal = "parent directory traversal is not allowed";

// "C:", "c:foo" and the like: a drive prefix, refused as text on every system.
bool has_drive_prefix(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

int64_t modified_millis(const struct stat& info) {
  const int64_t ms = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return ms < 0 ? 0 : ms;
}

std::optional<std::string> extension_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  fs::path root;                    // as given: relative paths are taken from it
  fs::path real_root;               // where every followed link must stay
  const OpenedFolder& opened_root;  // every folder is listed beneath it
  const GlobPattern& pattern;
  std::vector<KnowledgeFileEntry>& out;
  std::set<FolderId> visited;

  void add_file(const fs::path& path, const struct stat& info) {
    std::string relative = path_display_text(path.lexically_relative(root));
    if (relative.empty() || relative.starts_with("..")) relative = path_display_text(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (!pattern.matches(relative)) return;
    KnowledgeFileEntry entry;
    entry.absolute_path = path;
    entry.relative_path = std::move(relative);
    const std::string name = path.filename().string();
    if (is_valid_utf8(name)) entry.name = name;
    entry.extension = extension_of(name);
    entry.size = static_cast<uint64_t>(info.st_size);
    entry.modified_ms = modified_millis(info);
    out.push_back(std::move(entry));
  }

  Status folder(const fs::path& dir, const struct stat& dir_info) {
    if (!visited.insert({dir_info.st_dev, dir_info.st_ino}).second) return ok_status();  // a link cycle
    ZARVO_TRY_ASSIGN(std::optional<std::vector<std::string>> names, folder_names_beneath(dir, opened_root));
    if (!names) return ok_status();  // exchanged for a link that leads out since it was seen
    for (const std::string& name : *names) {
      const fs::path path = dir / name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0) return make_error(errno_error_text(errno));
      if (S_ISLNK(info.st_mode)) {
        // Followed only when its target stays inside the root; a dangling
        // link or one that leads out is passed by.
        auto target = knowledge_real_path(path);
        if (!target || !path_lies_within(*target, real_root) || ::stat(target->c_str(), &info) != 0) continue;
      }
      if (S_ISDIR(info.st_mode)) {
        ZARVO_TRY_STATUS(folder(path, info));
      } else if (S_ISREG(info.st_mode)) {
        add_file(path, info);
      }
    }
    return ok_status();
  }
};

}  // namespace

KnowledgeFile& KnowledgeFile::operator=(KnowledgeFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

KnowledgeFile::~KnowledgeFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string normalize_knowledge_path(KnowledgeScopeKind kind, std::string_view text) {
  std::string path = replace_all(trim_view(text), "\\", "/");
  if (path.empty() || kind != KnowledgeScopeKind::Workspace) return path;
  std::string_view rest = path;
  if (rest.size() >= 10 && rest.starts_with("knowledge/")) rest.remove_prefix(10);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest == "knowledge") return "";
  return std::string(rest);
}

Result<fs::path> resolve_knowledge_path(const fs::path& root, std::string_view relative) {
  if (relative.empty()) return root;
  if (relative.front() == '/' || relative.front() == '\\' || has_drive_prefix(relative)) {
    return make_error(std::string(kAbsolute));
  }
  fs::path joined = root;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return make_error(std::string(kTraversal));
    joined /= std::string(part);
  }
  return joined;
}

std::string path_display_text(const fs::path& path) { return utf8_lossy(path.native()); }

bool is_text_like_extension(const fs::path& path) {
  auto ext = extension_of(path.filename().string());
  if (!ext) return false;
  static constexpr std::array<std::string_view, 17> kText = {"md",  "js",   "ts",   "txt",  "yml",     "csv",
                                                             "tsv", "srt",  "vtt",  "htm",  "xml",     "jsx",
                                                             "tsx", "json", "yaml", "html", "markdown"};
  const std::string lower = text_ascii_lower(*ext);
  return std::find(kText.begin(), kText.end(), lower) != kText.end();
}

Result<std::string> knowledge_path_pattern(const KnowledgeScope& scope, const std::string& path_argument) {
  const std::string normalized = normalize_knowledge_path(scope.kind, path_argument);
  ZARVO_TRY_ASSIGN(fs::path resolved, resolve_knowledge_path(scope.root, normalized));
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0) return make_error("knowledge path does not exist: " + normalized);
  if (!S_ISDIR(info.st_mode)) return normalized;
  if (normalized.empty()) return std::string("**/*");
  std::string_view base = normalized;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + "/**/*";
}

Result<std::string> knowledge_search_pattern(const KnowledgeScope& scope, const Json& input) {
  if (auto pattern = json_non_empty_string(input, "pattern")) return normalize_knowledge_path(scope.kind, *pattern);
  if (auto path = json_non_empty_string(input, "path")) return knowledge_path_pattern(scope, *path);
  return std::string("**/*");
}

Result<GlobPattern> compile_knowledge_pattern(std::string_view pattern) {
  auto compiled = GlobPattern::compile(is_blank(pattern) ? std::string_view("**/*") : pattern);
  if (!compiled.ok()) return make_error("invalid glob pattern: " + compiled.error());
  return compiled;
}

std::optional<fs::path> knowledge_real_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

bool path_lies_within(const fs::path& inner, const fs::path& outer) { return real_path_lies_within(inner, outer); }

std::optional<fs::path> judged_root_real_path(const fs::path& root) {
  auto real = knowledge_real_path(root);
  fs::path named = root.lexically_normal();
  if (!named.has_filename() && named.has_parent_path() && named != named.root_path()) named = named.parent_path();
  if (!real || *real != named) return std::nullopt;
  return real;
}

Result<std::vector<KnowledgeFileEntry>> walk_knowledge_files(const fs::path& root, const GlobPattern& pattern) {
  std::vector<KnowledgeFileEntry> out;
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return make_error(errno_error_text(errno));
  if (!S_ISDIR(info.st_mode)) return make_error(errno_error_text(ENOTDIR));
  auto real_root = judged_root_real_path(root);
  if (!real_root) return make_error(std::string(kTraversal));
  // The judged root opened with no link on the way; the walk lists beneath it.
  ZARVO_TRY_ASSIGN(OwnedFd root_fd, open_real_folder(*real_root));
  const OpenedFolder opened_root{std::move(root_fd), root, *real_root};
  Walk walk{root, *real_root, opened_root, pattern, out, {}};
  ZARVO_TRY_STATUS(walk.folder(root, info));
  return out;
}

Result<std::vector<KnowledgeFileEntry>> sorted_knowledge_files(const fs::path& root, const GlobPattern& pattern) {
  ZARVO_TRY_ASSIGN(auto files, walk_knowledge_files(root, pattern));
  std::sort(files.begin(), files.end(),
            [](const KnowledgeFileEntry& a, const KnowledgeFileEntry& b) { return a.relative_path < b.relative_path; });
  return files;
}

namespace {

// The checks and the open of `open_knowledge_file`, over real paths found
// by the caller.
Result<KnowledgeFile> open_checked_file(const fs::path& joined, const std::string& relative, bool open_file,
                                        const std::function<std::optional<fs::path>()>& real_root,
                                        const std::function<std::optional<fs::path>()>& real_file_of) {
  struct stat info {};
  if (::stat(joined.c_str(), &info) != 0) return make_error("knowledge file does not exist: " + relative);
  auto root = real_root();
  auto real_file = real_file_of();
  if (!root || !real_file || !path_lies_within(*real_file, *root)) {
    return make_error(std::string(kTraversal));
  }
  const std::string not_a_file = "knowledge path is not a file: " + relative;
  if (!S_ISREG(info.st_mode)) return make_error(not_a_file);
  if (!open_file) return KnowledgeFile(-1, static_cast<uint64_t>(info.st_size));
  // The real path, opened without following a link swapped in since and
  // without blocking, is checked once more on the open descriptor.
  const int fd = ::open(real_file->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return make_error(errno_error_text(errno));
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    return make_error(errno_error_text(err));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return make_error(not_a_file);
  }
  // Where the descriptor really lies, judged against the root once more: a
  // folder on the way swapped for a link between the check and the open
  // leads nowhere else.
  auto opened_at = knowledge_real_path(opened_descriptor_name(fd));
  if (!opened_at || !path_lies_within(*opened_at, *root)) {
    ::close(fd);
    return make_error(std::string(kTraversal));
  }
  return KnowledgeFile(fd, static_cast<uint64_t>(info.st_size));
}

}  // namespace

Result<KnowledgeFile> open_knowledge_file(const fs::path& root, const fs::path& joined, const std::string& relative,
                                          bool open_file) {
  return open_checked_file(
      joined, relative, open_file, [&] { return judged_root_real_path(root); },
      [&] { return knowledge_real_path(joined); });
}

const std::optional<fs::path>& KnowledgeRealPaths::real_root() {
  if (!real_root_) real_root_ = judged_root_real_path(root_);
  return *real_root_;
}

std::optional<fs::path> KnowledgeRealPaths::real_path(const fs::path& path) {
  struct stat info {};
  const fs::path name = path.filename();
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || name.empty() || name == "." || name == "..")
    return knowledge_real_path(path);
  const std::string folder = path.parent_path().native();
  auto found = folders_.find(folder);
  if (found == folders_.end()) found = folders_.emplace(folder, knowledge_real_path(path.parent_path())).first;
  if (!found->second) return std::nullopt;
  return *found->second / name;
}

Result<KnowledgeFile> open_knowledge_file(KnowledgeRealPaths& paths, const fs::path& joined,
                                          const std::string& relative) {
  return open_checked_file(
      joined, relative, true, [&] { return paths.real_root(); }, [&] { return paths.real_path(joined); });
}

}  // namespace zarvo
