// The rules are by the program's name: the interpreters (Python, Node, the
// shells, Perl, Ruby, PHP), git, and the package tools that read a
// project's configuration. For a server's approval a file beside a script
// is told by its version (device, inode, size, modification and status
// change times: a rewrite always moves the status change time), the script
// itself by its SHA-256. For an escalation every file pinned is told by the
// SHA-256 of its copy, never by its version: the same bytes written again
// are the same code, and what runs is the copy.
#include "helpers/writable_code.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "helpers/file_digest_cache.h"
#include "helpers/file_hash.h"
#include "helpers/folder_beneath.h"
#include "helpers/inert_words.h"
#include "helpers/kernel_path.h"
#include "helpers/owned_fd.h"
#include "helpers/path_containment.h"
#include "helpers/path_list.h"
#include "helpers/sandboxed_child.h"
#include "helpers/shell_text_commands.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// A walk of a script's folder stops past this many entries, or at a folder
// this many levels down: what it would still have to look at is not
// pinned, and the grant is for once only, saying which bound it met.
constexpr size_t kWalkEntryLimit = 4000;
constexpr int kWalkDepthLimit = 16;
// A server's walk looks no deeper than this and goes on (its approval is
// kept until its files change; the code it runs with the network is its
// own copy, bounded where it is made).
constexpr int kServerWalkDepth = 8;
// A file named past this size is told by its version, not read whole.
constexpr uintmax_t kDigestByteLimit = uintmax_t{16} << 20;

enum class WalkEnd {
  kWhole,
  kTooMany,  // past the entry bound
  kTooDeep,  // a folder below the depth bound
  kStopped,  // the visitor stopped it
};

// A folder left out of what a script imports by name from its folder: one
// whose name holds "." is no part of a module's name (".venv",
// "python3.11", "x.dist-info"), and a virtual environment (marked by its
// pyvenv.cfg) is a program's packages, not the script's. A script run from
// its copy cannot import what the copy leaves out.
bool beyond_python_names(const fs::directory_entry& entry) {
  std::error_code kind;
  if (!entry.is_directory(kind) || entry.is_symlink(kind)) return false;
  return entry.path().filename().string().find('.') != std::string::npos ||
         fs::is_regular_file(entry.path() / "pyvenv.cfg", kind);
}

// Walks `root` within the bounds above, Python's caches left out where
// `skip_caches`, handing each entry to `visit` (which stops the walk by
// answering false). `python_names`: the folders Python's import by name
// cannot enter are left out, a virtual environment's packages with them
// (`beyond_python_names`). `ec` says whether a folder could not be read. A
// server's walk (`deep_is_end` false) looks no deeper than its own bound and
// goes on.
template <typename Visit>
WalkEnd walk_within_bounds(const fs::path& root, bool skip_caches, bool deep_is_end, std::error_code& ec, Visit visit,
                           bool python_names = false) {
  size_t seen = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if ((skip_caches && it->path().filename().string() == "__pycache__") ||
        (python_names && beyond_python_names(*it))) {
      it.disable_recursion_pending();
      continue;
    }
    if (++seen > kWalkEntryLimit) return WalkEnd::kTooMany;
    if (!deep_is_end && it.depth() >= kServerWalkDepth) it.disable_recursion_pending();
    if (deep_is_end && it.depth() >= kWalkDepthLimit) {
      std::error_code kind;
      if (it->is_directory(kind) && !it->is_symlink(kind)) return WalkEnd::kTooDeep;
    }
    if (!visit(*it)) return WalkEnd::kStopped;
  }
  return WalkEnd::kWhole;
}

// Why a walk did not take in the whole folder, in the card's words.
std::string walk_shortfall(WalkEnd end) {
  if (end == WalkEnd::kTooDeep)
    return "该目录中的文件夹超过 " + std::to_string(kWalkDepthLimit) + " 层，应用不再往下核对";
  return "该目录文件过多，无法逐一核对";
}

enum class Interpreter { kNone, kPython, kNode, kShell, kOther };

constexpr std::array<std::string_view, 3> kPythonModules{".py", ".pyc", ".so"};
constexpr std::array<std::string_view, 8> kNodeModules{".js", ".mjs", ".cjs", ".json", ".node", ".ts", ".mts", ".cts"};

struct ProjectFiles {
  std::string_view tool;
  std::vector<std::string_view> names;
};

// The files of a project (in the working folder and the folders above it)
// that tell a package tool what to run or where to fetch from.
const std::vector<ProjectFiles>& project_file_table() {
  static const std::vector<ProjectFiles> table{
      {"npm", {".npmrc", "package.json"}},
      {"npx", {".npmrc", "package.json"}},
      {"pnpm", {".npmrc", "package.json", ".pnpmfile.cjs"}},
      {"pnpx", {".npmrc", "package.json", ".pnpmfile.cjs"}},
      {"yarn", {".npmrc", ".yarnrc", ".yarnrc.yml", "package.json"}},
      {"pip", {"pip.conf", "setup.py", "setup.cfg", "pyproject.toml"}},
      {"pip3", {"pip.conf", "setup.py", "setup.cfg", "pyproject.toml"}},
      {"uv", {"uv.toml", "pyproject.toml", "setup.py"}},
      {"uvx", {"uv.toml", "pyproject.toml"}},
      {"cargo", {".cargo/config.toml", ".cargo/config", "Cargo.toml", "build.rs"}},
      {"go", {"go.mod", "go.work"}},
  };
  return table;
}

bool all_version_chars(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// "python3.11" is Python, "perl5.36" Perl.
Interpreter interpreter_of(std::string_view name) {
  for (std::string_view python : {"python", "pypy"})
    if (name.starts_with(python) && all_version_chars(name.substr(python.size()))) return Interpreter::kPython;
  for (std::string_view node : {"node", "nodejs", "bun", "deno"})
    if (name == node) return Interpreter::kNode;
  for (std::string_view shell : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"})
    if (name == shell) return Interpreter::kShell;
  for (std::string_view other : {"perl", "ruby", "php"})
    if (name.starts_with(other) && all_version_chars(name.substr(other.size()))) return Interpreter::kOther;
  return Interpreter::kNone;
}

std::string version_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) + "." + std::to_string(st.st_size) + "." +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "." +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

bool has_suffix_of(const std::string& name, std::span<const std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) { return ends_with(name, s); });
}

// What a pin folder may take: past either bound the grant is once only.
constexpr size_t kPinFileLimit = 512;
constexpr uintmax_t kPinByteLimit = uintmax_t{64} << 20;
// How deep a shell's command text may start another shell's.
constexpr int kNestingLimit = 4;

struct Finder {
  std::string cwd;
  std::map<std::string, std::string> vars;
  const std::vector<std::string>& writable;
  WritableCodeUse use;
  WritableCode found;
  // An escalation's pin folder (empty: none given).
  std::string pin_folder;
  size_t pinned_files = 0;
  uintmax_t pinned_bytes = 0;
  bool said_unclear = false;

  bool writable_path(const fs::path& path) const { return path_inside_any(path.string(), writable); }
  bool for_server() const { return use == WritableCodeUse::kServer; }

  // A word as the kernel follows it from the working folder
  // (`helpers/kernel_path.h`). For an escalation a word whose way holds ".."
  // or a link in a folder the sandbox writes makes the grant once: where it
  // leads may change once granted.
  fs::path absolute(const std::string& token) {
    const KernelPath walked = kernel_path(token, cwd);
    if (!for_server()) judge_way(trim_text(token), walked);
    return walked.real;
  }

