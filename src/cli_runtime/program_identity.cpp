// Program lookup for approvals; reads files, starts nothing.
#include "cli_runtime/program_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli_runtime/policy.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/file_hash.h"
#include "helpers/kernel_path.h"
#include "helpers/path_list.h"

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

CliVariables without_writable_path_entries(CliVariables vars, const std::vector<std::string>& writable) {
  for (const char* name : {"PATH", "PYTHONPATH"}) {
    auto it = vars.find(name);
    if (it == vars.end()) continue;
    std::vector<std::string> kept;
    for (const std::string& piece : path_list_entries(it->second)) {
      const std::string entry = trim_text(piece);
      if (entry.empty() || !fs::path(entry).is_absolute() || path_inside_any(entry, writable) ||
          path_inside_any(kernel_path(entry, "/").real.string(), writable))
        continue;
      kept.push_back(piece);
    }
    if (kept.empty()) vars.erase(it);
    else it->second = join_texts(kept, ":");
  }
  return vars;
}

std::optional<CliProgramIdentity> identify_cli_program(const std::string& program, const CliVariables& vars,
                                                       const std::string& cwd,
                                                       const std::vector<std::string>& writable) {
  const std::string name = trim_text(program);
  if (name.empty()) return std::nullopt;
  // The file as the kernel reaches it from the working folder: its folders
  // followed (a link or ".." on the way taken where it leads), its own name
  // kept, which the program is started by.
  std::optional<KernelPath> found;
  if (name.find('/') != std::string::npos) {
    KernelPath walked = kernel_path(name, cwd);
    if (is_executable_file(walked.reached)) found = std::move(walked);
  } else if (auto it = vars.find("PATH"); it != vars.end()) {
    std::string_view rest = it->second;
    while (!found) {
      const size_t colon = rest.find(':');
      std::string folder(rest.substr(0, colon));
      const std::string dir = trim_view(folder).empty() ? std::string(".") : folder;
      KernelPath walked = kernel_path((fs::path(dir) / name).string(), cwd);
      if (is_executable_file(walked.reached)) found = std::move(walked);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (!found) return std::nullopt;
  CliProgramIdentity identity;
  identity.path = found->reached.string();
  if (auto digest = sha256_file_hex(found->real); digest.ok()) identity.sha256 = *digest;
  identity.in_writable_folder =
      path_inside_any(identity.path, writable) || path_inside_any(found->real.string(), writable);
  return identity;
}

}  // namespace zarvo
