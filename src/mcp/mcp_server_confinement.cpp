// Finding the places a server record names, and the view it is confined to.
#include "mcp/mcp_server_confinement.h"

#include <algorithm>
#include <fstream>

#include "app_state/workspace.h"
#include "app_state/workspace_lock.h"
#include "core/paths.h"
#include "helpers/command_environment_paths.h"
#include "helpers/held_folder.h"
#include "helpers/text_basics.h"
#include "mcp/mcp_connection.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// Characters that end a path written inside a longer text: blanks, quotes,
// brackets and the separators of shell lines, code and variable lists.
bool ends_a_path(char c) { return std::string_view(" \t\r\n\"'`()[]{}<>,;:|&=").find(c) != std::string_view::npos; }

// The paths a text may name: the whole text, what follows its first '=',
// and each piece between separators that is absolute, starts at the home
// folder ("~/", "$HOME/", "${HOME}/") or holds a '/'.
std::vector<std::string> named_paths(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  out.emplace_back(text);
  if (size_t eq = text.find('='); eq != std::string_view::npos) out.emplace_back(text.substr(eq + 1));
  const std::string home = home_dir().string();
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && ends_a_path(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !ends_a_path(text[end])) ++end;
    std::string piece(text.substr(pos, end - pos));
    pos = end;
    if (piece.empty()) continue;
    for (std::string_view start : {"~/", "$HOME/", "${HOME}/"}) {
      if (piece.starts_with(start) && !home.empty()) {
        piece = home + "/" + piece.substr(start.size());
        break;
      }
    }
    if (piece.find('/') != std::string::npos) out.push_back(std::move(piece));
  }
  return out;
}

// A name, taken in `folder` when relative, lies in a root: by its own
// words or by its real path (links resolved as far as they exist).
bool lies_in_a_root(const std::string& name, const fs::path& folder, const std::vector<fs::path>& roots) {
  fs::path path = trim_text(name);
  if (path.empty()) return false;
  if (path.is_relative()) path = folder / path;
  std::error_code ec;
  const fs::path lexical = path.lexically_normal();
  const fs::path real = fs::weakly_canonical(path, ec);
  return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
    const fs::path plain = root.lexically_normal();
    std::error_code root_ec;
    const fs::path root_real = fs::weakly_canonical(root, root_ec);
    for (const fs::path& candidate : {lexical, ec ? lexical : real}) {
      for (const fs::path& base : {plain, root_ec ? plain : root_real}) {
        auto [end, _] = std::mismatch(base.begin(), base.end(), candidate.begin(), candidate.end());
        if (end == base.end()) return true;
      }
    }
    return false;
  });
}

// The folder relative names are taken in: the server's own, else this
// program's working folder (where the server starts).
fs::path server_folder(const McpServerRecord& record) {
  if (record.cwd && !trim_view(*record.cwd).empty()) return fs::path(trim_text(*record.cwd));
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path("/") : here;
}

// The interpreter a "#!" line names (through env), or none.
std::optional<std::string> interpreter_of(const std::string& program, const std::map<std::string, std::string>& env) {
  std::ifstream file(program, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line(256, '\0');
  file.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<size_t>(file.gcount()));
  if (!line.starts_with("#!")) return std::nullopt;
  line = line.substr(2, line.find('\n') == std::string::npos ? std::string::npos : line.find('\n') - 2);
  std::vector<std::string> words;
  for (size_t pos = 0; pos < line.size();) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > pos) words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  if (words.empty()) return std::nullopt;
  if (fs::path(words[0]).filename() != "env") return words[0];
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-S" || words[i][0] == '-' || words[i].find('=') != std::string::npos) continue;
    auto found = resolve_mcp_program(words[i], env);
    return found.ok() ? std::optional<std::string>(found.value()) : std::nullopt;
  }
  return std::nullopt;
}

// The roots by their real paths (links resolved as far as they exist; as
// written where that fails).
std::vector<fs::path> real_paths_of(const std::vector<fs::path>& roots) {
  std::vector<fs::path> out;
  for (const fs::path& root : roots) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(root, ec);
    out.push_back(ec ? root.lexically_normal() : real);
  }
  return out;
}

// A real path lies in one of the real roots.
bool in_a_real_root(const fs::path& path, const std::vector<fs::path>& real_roots) {
  return std::any_of(real_roots.begin(), real_roots.end(), [&](const fs::path& root) {
    auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end();
  });
}