  fs::path real_of(const std::string& token) const { return kernel_path(token, cwd).real; }

  std::set<std::string> ways_judged;
  void judge_way(const std::string& token, const KernelPath& walked) {
    if (!ways_judged.insert(token).second) return;
    if (walked.dot_dot) return once("路径 " + token + " 含有“..”，它通向哪里取决于途中经过的文件夹，批准之后可能改变");
    if (!walked.process_view.empty())
      return once("路径 " + token + " 经过 " + walked.process_view +
                  "，命令运行时它指向命令自己的文件夹和打开的文件，应用看到的不是那里的文件");
    for (const fs::path& link : walked.links)
      if (writable_path(link.parent_path()))
        return once("路径 " + token + " 经过沙箱可写目录中的链接 " + link.string() + "，批准之后它可能指向别处");
  }

  std::string variable(const char* name) const {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  }

  // What a grant of code from the sandbox's folders leaves out: the files
  // that code opens itself (a data file it reads and runs) are judged
  // nowhere, and the model may rewrite them after the grant.
  std::string other_files() const {
    return for_server() ? std::string()
                        : "；它还可能读取并运行工作区中的其他文件（例如读入后执行的数据文件），"
                          "那些文件不在批准之内，改动后不会重新询问";
  }

  // What cannot be pinned: an escalation is granted this once only; a
  // server's approval does not notice such a change.
  void once(std::string note) {
    found.once_only = true;
    found.notes.push_back(std::move(note) + (for_server()
                                                 ? "；应用无法核对这些代码，它们改动后不会要求重新批准"
                                                 : "；这条命令可能运行工作区中应用无法核对的代码，只能批准这一次"));
  }

  // A word the finder does not understand: what it runs cannot be told, so
  // the grant is for this once (said once on the card).
  void unclear(const std::string& what) {
    found.once_only = true;
    if (said_unclear) return;
    said_unclear = true;
    found.notes.push_back("这条命令可能运行工作区中应用无法核对的代码（无法识别：" + what + "）；只能批准这一次");
  }

