#include "helpers/graph_role_lines.h"

#include "helpers/json_members.h"

namespace zarvo {

std::optional<std::string> task_graph_neighbor(std::string_view direction, std::string_view node_id, const Json& edge) {
  auto from = json_non_empty_string(edge, "from");
  auto to = json_non_empty_string(edge, "to");
  if (!from || !to) return std::nullopt;
  if (direction == "upstream" && *to == node_id) return from;
  if (direction == "downstream" && *from == node_id) return to;
  return std::nullopt;
}

std::optional<std::string> role_summary_line(const Json& entry) {
  auto role = json_non_empty_string(entry, "roleId");
  if (!role) return std::nullopt;
  return "- " + *role + ": " + json_non_empty_string(entry, "summary").value_or("");
}

}  // namespace zarvo
