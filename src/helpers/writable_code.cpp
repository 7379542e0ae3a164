// The rules are by the program's name: the interpreters (Python, Node, the
// shells, Perl, Ruby, PHP), git, and the package tools that read a
// project's configuration. A file beside a script is told by its version
// (device, inode, size, modification and status change times: a rewrite
// always moves the status change time), the script itself by its SHA-256.
#include "helpers/writable_code.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "helpers/file_hash.h"
#include "helpers/path_containment.h"
#include "helpers/path_list.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// A walk of a script's folder stops past this many entries: what it would
// still have to look at is not pinned, and the grant is for once only.
constexpr size_t kWalkEntryLimit = 4000;
constexpr int kWalkDepthLimit = 8;
// A file named past this size is told by its version, not read whole.
constexpr uintmax_t kDigestByteLimit = uintmax_t{16} << 20;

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

struct Finder {
  std::string cwd;
  const std::map<std::string, std::string>& vars;
  const std::vector<std::string>& writable;
  WritableCodeUse use;
  WritableCode found;

  bool writable_path(const fs::path& path) const { return path_inside_any(path.string(), writable); }
  bool for_server() const { return use == WritableCodeUse::kServer; }

  fs::path absolute(const std::string& token) const {
    fs::path path = trim_text(token);
    if (path.is_relative()) path = fs::path(cwd) / path;
    return path.lexically_normal();
  }

  std::string variable(const char* name) const {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  }

  // What cannot be pinned: an escalation is granted this once only; a
  // server's approval does not notice such a change.
  void once(std::string note) {
    found.once_only = true;
    found.notes.push_back(std::move(note) +
                          (for_server() ? "；应用无法核对这些代码，它们改动后不会要求重新批准" : "；只能批准这一次"));
  }

  // The files of `root` with one of the suffixes, by version, sorted; false
  // when the walk stopped at its bound.
  bool walk_versions(const fs::path& root, std::span<const std::string_view> suffixes) {
    std::vector<std::string> lines;
    std::error_code ec;
    size_t seen = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (++seen > kWalkEntryLimit) return false;
      if (it.depth() >= kWalkDepthLimit) it.disable_recursion_pending();
      const std::string name = it->path().filename().string();
      // A server's Python keeps its caches out of its folders
      // (PYTHONPYCACHEPREFIX), so it reads none there.
      if (for_server() && name == "__pycache__") {
        it.disable_recursion_pending();
        continue;
      }
      if (!has_suffix_of(name, suffixes)) continue;
      lines.push_back(it->path().lexically_relative(root).string() + "=" + version_of(it->path()));
    }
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
      found.notes.push_back(note + "；这些文件改动后需要重新批准");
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
    found.notes.push_back(note + "；这些文件改动后需要重新批准");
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
        if (writable_path(absolute(entry))) {
          const std::string note = "PYTHONPATH 指向沙箱可写的目录 " + entry;
          if (!for_server()) {
            once(note + "，其中的模块无法逐一核对");
            break;
          }
          module_folder(absolute(entry).string(), note + "，其中的模块会一同获得这次批准的权限");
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
        fs::path next = argv[++i];
        dir = (next.is_absolute() ? next : dir / next).lexically_normal();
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
    if (git_dir && writable_path(*git_dir))
      once("git 会读取仓库 " + git_dir->parent_path().string() +
           " 自带的配置和钩子（.git 目录），沙箱可以改写它们，让 git 运行其中指定的程序");
  }

  void project_files(std::string_view tool) {
    const auto& table = project_file_table();
    auto row = std::find_if(table.begin(), table.end(), [&](const ProjectFiles& r) { return r.tool == tool; });
    if (row == table.end()) return;
    std::vector<std::string> present;
    for (fs::path up = cwd; writable_path(up); up = up.parent_path()) {
      for (std::string_view name : row->names) {
        const fs::path file = up / name;
        const std::string version = version_of(file);
        found.stamp += "\x1f" + file.string() + "=" + version;
        if (version != "-") present.push_back(file.string());
      }
      if (up == up.parent_path()) break;
    }
    if (!present.empty())
      once(std::string(tool) + " 会读取项目中的 " + join_texts(present, "、") +
           "，这些文件沙箱可以改写，其中可以指定它运行的程序或下载的来源");
  }
};

std::string base_name(const std::string& word) { return fs::path(trim_text(word)).filename().string(); }

}  // namespace

WritableCode find_writable_code(const std::vector<std::string>& given, const std::string& program_path,
                                const std::string& cwd, const std::map<std::string, std::string>& vars,
                                const std::vector<std::string>& writable, WritableCodeUse use) {
  Finder finder{cwd, vars, writable, use, {}};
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