  // The file at `source` copied to `target` (made 0444), read through one
  // descriptor that must lie where the sandbox writes (a link out of those
  // folders is never followed into the copy); its SHA-256 over the bytes
  // copied (remembered by the file's version when that held through the
  // read), or none past the pin bounds or on any failure.
  std::optional<std::string> copy_pinned(const fs::path& source, const fs::path& target) {
    const OwnedFd opened(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    const int fd = opened.fd;
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code ec;
    const fs::path real = fs::read_symlink(opened_descriptor_name(fd), ec);
    if (ec || !path_inside_any(real.string(), writable)) return std::nullopt;
    if (++pinned_files > kPinFileLimit) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      pinned_bytes += static_cast<uintmax_t>(n);
      if (pinned_bytes > kPinByteLimit) return std::nullopt;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    struct stat after {};
    const bool kept_version = ::fstat(fd, &after) == 0;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::nullopt;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0444);
    if (out < 0) return std::nullopt;
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(out, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    const bool closed = ::close(out) == 0;
    if (written != bytes.size() || !closed) return std::nullopt;
    std::string digest = sha256_text_hex(bytes);
    if (kept_version) remember_read_sha256(st, after, digest);
    return digest;
  }

  // A file to pin: where it lies, and its place in the pinned tree.
  struct PinEntry {
    fs::path source;
    fs::path place;
  };

  // The modules of `root` (by suffix, Python's caches left out: the copy is
  // compiled afresh), each given its place below `into`; what stopped the
  // walk at a bound, in the card's words, or none.
  std::optional<std::string> gather_modules(const fs::path& root, const fs::path& into,
                                            std::span<const std::string_view> suffixes, const fs::path& skip,
                                            std::vector<PinEntry>& entries) {
    std::error_code ec;
    const bool python = suffixes.data() == kPythonModules.data();
    const WalkEnd end = walk_within_bounds(
        root, true, true, ec,
        [&](const fs::directory_entry& entry) {
          if (!has_suffix_of(entry.path().filename().string(), suffixes) || entry.path() == skip) return true;
          std::error_code kind;
          if (!entry.is_regular_file(kind)) return true;
          entries.push_back({entry.path(), into / entry.path().lexically_relative(root)});
          return entries.size() <= kPinFileLimit;
        },
        python);
    if (end == WalkEnd::kStopped) return "其中的模块过多或过大，无法逐一核对";
    if (end != WalkEnd::kWhole) return walk_shortfall(end);
    if (ec) return "该目录无法读取，无法逐一核对";
    return std::nullopt;
  }

  // The copies of `entries`, in a tree of the pin folder named by their
  // digests, held for the run (a shared lock on its mark, which a tree's
  // removal waits for). A tree already made of the same digests is used
  // again without a copy: each file's digest is the one remembered by its
  // version (`helpers/file_digest_cache.h`), and the tree holds the bytes
  // they were taken over. None past the pin bounds (`past_bounds`) or on a
  // failure; an entry not copied (a link out of the writable folders) has
  // no digest.
  struct PinnedTree {
    fs::path folder;
    std::vector<std::optional<std::string>> digests;
    std::shared_ptr<const OwnedFd> hold;
  };

  static constexpr const char* kTreeMark = ".pinned";
  // Trees kept for runs to come; past these the oldest no run holds go.
  static constexpr size_t kKeptTrees = 16;

  static std::string tree_key(const std::vector<PinEntry>& entries,
                              const std::vector<std::optional<std::string>>& digests) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < entries.size(); ++i)
      if (digests[i]) lines.push_back(entries[i].place.string() + "=" + *digests[i]);
    std::sort(lines.begin(), lines.end());
    return sha256_text_hex(join_texts(lines, "\n"));
  }

  // A shared lock on the tree's mark, once the tree is whole; none where it
  // is not there (or went while the lock was waited for).
  static std::shared_ptr<const OwnedFd> hold_tree(const fs::path& folder) {
    const fs::path mark = folder / kTreeMark;
    auto held = std::make_shared<OwnedFd>(::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (held->fd < 0) return nullptr;
    while (::flock(held->fd, LOCK_SH) != 0)
      if (errno != EINTR) return nullptr;
    struct stat locked {
    }, now{};
    if (::fstat(held->fd, &locked) != 0 || ::stat(mark.c_str(), &now) != 0 || locked.st_ino != now.st_ino ||
        locked.st_dev != now.st_dev)
      return nullptr;
    return held;
  }

  // Past `kKeptTrees`, the trees made longest ago that no run holds go.
  void prune_trees(const fs::path& trees) const {
    std::vector<std::pair<int64_t, fs::path>> made;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(trees, ec)) {
      if (entry.path().filename().string().starts_with("new-")) continue;
      struct stat st {};
      if (::stat((entry.path() / kTreeMark).c_str(), &st) != 0) continue;
      made.emplace_back(int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, entry.path());
    }
    if (made.size() <= kKeptTrees) return;
    std::sort(made.begin(), made.end());
    size_t left = made.size();
    for (const auto& [at, folder] : made) {
      if (left <= kKeptTrees) break;
      const OwnedFd mark(::open((folder / kTreeMark).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if (mark.fd < 0 || ::flock(mark.fd, LOCK_EX | LOCK_NB) != 0) continue;
      fs::remove_all(folder, ec);
      --left;
    }
  }

  std::optional<PinnedTree> pin_tree(const std::vector<PinEntry>& entries, bool& past_bounds) {
    const fs::path trees = fs::path(pin_folder) / "trees";
    PinnedTree tree;
    // Each file by its version alone, where every version is remembered.
    uintmax_t bytes = 0;
    for (const PinEntry& entry : entries) {
      struct stat st {};
      std::optional<std::string> digest;
      if (::lstat(entry.source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) digest = remembered_sha256(st);
      if (!digest) break;
      bytes += static_cast<uintmax_t>(st.st_size);
      tree.digests.push_back(std::move(digest));
    }
    if (tree.digests.size() == entries.size() && entries.size() <= kPinFileLimit && bytes <= kPinByteLimit) {
      tree.folder = trees / tree_key(entries, tree.digests);
      if ((tree.hold = hold_tree(tree.folder))) {
        pinned_files += entries.size();
        pinned_bytes += bytes;
        return tree;
      }
    }
    // Otherwise each file read and copied, the tree made whole beside the
    // others and then put in place.
    static std::atomic<uint64_t> made{0};
    const fs::path fresh = trees / ("new-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::error_code ec;
    tree.digests.clear();
    for (const PinEntry& entry : entries) {
      tree.digests.push_back(copy_pinned(entry.source, fresh / entry.place));
      if (!tree.digests.back() && (pinned_files > kPinFileLimit || pinned_bytes > kPinByteLimit)) {
        past_bounds = true;
        fs::remove_all(fresh, ec);
        return std::nullopt;
      }
    }
    fs::create_directories(fresh, ec);
    const OwnedFd mark(::open((fresh / kTreeMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
    tree.folder = trees / tree_key(entries, tree.digests);
    // Made meanwhile by another run: that one, of the same bytes, is used.
    if (ec || mark.fd < 0 || ::rename(fresh.c_str(), tree.folder.c_str()) != 0) fs::remove_all(fresh, ec);
    if (!(tree.hold = hold_tree(tree.folder))) return std::nullopt;
    prune_trees(trees);
    return tree;
  }

  // An escalation's script (`argv[index]`, lexically where the sandbox
  // writes): copied with the modules beside it into a tree of the pin
  // folder, the run given the copy. False (with the reason on the card)
  // where it cannot be.
  bool pin_script(const std::vector<std::string>& argv, size_t index, size_t offset,
                  std::span<const std::string_view> beside, bool nested) {
    const fs::path path = absolute(argv[index]);
    if (!writable_path(path)) return true;
    if (nested || pin_folder.empty()) {
      unclear("命令文本中运行的沙箱可写目录中的文件 " + path.string());
      return false;
    }
    std::error_code ec;
    const bool folder = !beside.empty() && fs::is_directory(path, ec);
    const fs::path top = fs::path("0") / path.filename();
    std::vector<PinEntry> entries;
    std::string note;
    const fs::path root = folder ? path : path.parent_path();
    if (folder) {
      note = "将运行沙箱可写目录 " + path.string() + " 中的程序及其中的模块";
      if (auto shortfall = gather_modules(path, top, beside, fs::path(), entries)) {
        once(note + "；" + *shortfall);
        return false;
      }
    } else {
      entries.push_back({path, top});
      if (!beside.empty())
        if (auto shortfall = gather_modules(root, "0", beside, path, entries)) {
          once("将运行沙箱可写目录中的脚本 " + path.string() + "及其所在目录中的模块；" + *shortfall);
          return false;
        }
    }
    bool past_bounds = false;
    std::optional<PinnedTree> tree = pin_tree(entries, past_bounds);
    if (!folder && (!tree || !tree->digests.front())) {
      once("将运行沙箱可写目录中的脚本 " + path.string() +
           (past_bounds ? "及其所在目录中的模块；其中的模块过多或过大，无法逐一核对"
                        : "；它过大、不是普通文件或无法读取，无法核对"));
      return false;
    }
    if (!tree) {
      once(note + "；" + (past_bounds ? "其中的模块过多或过大，无法逐一核对" : "无法读取，无法逐一核对"));
      return false;
    }
    // The modules (relative to the folder they lie in) by their digests.
    std::vector<std::string> lines;
    for (size_t i = folder ? 0 : 1; i < entries.size(); ++i)
      if (tree->digests[i])
        lines.push_back(entries[i].source.lexically_relative(root).string() + "=" + *tree->digests[i]);
    std::sort(lines.begin(), lines.end());
    if (!folder) {
      const std::string& digest = *tree->digests.front();
      found.stamp += "\x1fscript:" + path.string() + ":" + digest;
      note = "将运行沙箱可写目录中的脚本 " + path.string() + "（SHA-256 " + digest.substr(0, 16) + "…）";
    }
    if (folder || !beside.empty()) found.stamp += "\x1f" + root.string() + ":" + join_texts(lines, ",");
    if (!folder && !beside.empty()) note += "及其所在目录中的模块";
    found.pinned = PinnedScript{index + offset, (tree->folder / top).string(), tree->folder.string(), tree->hold};
    found.notes.push_back(note + "；运行的是核对时复制的这份，这些文件改动后需要重新批准" + other_files());
    return true;
  }

  // The files of `root` with one of the suffixes, by version, sorted; false
  // when the walk stopped at its bound.
  bool walk_versions(const fs::path& root, std::span<const std::string_view> suffixes) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A server's Python keeps its caches out of its folders
    // (PYTHONPYCACHEPREFIX), so it reads none there.
    const WalkEnd end = walk_within_bounds(root, for_server(), false, ec, [&](const fs::directory_entry& entry) {
      if (has_suffix_of(entry.path().filename().string(), suffixes))
        lines.push_back(entry.path().lexically_relative(root).string() + "=" + version_of(entry.path()));
      return true;
    });
    if (end != WalkEnd::kWhole) return false;
    std::sort(lines.begin(), lines.end());
    found.stamp += "\x1f" + root.string() + ":" + join_texts(lines, ",");
    return true;
  }

  // A script the interpreter is handed, when it lies where the sandbox
  // writes: its digest, and the modules the interpreter finds beside it.
  // `named`: a file a shell's command text names, which it may run or read.
  void script(const std::string& token, std::span<const std::string_view> beside, bool named = false) {
    const fs::path path = absolute(token);
    std::error_code ec;
    // A folder (a package with its __main__.py) runs what it holds.
    if (!beside.empty() && fs::is_directory(path, ec) && writable_path(path)) {
      const std::string note = "将运行沙箱可写目录 " + path.string() + " 中的程序及其中的模块";
      if (!walk_versions(path, beside)) return once(note + "；该目录文件过多，无法逐一核对");
      found.notes.push_back(note + "；这些文件改动后需要重新批准" + other_files());
      return;
    }
    if (!fs::is_regular_file(path, ec) || !writable_path(path)) return;
    const uintmax_t size = fs::file_size(path, ec);
    std::string note = (named ? "命令用到沙箱可写目录中的文件 " : "将运行沙箱可写目录中的脚本 ") + path.string();
    if (ec || size > kDigestByteLimit) {
      found.stamp += "\x1fscript:" + path.string() + ":" + version_of(path);
    } else {
      auto digest = sha256_file_hex(path);
      const std::string sha = digest.ok() ? *digest : version_of(path);
      found.stamp += "\x1fscript:" + path.string() + ":" + sha;
      if (digest.ok()) note += "（SHA-256 " + sha.substr(0, 16) + "…）";
    }
    if (!beside.empty()) {
      note += "及其所在目录中的模块";
      if (!walk_versions(path.parent_path(), beside)) return once(note + "；该目录文件过多，无法逐一核对");
    }
    found.notes.push_back(note + "；这些文件改动后需要重新批准" + other_files());
  }

  // `-c`, `-m` and standard input put the working folder first on
  // Python's import path.
  void python(const std::vector<std::string>& argv) {
    bool safe = !variable("PYTHONSAFEPATH").empty();
    bool isolated = false;
    std::optional<std::string> module;
    bool from_cwd = true;  // no script: code from standard input
    std::optional<std::string> script_token;
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word == "-" || word.empty()) break;
      if (word.starts_with("--")) {
        if (word == "--") {
          if (i + 1 < argv.size()) script_token = argv[i + 1];
          break;
        }
        continue;
      }
      if (word[0] != '-') {
        script_token = word;
        break;
      }
      // A cluster of flags; c, m, W and X take the rest or the next word.
      bool stop = false;
      for (size_t k = 1; k < word.size() && !stop; ++k) {
        const char flag = word[k];
        if (flag == 'I') isolated = safe = true;
        if (flag == 'P') safe = true;
        if (flag == 'c') stop = true;
        if (flag == 'm') {
          module = k + 1 < word.size() ? word.substr(k + 1) : (i + 1 < argv.size() ? argv[i + 1] : std::string());
          stop = true;
        }
        if (flag == 'W' || flag == 'X') {
          if (k + 1 == word.size()) ++i;
          break;
        }
      }
      if (stop) break;
    }
    if (script_token) from_cwd = false;
    if (script_token) script(*script_token, safe ? std::span<const std::string_view>() : kPythonModules);
    if (from_cwd && !safe && writable_path(cwd)) {
      std::string note = "Python 会先从工作目录 " + cwd + " 导入模块";
      if (module) {
        const std::string top = module->substr(0, module->find('.'));
        note += "（这里运行模块 " + *module + "）";
        std::error_code ec;
        // A server's own module lies there by design; a command's may have
        // been planted.
        if (!for_server() && !top.empty() &&
            (fs::exists(fs::path(cwd) / (top + ".py"), ec) || fs::is_directory(fs::path(cwd) / top, ec)))
          note += "，工作目录中已有同名的 " + top;
      }
      module_folder(cwd, note + "；该目录沙箱可以写入，放在那里的代码会一同获得这次批准的权限");
    }
    if (!isolated)
      for (const std::string& entry : path_list_entries(variable("PYTHONPATH")))
        if (writable_path(real_of(entry))) {
          const std::string note = "PYTHONPATH 指向沙箱可写的目录 " + entry;
          if (!for_server()) {
            once(note + "，其中的模块无法逐一核对");
            break;
          }
          module_folder(real_of(entry).string(), note + "，其中的模块会一同获得这次批准的权限");
        }
  }

  // A folder Python imports from first. An escalation cannot pin it (the
  // command may write there before it imports); a server's approval covers
  // the modules it holds by their versions.
  void module_folder(const std::string& folder, const std::string& note) {
    if (!for_server()) return once(note);
    if (!walk_versions(folder, kPythonModules)) return once(note + "；该目录文件过多，无法逐一核对");
    found.notes.push_back(note + "；其中的模块改动后需要重新批准");
  }

  void node(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word == "-e" || word == "--eval" || word == "-p" || word == "--print" || word == "-") {
        if (writable_path(cwd)) once("Node 会从工作目录 " + cwd + " 加载代码中引用的模块；该目录沙箱可以写入");
        return;
      }
      if (word == "-r" || word == "--require" || word == "--import" || word == "--loader") {
        if (i + 1 < argv.size()) script(argv[++i], {});
        continue;
      }
      if (word.starts_with("-")) continue;
      script(word, kNodeModules);
      // Packages are also looked up in node_modules of every folder above.
      for (fs::path up = absolute(word).parent_path().parent_path(); writable_path(up) && up != up.parent_path();
           up = up.parent_path())
        if (std::error_code ec;
            fs::is_directory(up / "node_modules", ec) && !walk_versions(up / "node_modules", kNodeModules))
          return once("Node 还会从 " + (up / "node_modules").string() + " 加载模块，文件过多无法逐一核对");
      return;
    }
  }

  // A shell's script, or the files its command text names.
  void shell(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      // "-c", or a cluster of flags that holds it ("-lc").
      if (word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find('c') != std::string::npos) {
        if (i + 1 >= argv.size()) return;
        std::string text = argv[i + 1];
        for (char& c : text)
          if (std::string_view(" \t\n;&|()<>'\"`$=").find(c) != std::string_view::npos) c = ' ';
        for (std::string_view piece : split_ascii_words(text)) script(std::string(piece), {}, true);
        return;
      }
      if (word.starts_with("-") || word.starts_with("+")) continue;
      return script(word, {});
    }
  }

  void other_interpreter(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word == "-e" || word == "-E" || word == "-r") return;
      if (word.starts_with("-")) continue;
      return script(word, {});
    }
  }

  void git(const std::vector<std::string>& argv) {
    fs::path dir = cwd;
    std::optional<fs::path> git_dir;
    if (std::string given = variable("GIT_DIR"); !given.empty()) git_dir = absolute(given);
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word == "-C" && i + 1 < argv.size()) {
        const std::string next = argv[++i];
        const KernelPath walked = kernel_path(next, dir.string());
        if (!for_server()) judge_way(trim_text(next), walked);
        dir = walked.real;
      } else if (word.starts_with("--git-dir=")) {
        git_dir = absolute(word.substr(10));
      } else if (word == "--git-dir" && i + 1 < argv.size()) {
        git_dir = absolute(argv[++i]);
      } else if (word == "-c" || word == "--work-tree" || word == "--namespace") {
        ++i;
      } else if (!word.starts_with("-")) {
        // A clone makes a repository of its own: none is looked up.
        if (word == "clone") return;
        break;
      }
    }
    const bool looked_up = !git_dir;
    if (!git_dir)
      for (fs::path up = dir; !up.empty(); up = up.parent_path()) {
        std::error_code ec;
        if (fs::exists(up / ".git", ec)) {
          git_dir = up / ".git";
          break;
        }
        if (up == up.parent_path()) break;
      }
    found.stamp += "\x1fgit:" + (git_dir ? git_dir->string() : "-") + ":" + dir.string();
    if (!for_server()) hand_repository(git_dir, looked_up, dir);
    if (git_dir && writable_path(*git_dir))
      once("git 会读取仓库 " + git_dir->parent_path().string() +
           " 自带的配置和钩子（.git 目录），沙箱可以改写它们，让 git 运行其中指定的程序");
  }

  // git looks for its repository again when it starts, from its folder up:
  // a `.git` the sandbox renames in after the check (or a bare repository's
  // files in the folder itself) would be read in place of the one judged.
  // So the run is started with the repository found and its look-up
  // stopped above it, or, where none was found, with a GIT_DIR that names
  // no repository ("/dev/null"): git answers "not a git repository" as it
  // would have then.
  void hand_repository(const std::optional<fs::path>& git_dir, bool looked_up, const fs::path& dir) {
    if (git_dir && !looked_up) return;  // named by the command's variables already
    if (git_dir) {
      hand_variable("GIT_DIR", git_dir->string());
      hand_variable("GIT_WORK_TREE", git_dir->parent_path().string());
      hand_variable("GIT_CEILING_DIRECTORIES", git_dir->parent_path().parent_path().string());
      return;
    }
    hand_variable("GIT_DIR", "/dev/null");
    hand_variable("GIT_CEILING_DIRECTORIES", dir.string());
  }

  // One value per variable for the whole run: two commands of a text that
  // need two repositories cannot both be handed theirs.
  void hand_variable(const std::string& name, const std::string& value) {
    auto [it, fresh] = found.variables.emplace(name, value);
    if (!fresh && it->second != value)
      once("命令中的几个 git 命令用到不同的仓库（" + it->second + "、" + value +
           "），应用无法让每个都只读取检查过的那个");
  }

  void project_files(std::string_view tool) {
    const auto& table = project_file_table();
    auto row = std::find_if(table.begin(), table.end(), [&](const ProjectFiles& r) { return r.tool == tool; });
    if (row == table.end()) return;
    std::vector<std::string> present;
    bool searched = false;  // a folder the sandbox writes was looked in
    for (fs::path up = cwd; writable_path(up); up = up.parent_path()) {
      searched = true;
      for (std::string_view name : row->names) {
        const fs::path file = up / name;
        const std::string version = version_of(file);
        found.stamp += "\x1f" + file.string() + "=" + version;
        if (version != "-") present.push_back(file.string());
      }
      if (up == up.parent_path()) break;
    }
    if (!present.empty())
      return once(std::string(tool) + " 会读取项目中的 " + join_texts(present, "、") +
                  "，这些文件沙箱可以改写，其中可以指定它运行的程序或下载的来源");
    // None there now: the tool looks for them again when it starts, in
    // folders the sandbox may write in the meantime, and no variable stops
    // that look-up for it. pip alone reads none of them for the packages it
    // is named (its words that would be files are judged as files).
    if (!for_server() && searched && tool != "pip" && tool != "pip3") {
      std::vector<std::string> names(row->names.begin(), row->names.end());
      once(std::string(tool) + " 启动时会在工作目录 " + cwd + " 及其上层目录中查找 " + join_texts(names, "、") +
           "；这些文件现在没有，但沙箱可以在批准之后写入它们，其中可以指定它运行的程序或下载的来源");
    }
  }

  // ---- An escalation: the command read word for word.

  static bool same_folder(const fs::path& a, const fs::path& b) {
    auto text = [](const fs::path& p) {
      std::string t = p.lexically_normal().string();
      while (t.size() > 1 && t.back() == '/') t.pop_back();
      return t;
    };
    return text(a) == text(b);
  }

  // pip's (or uv's pip's) word that names a package on this computer by
  // its path: a folder, or an archive, it builds and installs from.
  static bool pip_reads_local_package(const std::string& tool, const std::string& word) {
    if (tool != "pip" && tool != "pip3" && tool != "uv") return false;
    return word == "." || word.starts_with("./") || word.starts_with("../") || word.starts_with("/") ||
           word.starts_with("~/") || (word.find('/') != std::string::npos && word.find("://") == std::string::npos);
  }

  // A word of package names, not a path (a local package runs its own
  // setup code from where it lies).
  bool package_word(const std::string& word, bool slashes) {
    if (word.empty() || word[0] == '.' || word[0] == '/' || word[0] == '~' || word[0] == '-') return false;
    if (!slashes && word[0] != '@' && word.find('/') != std::string::npos) return false;
    // A name the tool takes for an archive (pip's "x.whl", npm's "x.tgz")
    // is the file of that name when one lies there as it starts, which the
    // sandbox may put there after the check.
    static constexpr std::string_view kArchives[] = {".whl",    ".zip",      ".tar",    ".tgz",     ".tbz",
                                                     ".txz",    ".tlz",      ".tar.gz", ".tar.bz2", ".tar.xz",
                                                     ".tar.lz", ".tar.lzma", ".crate"};
    if (has_suffix_of(text_ascii_lower(word), kArchives)) return false;
    std::error_code ec;
    return !fs::exists(absolute(word), ec);
  }

  // Options of `known` (flags) and `valued` (each takes the next word, or
  // its value after "="), package words for the rest.
  bool known_arguments(const std::vector<std::string>& argv, size_t from, std::span<const std::string_view> known,
                       std::span<const std::string_view> valued, bool slashes, bool any_words = false) {
    auto among = [](std::span<const std::string_view> list, std::string_view word) {
      return std::find(list.begin(), list.end(), word) != list.end();
    };
    for (size_t i = from; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word.starts_with("-") && word != "-") {
        const std::string name = word.substr(0, word.find('='));
        if (among(known, word)) continue;
        if (among(valued, name)) {
          if (name == word) ++i;
          continue;
        }
        unclear(argv[0] + " 的选项 " + word);
        return false;
      }
      if (!any_words && !package_word(word, slashes)) {
        // A path pip is handed is a package folder (or archive) whose own
        // build code it runs, which nothing pins.
        if (pip_reads_local_package(argv[0], word)) {
          once(argv[0] + " 会运行本地软件包 " + word + " 里的安装代码（setup.py 或 pyproject.toml 指定的构建程序），" +
               "批准之后它们可能被改动");
          return false;
        }
        unclear(argv[0] + " 的参数 " + word);
        return false;
      }
    }
    return true;
  }

  // "NAME=value" words before a program: each a variable known to load
  // nothing, or the grant is once, naming it.
  bool assignments(std::vector<std::string>& argv) {
    size_t i = 0;
    for (; i < argv.size(); ++i) {
      const size_t eq = argv[i].find('=');
      if (eq == std::string::npos || eq == 0 || argv[i].starts_with("-")) break;
      const std::string name = argv[i].substr(0, eq);
      if (!inert_variable(name, std::string_view(argv[i]).substr(eq + 1))) {
        unclear("命令设置的环境变量 " + name);
        return false;
      }
      vars[name] = argv[i].substr(eq + 1);
    }
    argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }

  // The file a program's word starts, found as a granted run finds it: on
  // the run's PATH with the folders the sandbox writes last; none where no
  // such file is. Its folders are followed as the kernel follows them, its
  // own name kept (the name it is started by).
  std::optional<fs::path> resolve(const std::string& word) {
    const std::string trimmed = trim_text(word);
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.find('/') != std::string::npos) {
      (void)absolute(trimmed);
      return kernel_path(trimmed, cwd).reached;
    }
    std::vector<std::string> entries = path_list_entries(variable("PATH"));
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const std::string& entry) { return !writable_path(real_of(entry)); });
    for (const std::string& entry : entries) {
      const fs::path candidate = real_of(entry) / trimmed;
      std::error_code ec;
      if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ec)) return candidate;
    }
    return std::nullopt;
  }

  // `argv` as read at `offset` words into the command: a program named
  // inside it (after env or a wrapper, in a shell's text) is found on PATH.
  void judge(std::vector<std::string> argv, const std::string& program_path, size_t offset, int depth) {
    if (argv.empty()) return;
    std::string path = program_path;
    if (path.empty()) {
      const std::optional<fs::path> found_path = resolve(argv[0]);
      if (found_path && writable_path(*found_path)) {
        if (auto venv = virtual_environment_of(*found_path))
          return once("要运行的 " + found_path->string() + " 是沙箱可写目录中的虚拟环境 " + venv->string() +
                      " 里的程序，那里的程序和模块助手都可以改写；把虚拟环境建在工作区之外，或用系统的 python3 "
                      "运行脚本，才能为会话批准");
        return unclear("沙箱可写目录中的程序 " + found_path->string());
      }
      if (found_path) path = found_path->string();
    } else if (argv[0].find('/') != std::string::npos) {
      (void)absolute(argv[0]);
    }
    // The command's own words (not a shell text's): the run is handed the
    // file found in the word's place. A program a shell text names is found
    // again by that shell as the run goes, in the run's view: it is the file
    // judged only where it lies in a system folder every view holds
    // read-only.
    if (depth == 0 && !path.empty()) found.programs.emplace_back(offset, path);
    if (depth > 0 && !path.empty() && !in_view_system_folder(path))
      return once("命令文本中的程序 " + trim_text(argv[0]) + " 是 " + path +
                  "，它不在运行时只读可见的系统目录中，命令运行时 shell 会重新查找它，找到的可能是别的文件");
    const std::string name = fs::path(trim_text(path.empty() ? argv[0] : path)).filename().string();
    if (name == "env") {
      argv.erase(argv.begin());
      const size_t before = argv.size();
      if (!argv.empty() && argv[0].starts_with("-")) return unclear("env 的选项 " + argv[0]);
      if (!assignments(argv)) return;
      const size_t inner = offset + 1 + before - argv.size();
      return judge(std::move(argv), std::string(), inner, depth);
    }
    // A wrapper it knows, with its own options: the program inside is judged.
    if (const PlainProgram* wrapper = plain_wrapper(name)) {
      size_t at = 1;
      if (auto word = options_end(*wrapper, argv, at)) return unclear(name + " 的选项 " + *word);
      if (name == "timeout") {
        if (at >= argv.size()) return;
        if (!duration_word(argv[at])) return unclear("timeout 的参数 " + argv[at]);
        ++at;
      }
      if (at >= argv.size()) return;
      return judge(std::vector<std::string>(argv.begin() + static_cast<std::ptrdiff_t>(at), argv.end()), std::string(),
                   offset + at, depth);
    }
    const bool nested = depth > 0;
    switch (interpreter_of(name)) {
      case Interpreter::kPython: return strict_python(argv, offset, nested);
      case Interpreter::kNode: return strict_node(argv, offset, nested);
      case Interpreter::kShell: return strict_shell(argv, offset, depth);
      case Interpreter::kOther: return unclear(name + " 运行的代码");
      case Interpreter::kNone: break;
    }
    if (name == "git") return strict_git(argv);
    if (const PlainProgram* program = plain_program(name)) {
      if (auto word = unknown_option(*program, argv)) unclear(name + " 的选项 " + *word);
      return;
    }
    if (name == "curl") return curl(argv);
    if (name == "wget") return wget(argv);
    if (package_tool(argv, name)) return;
    unclear("程序 " + name);
  }

  // Whether the file, by its real path, lies in one of the system folders
  // of every sandbox view (`sandbox_system_folders`).
  static bool in_view_system_folder(const std::string& program) {
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    if (ec) return false;
    for (const char* folder : sandbox_system_folders()) {
      const fs::path held = fs::canonical(folder, ec);
      if (!ec && real_path_lies_within(real, held)) return true;
    }
    return false;
  }

  // The virtual environment (a folder marked by its pyvenv.cfg) whose bin
  // folder holds `program`, or none.
  static std::optional<fs::path> virtual_environment_of(const fs::path& program) {
    const fs::path root = program.parent_path().parent_path();
    std::error_code ec;
    if (program.parent_path().filename() == "bin" && fs::is_regular_file(root / "pyvenv.cfg", ec)) return root;
    return std::nullopt;
  }

  // A time for timeout: a number with an optional unit.
  static bool duration_word(const std::string& word) {
    std::string_view rest = word;
    if (!rest.empty() && std::string_view("smhd").find(rest.back()) != std::string_view::npos) rest.remove_suffix(1);
    return !rest.empty() && all_version_chars(rest);
  }

  void strict_python(const std::vector<std::string>& argv, size_t offset, bool nested) {
    bool safe = !variable("PYTHONSAFEPATH").empty();
    bool isolated = false;
    bool code = false;
    std::optional<std::string> module;
    size_t module_end = 0;  // the first word after the module's name
    std::optional<size_t> script_at;
    size_t i = 1;
    for (; i < argv.size() && !code && !module && !script_at; ++i) {
      const std::string& word = argv[i];
      if (word == "--") {
        if (i + 1 < argv.size()) script_at = i + 1;
        break;
      }
      if (word == "--version" || word == "--help" || word == "-V" || word == "-h") return;
      if (word.empty() || word == "-" || word.starts_with("--")) return unclear("python 的选项 " + word);
      if (word[0] != '-') {
        script_at = i;
        break;
      }
      for (size_t k = 1; k < word.size(); ++k) {
        const char flag = word[k];
        if (flag == 'I') isolated = safe = true;
        if (flag == 'P') safe = true;
        // Not -i, which reads more code from standard input once the script ends.
        if (std::string_view("bBdEIOPqsSuvx").find(flag) != std::string_view::npos) continue;
        if (flag == 'c' || flag == 'm') {
          std::string rest = k + 1 < word.size() ? word.substr(k + 1) : std::string();
          if (rest.empty() && ++i < argv.size()) rest = argv[i];
          if (flag == 'c') code = true;
          else module = rest;
          module_end = i + 1;
          break;
        }
        if (flag == 'W') {
          if (k + 1 == word.size()) ++i;
          break;
        }
        return unclear("python 的选项 " + word);
      }
    }
    if (!code && !module && !script_at) return unclear("python 从标准输入读取的代码");
    if (script_at &&
        !pin_script(argv, *script_at, offset, safe ? std::span<const std::string_view>() : kPythonModules, nested))
      return;
    if (script_at) {
      std::error_code ec;
      if (!found.pinned && !writable_path(absolute(argv[*script_at])) && !fs::exists(absolute(argv[*script_at]), ec))
        return unclear("python 要运行的 " + argv[*script_at]);
    }
    if (!script_at && !safe && writable_path(cwd)) {
      std::string note = "Python 会先从工作目录 " + cwd + " 导入模块";
      if (module) {
        note += "（这里运行模块 " + *module + "）";
        const std::string top = module->substr(0, module->find('.'));
        std::error_code ec;
        if (!top.empty() &&
            (fs::exists(fs::path(cwd) / (top + ".py"), ec) || fs::is_directory(fs::path(cwd) / top, ec)))
          note += "，工作目录中已有同名的 " + top;
      }
      return once(note + "；该目录沙箱可以写入，放在那里的代码会一同获得这次批准的权限");
    }
    if (!isolated)
      for (const std::string& entry : path_list_entries(variable("PYTHONPATH")))
        if (writable_path(absolute(entry)))
          return once("PYTHONPATH 指向沙箱可写的目录 " + entry + "，其中的模块无法逐一核对");
    // "-m pip install …": pip's own words, read as pip's.
    if (module && (*module == "pip" || *module == "pip3")) {
      std::vector<std::string> pip{*module};
      pip.insert(pip.end(), argv.begin() + static_cast<std::ptrdiff_t>(std::min(module_end, argv.size())), argv.end());
      if (!package_tool(pip, "pip")) unclear("pip 的参数");
    } else if (module) {
      unclear("python 模块 " + *module);
    }
  }

  void strict_node(const std::vector<std::string>& argv, size_t offset, bool nested) {
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word == "--version" || word == "-v") return;
      if (word == "-e" || word == "--eval" || word == "-p" || word == "--print") {
        if (writable_path(cwd)) once("Node 会从工作目录 " + cwd + " 加载代码中引用的模块；该目录沙箱可以写入");
        return;
      }
      if (word.starts_with("-")) return unclear("node 的选项 " + word);
      if (!pin_script(argv, i, offset, kNodeModules, nested)) return;
      std::error_code ec;
      if (!found.pinned && !fs::exists(absolute(word), ec)) return unclear("node 要运行的 " + word);
      // Packages of the folders above, which a copy does not reach: the
      // script runs where it lies, for this once.
      for (fs::path up = absolute(word).parent_path().parent_path(); writable_path(up) && up != up.parent_path();
           up = up.parent_path())
        if (fs::is_directory(up / "node_modules", ec)) {
          found.pinned.reset();
          return once("Node 还会从 " + (up / "node_modules").string() + " 加载模块，无法逐一核对");
        }
      return;
    }
    unclear("node 从标准输入读取的代码");
  }

  // A shell's script or its command text: each simple command of it read as
  // a command of its own. A script is pinned; what its text runs from the
  // writable folders cannot be (it is not given a copy), so that is once.
  void strict_shell(const std::vector<std::string>& argv, size_t offset, int depth) {
    if (depth >= kNestingLimit) return unclear("多层嵌套的 shell");
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
        if (word.find_first_not_of("-euxvl"
                                   "c") != std::string::npos)
          return unclear("shell 的选项 " + word);
        if (word.find('c') == std::string::npos) continue;
        if (i + 1 >= argv.size()) return unclear("shell 的选项 " + word);
        std::vector<std::string> positional(argv.begin() + static_cast<std::ptrdiff_t>(i + 2), argv.end());
        if (positional.empty()) positional.push_back(argv[0]);
        return shell_text(argv[i + 1], positional, depth);
      }
      if (word.starts_with("-") || word.starts_with("+")) return unclear("shell 的选项 " + word);
      std::error_code ec;
      if (!writable_path(absolute(word))) {
        if (!fs::exists(absolute(word), ec)) unclear("shell 要运行的 " + word);
        return;
      }
      if (!pin_script(argv, i, offset, {}, depth > 0)) return;
      // The text read is the copy's: what runs.
      std::ifstream in(found.pinned->copy, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<std::string> positional(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
      return shell_text(text, positional, depth);
    }
    unclear("shell 从标准输入读取的命令");
  }

  // A text is granted beyond once only where the words read are the words
  // each program gets (no expansion the shell splits or matches against
  // files) and no command of it writes a file before a later one runs.
  void shell_text(const std::string& text, const std::vector<std::string>& positional, int depth) {
    const ShellTextReading reading = read_shell_text(text, positional);
    if (!reading.unquoted.empty())
      return once("命令文本中的 " + join_texts(reading.unquoted, "、") +
                  " 没有加引号：shell 会按空白拆开它的值，并把其中的 * ? [ 当作通配符匹配运行时的文件，"
                  "程序实际得到的参数无法事先核对");
    if (!reading.commands)
      return unclear(reading.unread.empty() ? "shell 命令文本中的写法" : "shell 命令文本中的 " + reading.unread);
    const std::vector<ShellTextCommand>& commands = *reading.commands;
    for (size_t i = 0; i + 1 < commands.size(); ++i)
      if (std::optional<std::string> writer = writes_before_later(commands[i]))
        return once("命令文本中的" + *writer + "，会在后面的命令运行之前写入文件，后面的命令可能读到它写下的内容");
    for (const ShellTextCommand& command : commands) {
      judge(command.words, std::string(), 0, depth + 1);
      if (found.once_only) return;
    }
  }

  // What of a command of a text may write a file (in the card's words), or
  // none where it writes none: a redirection to a file, a program not known
  // to write nothing (`plain_run_writes`), also behind env or a wrapper.
  static std::optional<std::string> writes_before_later(const ShellTextCommand& command) {
    for (const std::string& file : command.written)
      if (file != "/dev/null") return "重定向 > " + file;
    std::vector<std::string> argv = command.words;
    for (int round = 0; round < 4 && !argv.empty(); ++round) {
      const std::string name = fs::path(trim_text(argv[0])).filename().string();
      size_t at = 1;
      if (name == "env") {
        while (at < argv.size() && argv[at].find('=') != std::string::npos && !argv[at].starts_with("-")) {
          const size_t eq = argv[at].find('=');
          if (!inert_variable(std::string_view(argv[at]).substr(0, eq), std::string_view(argv[at]).substr(eq + 1)))
            return " env " + argv[at];
          ++at;
        }
      } else if (const PlainProgram* wrapper = plain_wrapper(name)) {
        std::vector<std::string> named = argv;
        named[0] = name;
        if (options_end(*wrapper, argv, at) || plain_run_writes(named)) return " " + name;
        if (name == "timeout") ++at;
      } else if (name == "curl") {
        // curl writes a file only by the options that name one (its words
        // are judged as curl's elsewhere).
        static constexpr std::string_view kWriting[] = {"--output",     "--remote-name", "--remote-name-all",
                                                        "--cookie-jar", "--output-dir",  "--create-dirs"};
        for (size_t i = 1; i < argv.size(); ++i) {
          const std::string& word = argv[i];
          const std::string long_name = word.substr(0, word.find('='));
          if (std::find(std::begin(kWriting), std::end(kWriting), long_name) != std::end(kWriting)) return " curl";
          if (word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find_first_of("oOcD") != std::string::npos)
            return " curl";
        }
        return std::nullopt;
      } else {
        const PlainProgram* program = plain_program(name);
        std::vector<std::string> named = argv;
        named[0] = name;
        if (!program || unknown_option(*program, argv) || plain_run_writes(named)) return " " + name;
        return std::nullopt;
      }
      if (at >= argv.size()) return std::nullopt;
      argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return argv.empty() ? std::nullopt : std::optional<std::string>(" " + argv[0]);
  }

  void curl(const std::vector<std::string>& argv) {
    static constexpr std::string_view kFlags = "sSLfOIivkGgNq#Z";
    static constexpr std::string_view kValued = "oHXdmuAebcFwrCTxEYyz";
    static constexpr std::string_view kLong[] = {"--silent",
                                                 "--show-error",
                                                 "--location",
                                                 "--fail",
                                                 "--fail-with-body",
                                                 "--head",
                                                 "--include",
                                                 "--verbose",
                                                 "--insecure",
                                                 "--get",
                                                 "--compressed",
                                                 "--remote-name",
                                                 "--globoff",
                                                 "--http1.1",
                                                 "--http2",
                                                 "--no-buffer",
                                                 "--progress-bar",
                                                 "--remote-name-all",
                                                 "--output",
                                                 "--header",
                                                 "--request",
                                                 "--data",
                                                 "--data-raw",
                                                 "--data-binary",
                                                 "--data-urlencode",
                                                 "--max-time",
                                                 "--connect-timeout",
                                                 "--user",
                                                 "--user-agent",
                                                 "--referer",
                                                 "--cookie",
                                                 "--cookie-jar",
                                                 "--form",
                                                 "--write-out",
                                                 "--range",
                                                 "--continue-at",
                                                 "--retry",
                                                 "--retry-delay",
                                                 "--retry-max-time",
                                                 "--url",
                                                 "--json",
                                                 "--upload-file",
                                                 "--output-dir",
                                                 "--create-dirs",
                                                 "--proxy",
                                                 "--limit-rate",
                                                 "--proto",
                                                 "--proto-redir",
                                                 "--max-filesize"};
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      if (!word.starts_with("-") || word == "-") continue;
      if (word.starts_with("--")) {
        const std::string name = word.substr(0, word.find('='));
        if (std::find(std::begin(kLong), std::end(kLong), name) == std::end(kLong))
          return unclear("curl 的选项 " + word);
        continue;
      }
      for (size_t k = 1; k < word.size(); ++k) {
        if (kFlags.find(word[k]) != std::string_view::npos) continue;
        if (kValued.find(word[k]) != std::string_view::npos) {
          if (k + 1 == word.size()) ++i;
          break;
        }
        return unclear("curl 的选项 " + word);
      }
    }
  }

  void wget(const std::vector<std::string>& argv) {
    static constexpr std::string_view kKnown[] = {"-q", "--quiet",           "-nv", "--no-verbose",
                                                  "-c", "--continue",        "-N",  "--timestamping",
                                                  "-S", "--server-response", "-v"};
    static constexpr std::string_view kValued[] = {"-O", "--output-document", "-P",      "--directory-prefix",
                                                   "-T", "--timeout",         "-t",      "--tries",
                                                   "-U", "--user-agent",      "--header"};
    known_arguments(argv, 1, kKnown, kValued, true, true);
  }

  // git: only "-C" before its command; the network commands with the
  // options listed; a repository where the sandbox writes is once.
  void strict_git(const std::vector<std::string>& argv) {
    size_t i = 1;
    for (; i < argv.size(); ++i) {
      if (argv[i] == "-C" && i + 1 < argv.size()) {
        ++i;
        continue;
      }
      if (argv[i].starts_with("-")) return unclear("git 的选项 " + argv[i]);
      break;
    }
    if (i >= argv.size()) return;
    static constexpr std::string_view kCommands[] = {"clone", "fetch", "pull", "push", "ls-remote"};
    if (std::find(std::begin(kCommands), std::end(kCommands), argv[i]) == std::end(kCommands))
      return unclear("git 命令 " + argv[i]);
    static constexpr std::string_view kKnown[] = {"-q",        "--quiet",         "-v",
                                                  "--verbose", "--tags",          "--no-tags",
                                                  "--all",     "--prune",         "-p",
                                                  "--ff-only", "--rebase",        "--no-rebase",
                                                  "--heads",   "--single-branch", "--no-single-branch",
                                                  "--bare",    "--no-checkout",   "-n"};
    static constexpr std::string_view kValued[] = {"--depth", "-b", "--branch", "--origin", "--filter"};
    if (!known_arguments(argv, i + 1, kKnown, kValued, true, true)) return;
    git(argv);
  }

  // The package tools with their download commands; what a project's
  // files there tell them is once (`project_files`).
  bool package_tool(const std::vector<std::string>& argv, const std::string& name) {
    static constexpr std::string_view kNpmKnown[] = {"-g",           "--global",  "-D",         "--save-dev",
                                                     "-S",           "--save",    "--no-save",  "-E",
                                                     "--save-exact", "--no-fund", "--no-audit", "--ignore-scripts",
                                                     "--silent",     "-s"};
    static constexpr std::string_view kPipKnown[] = {"-q",
                                                     "--quiet",
                                                     "-v",
                                                     "-U",
                                                     "--upgrade",
                                                     "--user",
                                                     "--no-deps",
                                                     "--no-cache-dir",
                                                     "--pre",
                                                     "--no-input",
                                                     "--disable-pip-version-check",
                                                     "--break-system-packages"};
    static constexpr std::string_view kPipValued[] = {
        "-d",         "--dest", "-t",          "--target",          "--only-binary", "--no-binary", "--python-version",
        "--platform", "-i",     "--index-url", "--extra-index-url", "--timeout",     "--prefix",    "--root"};
    static constexpr std::string_view kCargoKnown[] = {"--locked", "--force", "-f", "-q", "--quiet"};
    static constexpr std::string_view kCargoValued[] = {"--version", "--vers", "--root", "-j", "--jobs"};
    static constexpr std::string_view kGoKnown[] = {"-v", "-u", "-d"};
    static constexpr std::string_view kNone[] = {""};
    const std::string command = argv.size() > 1 ? argv[1] : std::string();
    auto commands = [&](std::initializer_list<std::string_view> list) {
      return std::find(list.begin(), list.end(), command) != list.end();
    };
    bool known = false;
    if (name == "npm" || name == "pnpm" || name == "yarn") {
      if (!commands({"install", "i", "add", "ci", "update", "up", "view", "info", "search"})) return false;
      // "--prefix" ("--dir") names the project it reads: only the working folder's,
      // whose files are looked at below.
      std::vector<std::string> words = argv;
      for (size_t i = 2; i + 1 < words.size(); ++i)
        if ((words[i] == "--prefix" || words[i] == "--dir") && same_folder(absolute(words[i + 1]), fs::path(cwd))) {
          words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                      words.begin() + static_cast<std::ptrdiff_t>(i + 2));
          break;
        }
      (void)known_arguments(words, 2, kNpmKnown, kNone, false);
      known = true;
    } else if (name == "pip" || name == "pip3") {
      if (!commands({"install", "download"})) return false;
      (void)known_arguments(argv, 2, kPipKnown, kPipValued, false);
      known = true;
    } else if (name == "uv") {
      const std::string second = argv.size() > 2 ? argv[2] : std::string();
      if (!((command == "tool" || command == "pip") && second == "install")) return false;
      (void)known_arguments(argv, 3, kPipKnown, kPipValued, false);
      known = true;
    } else if (name == "cargo") {
      if (!commands({"install", "search"})) return false;
      (void)known_arguments(argv, 2, kCargoKnown, kCargoValued, false);
      known = true;
    } else if (name == "go") {
      if (!commands({"get", "install"})) return false;
      (void)known_arguments(argv, 2, kGoKnown, kNone, true);
      known = true;
    }
    if (known) project_files(name);
    return known;
  }
};

