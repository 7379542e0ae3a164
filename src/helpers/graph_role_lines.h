// Two list steps over the JSON of a task graph and a team run: the
// neighbour one edge names for a node, and the summary line of one role's
// output. Each is applied to every element in order; the answers present
// form the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// For "upstream", the edge's "from" when its "to" is `node_id`; for
// "downstream", its "to" when its "from" is `node_id`. Both ends are read
// trimmed and must be non-blank texts; ids compare exactly, and any other
// direction (other letter case included) names nothing.
std::optional<std::string> task_graph_neighbor(std::string_view direction, std::string_view node_id, const Json& edge);

// "- <roleId>: <summary>" (both trimmed; a missing summary leaves the line
// ending in ": "); none without a usable roleId.
std::optional<std::string> role_summary_line(const Json& entry);

}  // namespace zarvo
