// A tool is named by a word holding its name between characters no command
// name holds: "mypkg", "./bin/mypkg", "sh -c 'mypkg --x'", "-m mypkg".
#include "cli_runtime/environment_modules.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '+';
}

std::vector<std::string> names_in(const std::string& word) {
  std::vector<std::string> out;
  std::string name;
  for (char c : word) {
    if (name_byte(c)) {
      name.push_back(c);
      continue;
    }
    if (!name.empty()) out.push_back(std::exchange(name, std::string()));
  }
  if (!name.empty()) out.push_back(name);
  return out;
}

}  // namespace

bool names_environment_tool(const std::vector<std::string>& argv, const CliEnvironmentRecord& environment) {
  if (environment.installed_tool_ids.empty()) return false;
  for (const std::string& word : argv)
    for (const std::string& name : names_in(word))
      if (std::find(environment.installed_tool_ids.begin(), environment.installed_tool_ids.end(), name) !=
          environment.installed_tool_ids.end())
        return true;
  return false;
}

bool is_environment_module_folder(const std::string& folder, const CliEnvironmentRecord& environment) {
  const std::string entry = std::filesystem::path(trim_text(folder)).lexically_normal().string();
  for (const std::string& own : environment_python_module_dirs(environment.root_path))
    if (std::filesystem::path(own).lexically_normal().string() == entry) return true;
  return false;
}

CliVariables without_environment_modules(CliVariables vars, const CliEnvironmentRecord& environment) {
  auto it = vars.find("PYTHONPATH");
  if (it == vars.end()) return vars;
  // Every other entry stays as it was, an empty one (the working folder)
  // among them.
  std::vector<std::string> kept;
  const std::string& list = it->second;
  for (size_t from = 0;;) {
    const size_t colon = list.find(':', from);
    const std::string piece = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (piece.empty() || !is_environment_module_folder(piece, environment)) kept.push_back(piece);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (kept.empty() || (kept.size() == 1 && kept[0].empty())) vars.erase(it);
  else it->second = join_texts(kept, ":");
  return vars;
}

const char* environment_scope_words(const CliEnvironmentRecord& environment) {
  return environment.scope == CliEnvironmentScope::kWorkspaceLocal ? "工作区" : "应用";
}

}  // namespace zarvo
