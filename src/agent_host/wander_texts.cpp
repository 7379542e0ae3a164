// Wander item digests, exploration source records and prompt list lines.
#include "agent_host/wander_texts.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "agent_host/tool_result_decoration.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::string text_member_or(const Json& item, const char* key, std::string fallback) {
  if (item.is_object()) {
    auto it = item.find(key);
    if (it != item.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

// Trimmed, with backslashes turned into "/".
std::string slashed(std::string_view text) { return replace_all(trim_view(text), "\\", "/"); }

std::string strip_slashes(std::string_view text) {
  size_t begin = text.find_first_not_of('/');
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of('/');
  return std::string(text.substr(begin, end - begin + 1));
}

std::string workspace_path(const std::string& root, const std::string& fallback, const std::string& folder) {
  if (root.empty()) return fallback;
  if (folder == root || starts_with(folder, root + "/")) return strip_slashes(folder);
  if (size_t at = folder.find("/" + root + "/"); at != std::string::npos) return strip_slashes(folder.substr(at + 1));
  if (ends_with(folder, "/" + root)) return root;
  return fallback.empty() ? root : root + "/" + fallback;
}

}  // namespace

std::string wander_items_digest(const std::vector<Json>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += "\n\n";
    const std::string content = text_member_or(items[i], "content", "");
    out += "Item " + std::to_string(i + 1) + ":\nTitle: " + text_member_or(items[i], "title", "Untitled") +
           "\nType: " + text_member_or(items[i], "type", "note") +
           "\nContent Summary: " + std::string(text_char_prefix(content, 500)) + "...";
  }
  return out;
}

Json exploration_source_record(ExplorationSourceInput input) {
  Json rules = Json::array();
  std::vector<std::string> kept;
  for (const std::string& rule : input.naming_rules) {
    std::string trimmed(trim_view(rule));
    if (trimmed.empty() || std::find(kept.begin(), kept.end(), trimmed) != kept.end()) continue;
    kept.push_back(trimmed);
    rules.push_back(trimmed);
  }
  const std::string root = strip_slashes(slashed(input.storage_root));
  const std::string fallback = strip_slashes(slashed(input.fallback_folder_name));
  const std::string folder = slashed(input.folder_path.value_or(""));
  // The item's folder lies in the workspace, where the agent's commands may
  // leave a link: only a plain folder reached with no link on the way counts,
  // so the hint never tells whether a folder of the person's is there.
  const std::optional<struct stat> found =
      input.folder_path ? entry_at_real_path(std::filesystem::path(*input.folder_path).lexically_normal())
                        : std::nullopt;
  const bool exists = found && S_ISDIR(found->st_mode);
  Json record = Json::object();
  record["kind"] = input.kind;
  record["sourceType"] = input.source_type;
  record["storageRoot"] = input.storage_root;
  record["folderPath"] = input.folder_path ? Json(*input.folder_path) : Json(nullptr);
  record["workspacePath"] = workspace_path(root, fallback, folder);
  record["explorationHint"] = input.exploration_hint;
  record["namingRules"] = std::move(rules);
  record["displayTitle"] = input.display_title;
  record["sourceUrl"] = input.source_url ? Json(*input.source_url) : Json(nullptr);
  record["exists"] = exists;
  return record;
}

std::string sample_file_line(std::string_view path) {
  // Only the separators change: an absolute path keeps its leading "/".
  return "样例文件：" + replace_all(path, "\\", "/");
}

std::string recent_tool_result_line(std::string_view tool_name, std::string_view result_text, const Json& arguments) {
  if (auto action = compat_requested_action(arguments)) {
    return "- " + std::string(tool_name) + " · " + *action + "：" + std::string(result_text);
  }
  return "- " + std::string(tool_name) + "：" + std::string(result_text);
}

}  // namespace zarvo