// Where a name that resolves into a root enters it through a link: the
// shortest leading part of the name (as written) whose real path lies in a
// root, with that real path; none when the name as written lies in a real
// root already (the view shows it), or resolves to none.
std::optional<std::pair<std::string, std::string>> link_into_a_root(const fs::path& name,
                                                                    const std::vector<fs::path>& real_roots) {
  auto in_a_root = [&](const fs::path& path) { return in_a_real_root(path, real_roots); };
  const fs::path lexical = name.lexically_normal();
  if (!lexical.is_absolute() || in_a_root(lexical)) return std::nullopt;
  fs::path part;
  for (const fs::path& piece : lexical) {
    part /= piece;
    if (part == part.root_path()) continue;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(part, ec);
    if (ec) return std::nullopt;
    if (real != part && in_a_root(real)) return std::make_pair(part.string(), real.string());
  }
  return std::nullopt;
}

// The links the view needs for the names the record (and its found program)
// gives the server that lead into a root.
std::vector<std::pair<std::string, std::string>> links_into_roots(const McpServerRecord& record,
                                                                  const std::string& program,
                                                                  const std::map<std::string, std::string>& env,
                                                                  const std::vector<fs::path>& write_roots) {
  const std::vector<fs::path> real_roots = real_paths_of(write_roots);
  const fs::path folder = server_folder(record);
  std::vector<std::pair<std::string, std::string>> out;
  auto consider = [&](const std::string& name) {
    fs::path path = trim_text(name);
    if (path.empty()) return;
    if (path.is_relative()) path = folder / path;
    auto link = link_into_a_root(path, real_roots);
    if (link && std::find(out.begin(), out.end(), *link) == out.end()) out.push_back(std::move(*link));
  };
  auto consider_text = [&](std::string_view text) {
    for (const std::string& path : named_paths(text)) consider(path);
  };
  consider(folder.string());
  consider(program);
  if (record.command) consider_text(*record.command);
  if (record.args)
    for (const std::string& arg : *record.args) consider_text(arg);
  for (const auto& entry : env) consider_text(entry.second);
  return out;
}

// The folders a program needs to be read from: the one holding it as named
// and as it really is, and the same for its "#!" interpreter.
void add_program_folders(const std::string& program, const std::map<std::string, std::string>& env, int depth,
                         std::vector<std::string>& out) {
  const fs::path path(program);
  if (!path.is_absolute()) return;
  out.push_back(path.parent_path().string());
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (!ec) out.push_back(real.parent_path().string());
  if (depth == 0) return;
  if (auto interpreter = interpreter_of(program, env)) add_program_folders(*interpreter, env, depth - 1, out);
}

}  // namespace

bool mcp_server_names_write_root(const McpServerRecord& record, const std::string& program,
                                 const std::map<std::string, std::string>& env,
                                 const std::vector<fs::path>& write_roots) {
  if (write_roots.empty()) return false;
  const fs::path folder = server_folder(record);
  auto names = [&](std::string_view text) {
    for (const std::string& path : named_paths(text))
      if (lies_in_a_root(path, folder, write_roots)) return true;
    return false;
  };
  if (lies_in_a_root(folder.string(), "/", write_roots) || lies_in_a_root(program, folder, write_roots)) return true;
  if (record.command && names(*record.command)) return true;
  if (record.args && std::any_of(record.args->begin(), record.args->end(), names)) return true;
  return std::any_of(env.begin(), env.end(), [&](const auto& entry) { return names(entry.second); });
}

std::vector<std::string> mcp_server_code_folders(const McpServerRecord& record, const std::string& program,
                                                 const std::map<std::string, std::string>& env,
                                                 const std::vector<fs::path>& write_roots) {
  const std::vector<fs::path> real_roots = real_paths_of(write_roots);
  auto in_a_root = [&](const fs::path& path) { return in_a_real_root(path, real_roots); };
  const fs::path folder = server_folder(record);
  std::vector<fs::path> found;
  // A named folder is taken whole, a named file (or a missing name) by the
  // folder holding it.
  auto consider = [&](const std::string& name, bool is_folder) {
    fs::path path = trim_text(name);
    if (path.empty()) return;
    if (path.is_relative()) path = folder / path;
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return;
    if (!is_folder && !fs::is_directory(real, ec)) real = real.parent_path();
    while (!real.empty() && in_a_root(real) && !fs::is_directory(real, ec) && real != real.root_path())
      real = real.parent_path();
    if (!in_a_root(real) || !fs::is_directory(real, ec)) return;
    found.push_back(real);
    // The packages Node finds for a file there, in a node_modules above it.
    if (is_folder) return;
    for (fs::path up = real.parent_path(); in_a_root(up) && up != up.root_path(); up = up.parent_path())
      if (fs::is_directory(fs::symlink_status(up / "node_modules", ec))) found.push_back(up / "node_modules");
  };
  consider(folder.string(), true);
  std::vector<std::string> program_folders;
  add_program_folders(program, env, 2, program_folders);
  for (const std::string& program_folder : program_folders) consider(program_folder, true);
  auto consider_text = [&](std::string_view text) {
    for (const std::string& path : named_paths(text)) consider(path, false);
  };
  if (record.command) consider_text(*record.command);
  if (record.args)
    for (const std::string& arg : *record.args) consider_text(arg);
  for (const auto& entry : env) consider_text(entry.second);
  // Shallowest first; a folder inside one taken already is in its copy.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    const auto da = std::distance(a.begin(), a.end()), db = std::distance(b.begin(), b.end());
    return da != db ? da < db : a < b;
  });
  std::vector<std::string> out;
  for (const fs::path& path : found) {
    const bool held = std::any_of(out.begin(), out.end(), [&](const std::string& taken) {
      const fs::path outer(taken);
      auto [end, _] = std::mismatch(outer.begin(), outer.end(), path.begin(), path.end());
      return end == outer.end();
    });
    if (!held) out.push_back(path.string());
  }
  return out;
}

