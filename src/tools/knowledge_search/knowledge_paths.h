// Paths of the knowledge tool: normalising a `knowledge://` path, joining it
// under the scope's root without leaving it, the glob patterns over relative
// paths, and the walk that lists a scope's files. The walk and the file
// opener confine themselves by real path: a link is followed only when its
// target stays inside the root, and only regular files are opened, without
// ever blocking on a named pipe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/knowledge_search/knowledge_scope.h"
#include "tools/workspace_search/glob_pattern.h"

namespace zarvo {

struct KnowledgeFileEntry {
  std::filesystem::path absolute_path;
  std::string relative_path;  // "/" between parts
  std::string name;           // empty when not valid UTF-8
  std::optional<std::string> extension;
  uint64_t size = 0;
  int64_t modified_ms = 0;
};

std::string normalize_knowledge_path(KnowledgeScopeKind kind, std::string_view text);
// root / path, refusing absolute paths ("absolute paths are not allowed",
// drive and share prefixes included) and ".." ("parent directory traversal
// is not allowed"). Lexical: nothing is read from the disk.
Result<std::filesystem::path> resolve_knowledge_path(const std::filesystem::path& root, std::string_view relative);
// The path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_display_text(const std::filesystem::path& path);
// One of the 17 text extensions, ASCII case ignored.
bool is_text_like_extension(const std::filesystem::path& path);

// The pattern a `path` argument stands for: "**/*" for the root, "<dir>/**/*"
// for a folder, the path itself for a file; "knowledge path does not exist: "
// when nothing is there.
Result<std::string> knowledge_path_pattern(const KnowledgeScope& scope, const std::string& path_argument);
// The search's pattern: `pattern`, else `path`, else "**/*".
Result<std::string> knowledge_search_pattern(const KnowledgeScope& scope, const Json& input);
// The compiled pattern ("**/*" for a blank text), or "invalid glob pattern: …".
Result<GlobPattern> compile_knowledge_pattern(std::string_view pattern);

// The real path of a scope's root, which is the root itself as the scope
// judged it (`resolve_knowledge_scope` keeps a real path): none when the
// root leads elsewhere now (a folder on its way swapped for a link since) or
// is gone. The walk and the file opener read beneath it alone.
std::optional<std::filesystem::path> judged_root_real_path(const std::filesystem::path& root);

// Every regular file under `root` whose relative path matches, in listing
// order; an unreadable folder or entry gives the system's error text.
Result<std::vector<KnowledgeFileEntry>> walk_knowledge_files(const std::filesystem::path& root,
                                                             const GlobPattern& pattern);
// The same sorted by relative path, byte order.
Result<std::vector<KnowledgeFileEntry>> sorted_knowledge_files(const std::filesystem::path& root,
                                                               const GlobPattern& pattern);

// An open regular file of a scope, closed when destroyed.
class KnowledgeFile {
 public:
  KnowledgeFile() = default;
  explicit KnowledgeFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  KnowledgeFile(KnowledgeFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  KnowledgeFile& operator=(KnowledgeFile&& other) noexcept;
  KnowledgeFile(const KnowledgeFile&) = delete;
  KnowledgeFile& operator=(const KnowledgeFile&) = delete;
  ~KnowledgeFile();
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The file at `joined` (root / relative), checked in order: it exists
// ("knowledge file does not exist: <relative>"), its real path lies under
// the root's real path ("parent directory traversal is not allowed"), and it
// is a regular file ("knowledge path is not a file: <relative>"). The open
// never blocks; with `open_file` false only the checks run (fd stays -1).
Result<KnowledgeFile> open_knowledge_file(const std::filesystem::path& root, const std::filesystem::path& joined,
                                          const std::string& relative, bool open_file = true);

// Real paths for opening many files of one scope: the root's and each
// folder's resolved once, a file's made from its folder's unless the file
// itself is a link (then resolved on its own).
class KnowledgeRealPaths {
 public:
  explicit KnowledgeRealPaths(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }
  const std::optional<std::filesystem::path>& real_root();
  std::optional<std::filesystem::path> real_path(const std::filesystem::path& path);

 private:
  std::filesystem::path root_;
  std::optional<std::optional<std::filesystem::path>> real_root_;
  std::map<std::string, std::optional<std::filesystem::path>> folders_;
};

// `open_knowledge_file` with the real paths taken from `paths`.
Result<KnowledgeFile> open_knowledge_file(KnowledgeRealPaths& paths, const std::filesystem::path& joined,
                                          const std::string& relative);

// Real path of `path`, or none.
std::optional<std::filesystem::path> knowledge_real_path(const std::filesystem::path& path);
// True when `inner` is `outer` or lies below it (both real paths).
bool path_lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace zarvo
