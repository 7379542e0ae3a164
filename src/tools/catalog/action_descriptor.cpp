// Which rows of an action table a runtime mode is offered, and the namespace
// summary of a list of rows.
#include "tools/catalog/action_descriptor.h"

#include <algorithm>
#include <map>

#include "helpers/text_basics.h"

namespace zarvo {

std::string action_mode_key(std::optional<std::string_view> runtime_mode) {
  if (!runtime_mode) return "team";
  const std::string_view mode = trim_view(*runtime_mode);
  if (mode.empty() || mode == "chat" || mode == "default" || mode == "chatroom") return "team";
  return std::string(mode);
}

namespace {

bool row_lists_mode(const ActionDescriptor& action, std::string_view mode_key) {
  for (const std::string_view listed : action.runtime_modes) {
    const std::string_view key = (listed == "default" || listed == "chatroom") ? std::string_view("team") : listed;
    if (key == mode_key) return true;
  }
  return false;
}

std::string_view short_action_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace

bool action_matches_runtime_mode(const ActionDescriptor& action, std::optional<std::string_view> runtime_mode,
                                 bool deferred) {
  return action.deferred == deferred && row_lists_mode(action, action_mode_key(runtime_mode));
}

std::vector<ActionDescriptor> actions_for_runtime_mode(std::span<const ActionDescriptor> table,
                                                       std::optional<std::string_view> runtime_mode, bool deferred) {
  const std::string mode_key = action_mode_key(runtime_mode);
  std::vector<ActionDescriptor> offered;
  for (const auto& action : table)
    if (action.deferred == deferred && row_lists_mode(action, mode_key)) offered.push_back(action);
  return offered;
}

std::string summarize_action_namespaces(std::span<const ActionDescriptor> actions) {
  // std::string orders by bytes, which is the order the groups are written in.
  std::map<std::string, std::vector<const ActionDescriptor*>> groups;
  for (const auto& action : actions) groups[std::string(action.namespace_name)].push_back(&action);
  std::string summary;
  for (const auto& [namespace_name, rows] : groups) {
    const auto mutating = std::count_if(rows.begin(), rows.end(), [](const auto* row) { return row->mutating; });
    if (!summary.empty()) summary += "; ";
    summary += namespace_name + " [" + std::to_string(rows.size()) + " actions";
    if (mutating > 0) summary += ", " + std::to_string(mutating) + " mutating";
    summary += ": ";
    for (size_t i = 0; i < rows.size() && i < 3; ++i) {
      if (i > 0) summary += ", ";
      summary += short_action_name(rows[i]->name);
    }
    summary += "]";
  }
  return summary;
}

}  // namespace zarvo
