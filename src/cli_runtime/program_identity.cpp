// Program lookup for approvals; reads files, starts nothing.
#include "cli_runtime/program_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli_runtime/policy.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/file_hash.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

CliVariables with_writable_path_entries_last(CliVariables vars, const std::vector<std::string>& writable) {
  auto it = vars.find("PATH");
  if (it == vars.end()) return vars;
  std::vector<std::string> first, last;
  std::string_view rest = it->second;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string piece(rest.substr(0, colon));
    // An empty or relative entry is the working folder: the command's own.
    const bool own = trim_view(piece).empty() || !fs::path(piece).is_absolute() || path_inside_any(piece, writable);
    (own ? last : first).push_back(piece);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  first.insert(first.end(), last.begin(), last.end());
  it->second = join_texts(first, ":");
  return vars;
}

std::optional<CliProgramIdentity> identify_cli_program(const std::string& program, const CliVariables& vars,
                                                       const std::string& cwd,
                                                       const std::vector<std::string>& writable) {
  const std::string name = trim_text(program);
  if (name.empty()) return std::nullopt;
  std::optional<fs::path> found;
  if (name.find('/') != std::string::npos) {
    fs::path path = name;
    if (path.is_relative()) path = fs::path(cwd) / path;
    if (is_executable_file(path)) found = path.lexically_normal();
  } else if (auto it = vars.find("PATH"); it != vars.end()) {
    std::string_view rest = it->second;
    while (!found) {
      const size_t colon = rest.find(':');
      std::string folder(rest.substr(0, colon));
      fs::path dir = trim_view(folder).empty() ? fs::path(cwd) : fs::path(folder);
      if (dir.is_relative()) dir = fs::path(cwd) / dir;
      if (is_executable_file(dir / name)) found = (dir / name).lexically_normal();
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!found) return std::nullopt;
  CliProgramIdentity identity;
  identity.path = found->string();
  if (auto digest = sha256_file_hex(*found); digest.ok()) identity.sha256 = *digest;
  identity.in_writable_folder = path_inside_any(identity.path, writable);
  return identity;
}

}  // namespace zarvo
