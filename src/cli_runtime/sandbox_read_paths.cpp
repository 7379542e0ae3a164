// Following a program to the folders it reads: links are resolved, a
// "#!" line leads to its interpreter (through env, with -S and NAME=VALUE
// handled), and package layouts add their roots. Every folder is added by
// its real path: the sandbox binds real paths, and /bin may be a link.
#include "cli_runtime/sandbox_read_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli_runtime/detector.h"
#include "cli_runtime/path_env.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// Adds the real path of a folder that exists.
void add(std::vector<std::string>& out, const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (!ec) push_unique_text(out, real.string());
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void add_prefix_roots(const fs::path& path, std::vector<std::string>& out) {
  std::vector<fs::path> parts(path.begin(), path.end());
  for (size_t i = 0; i + 2 < parts.size(); ++i) {
    if (parts[i] != "Cellar") continue;
    fs::path prefix;
    for (size_t j = 0; j < i; ++j) prefix /= parts[j];
    const fs::path keg = prefix / "Cellar" / parts[i + 1] / parts[i + 2];
    for (const fs::path& candidate : {prefix / "Cellar", prefix / "opt", prefix / "lib", prefix / "etc", keg / "lib",
                                      keg / "Frameworks", keg / "share"}) {
      add(out, candidate);
    }
    return;
  }
}

void add_node_package_roots(const fs::path& path, std::vector<std::string>& out) {
  const std::string text = path.string();
  const size_t at = text.find("/node_modules/");
  if (at != std::string::npos) {
    const std::string prefix = text.substr(0, at);
    std::string_view rest = std::string_view(text).substr(at + 14);
    size_t end = rest.find('/');
    std::string package(rest.substr(0, end));
    if (!package.empty() && package[0] == '@' && end != std::string_view::npos) {
      const size_t next = rest.find('/', end + 1);
      package = std::string(rest.substr(0, next));
    }
    add(out, fs::path(prefix + "/node_modules"));
    add(out, fs::path(prefix + "/node_modules/" + package));
    return;
  }
  if (path.parent_path().filename() == "bin") {
    const fs::path lib_modules = path.parent_path().parent_path() / "lib" / "node_modules";
    if (is_dir(lib_modules)) add(out, lib_modules);
  }
}

std::optional<std::string> shebang_interpreter(const fs::path& path, const CliVariables& vars) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line(256, '\0');
  file.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<size_t>(file.gcount()));
  if (line.rfind("#!", 0) != 0) return std::nullopt;
  line = utf8_lossy(line.substr(2, line.find('\n') == std::string::npos ? std::string::npos : line.find('\n') - 2));
  std::vector<std::string> tokens;
  std::string current;
  for (char c : trim_text(line)) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  if (tokens.empty()) return std::nullopt;
  if (fs::path(tokens[0]).filename() != "env") return tokens[0];
  std::optional<std::string> command;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "-S") {
      if (i + 1 >= tokens.size()) return std::nullopt;
      command = tokens[i + 1];
      break;
    }
    if (tokens[i][0] == '-' || tokens[i].find('=') != std::string::npos) continue;
    command = tokens[i];
    break;
  }
  if (!command) return std::nullopt;
  return lookup_command(*command, vars, nullptr).resolved_path;
}

// The program is started by the path as given, so the folder holding that
// path (a link, maybe) is read as well as the one holding its file.
void collect_for(const fs::path& path, const CliVariables& vars, int depth, std::vector<std::string>& out) {
  if (!path.is_absolute()) return;
  if (path.has_parent_path()) add(out, path.parent_path());
  if (is_dir(path)) add(out, path);
  add_prefix_roots(path, out);
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (!ec) {
    add(out, is_dir(canonical) ? canonical : canonical.parent_path());
    add_prefix_roots(canonical, out);
    add_node_package_roots(canonical, out);
  }
  add_node_package_roots(path, out);
  if (depth == 0) return;
  if (auto interpreter = shebang_interpreter(path, vars)) collect_for(*interpreter, vars, depth - 1, out);
}

}  // namespace

void collect_program_read_paths(const std::string& program, const CliVariables& vars, const std::string& cwd,
                                std::vector<std::string>& out) {
  const std::string name = trim_text(program);
  if (name.empty()) return;
  fs::path path = name;
  if (name.find('/') == std::string::npos) {
    auto found = lookup_command(name, vars, nullptr).resolved_path;
    if (!found) return;
    path = *found;
  }
  if (path.is_relative()) {
    if (!fs::path(cwd).is_absolute()) return;
    path = (fs::path(cwd) / path).lexically_normal();
  }
  collect_for(path, vars, 2, out);
}

}  // namespace zarvo