std::optional<SandboxView> mcp_server_sandbox_view(const McpServerRecord& record, const std::string& program,
                                                   const std::map<std::string, std::string>& env,
                                                   const std::vector<fs::path>& write_roots, bool allow_network,
                                                   const std::vector<std::pair<std::string, std::string>>& code_copy) {
  if (!mcp_server_names_write_root(record, program, env, write_roots)) return std::nullopt;
  SandboxView view;
  view.allow_network = allow_network;
  // What lies in a place the model writes is opened beneath it, no link on
  // the way, and bound from that descriptor.
  for (const fs::path& root : write_roots) {
    std::error_code ec;
    const fs::path real = fs::canonical(root, ec);
    if (!ec)
      if (auto held = HeldFolder::open_real(real); held.ok()) view.held_roots.push_back(std::move(*held));
  }
  add_program_folders(program, env, 2, view.read_paths);
  if (record.cwd && !trim_view(*record.cwd).empty()) {
    view.cwd = trim_text(*record.cwd);
    view.read_paths.push_back(view.cwd);
  }
  // The store, keys and sign-in stay out of reach even where a writable
  // place lies inside the data folder (the command environments).
  view.hidden_paths = {app_data_dir().string()};
  view.links = links_into_roots(record, program, env, write_roots);
  if (allow_network) {
    // With the network nothing of the places the model writes is live in
    // the view: what it loads from there is the copy its approval judged.
    std::erase_if(view.read_paths, [&](const std::string& path) { return lies_in_a_root(path, "/", write_roots); });
    view.read_only_copies = code_copy;
    return view;
  }
  for (const fs::path& root : write_roots) view.write_paths.push_back(root.string());
  // The app's own data in the workspace stays read-only (the other place
  // is the command environments).
  for (const fs::path& root : write_roots)
    if (root != cli_environments_dir()) {
      for (const fs::path& kept : workspace_private_folders(root)) view.read_only_paths.push_back(kept.string());
      // A space made while the server runs is kept from it.
      view.sealed_paths.push_back(workspace_spaces_folder(root).string());
    }
  view.masked_files = workspace_locks_in(view.read_only_paths);
  return view;
}

bool mcp_server_runs_confined(const McpServerRecord& record, const std::vector<fs::path>& write_roots) {
  if (record.transport != "stdio" || !record.command || trim_view(*record.command).empty()) return false;
  const auto env = mcp_effective_environment_map(record, mcp_host_environment());
  auto program = resolve_mcp_program(*record.command, env);
  return mcp_server_names_write_root(record, program.ok() ? program.value() : *record.command, env, write_roots);
}

std::string mcp_sandbox_unavailable_text(const McpServerRecord& record, const std::string& reason) {
  return "MCP 服务器 `" + record.name + "` 需要在沙箱中运行，但沙箱不可用：" + reason;
}

std::string mcp_confined_start_failed_text(const std::string& name, const std::string& detail, bool networked) {
  if (networked)
    return "MCP 服务器 `" + name +
           "` 联网运行时未能启动：联网时它运行的是你批准时它自己文件夹的只读副本，看不到工作区和命令环境；"
           "它要用到这个文件夹以外的代码或文件时会找不到而直接退出。不联网时它可以读到工作区。服务器的输出：" +
           detail;
  return "MCP 服务器 `" + name +
         "` 在沙箱中未能启动：它只能看到工作区、命令环境和它自己的程序文件夹，找不到所需的文件或程序时会直接退出。"
         "服务器的输出：" +
         detail;
}

}  // namespace zarvo