std::string base_name(const std::string& word) { return fs::path(trim_text(word)).filename().string(); }

}  // namespace

WritableCode find_writable_code(const std::vector<std::string>& given, const std::string& program_path,
                                const std::string& cwd, const std::map<std::string, std::string>& vars,
                                const std::vector<std::string>& writable, WritableCodeUse use,
                                const std::string& pin_folder) {
  Finder finder{cwd, vars, writable, use, {}, pin_folder};
  // The working folder as the kernel enters it; for an escalation, one
  // reached through a link where the sandbox writes may lead elsewhere once
  // granted.
  const KernelPath folder = kernel_path(cwd, "/");
  finder.cwd = folder.real.string();
  if (use == WritableCodeUse::kEscalation)
    for (const fs::path& link : folder.links)
      if (finder.writable_path(link.parent_path())) {
        finder.once("工作目录 " + cwd + " 经过沙箱可写目录中的链接 " + link.string() + "，批准之后它可能指向别处");
        break;
      }
  if (use == WritableCodeUse::kEscalation) {
    finder.judge(given, std::string(), 0, 0);
    return std::move(finder.found);
  }
  std::vector<std::string> argv = given;
  std::string name = base_name(program_path.empty() || argv.empty() ? (argv.empty() ? "" : argv[0]) : program_path);
  // "env [NAME=value…] program …" runs the program.
  if (name == "env") {
    size_t i = 1;
    while (i < argv.size() && (argv[i].starts_with("-") || argv[i].find('=') != std::string::npos)) ++i;
    argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(std::min(i, argv.size())));
    name = argv.empty() ? "" : base_name(argv[0]);
  }
  if (argv.empty()) return {};
  switch (interpreter_of(name)) {
    case Interpreter::kPython: finder.python(argv); break;
    case Interpreter::kNode: finder.node(argv); break;
    case Interpreter::kShell: finder.shell(argv); break;
    case Interpreter::kOther: finder.other_interpreter(argv); break;
    case Interpreter::kNone: break;
  }
  if (name == "git") finder.git(argv);
  finder.project_files(name);
  return std::move(finder.found);
}

}  // namespace zarvo
