// The one table of legacy and canonical tool names by family.
#include "helpers/tool_family.h"

#include <array>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 11> kResourceNames = {"Read",
                                                             "List",
                                                             "Search",
                                                             "resource",
                                                             "zarvo_fs",
                                                             "zarvo_read_path",
                                                             "zarvo_list_directory",
                                                             "knowledge_glob",
                                                             "knowledge_grep",
                                                             "knowledge_read",
                                                             "knowledge_search"};

constexpr std::array<std::string_view, 2> kShellNames = {"bash", "Bash"};

constexpr std::array<std::string_view, 25> kWorkflowNames = {
    "Write",
    "Operate",
    "Zarvo",
    "app_cli",
    "workflow",
    "query",
    "skill",
    "mcp",
    "zarvo_mcp",
    "zarvo_skill",
    "profile_doc",
    "runtime_control",
    "zarvo_app_query",
    "zarvo_profile_doc",
    "zarvo_list_spaces",
    "zarvo_list_advisors",
    "zarvo_search_memory",
    "zarvo_runtime_control",
    "zarvo_list_work_items",
    "zarvo_search_knowledge",
    "zarvo_list_chat_sessions",
    "zarvo_get_settings_summary",
    "zarvo_list_torvane_projects",
    "torvane_update_profile_doc",
    "torvane_update_creator_profile",
};

template <size_t N>
bool holds(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

}  // namespace

std::string canonical_tool_family(std::string_view name) {
  const std::string_view trimmed = trim_view(name);
  if (holds(kResourceNames, trimmed)) return "resource";
  if (holds(kShellNames, trimmed)) return "shell";
  if (holds(kWorkflowNames, trimmed)) return "workflow";
  return std::string(trimmed);
}

}  // namespace zarvo
