// One row of a static action table of the tool catalog, the selection of the
// rows a runtime mode is offered and the one-line namespace summary of a
// selection.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// Builds a new JSON Schema on every call; the caller owns the value.
using SchemaBuilder = Json (*)();

// Rows are constant data compiled into the program: the texts and the mode
// list are views of static storage, so a copy of a row is cheap and stays
// valid for the life of the program. A row built elsewhere (a test) must keep
// its texts alive as long as the row is used.
struct ActionDescriptor {
  // Canonical action id, dot-separated ("memory.search").
  std::string_view name;
  // Stored, not derived: "video.analyze" belongs to "video_analysis".
  std::string_view namespace_name;
  // What the model reads about the action.
  std::string_view description;
  // Mode texts whose sessions are offered the action, in a fixed order the
  // model sees in tool search results; "default" and "chatroom" mean "team".
  std::span<const std::string_view> runtime_modes;
  SchemaBuilder input_schema = nullptr;
  SchemaBuilder result_schema = nullptr;
  // Changes stored data, configuration or running work.
  bool mutating = false;
  // May run alongside other tool calls (independent of `mutating`).
  bool concurrency_safe = false;
  // Withheld from every runtime-mode listing.
  bool deferred = false;
};

// The mode key actions are matched against: absent, blank (after trimming
// Unicode white space), "chat", "default" and "chatroom" are "team"; any
// other text is the trimmed text, compared exactly ("Team" is not "team").
std::string action_mode_key(std::optional<std::string_view> runtime_mode);

// Whether the row is offered in `runtime_mode` with the wanted deferred flag.
bool action_matches_runtime_mode(const ActionDescriptor& action, std::optional<std::string_view> runtime_mode,
                                 bool deferred);

// Copies of the rows of `table` offered in the runtime mode, in table order.
std::vector<ActionDescriptor> actions_for_runtime_mode(std::span<const ActionDescriptor> table,
                                                       std::optional<std::string_view> runtime_mode, bool deferred);

// "approval [1 actions, 1 mutating: request]; web [1 actions: fetch]": groups
// by namespace in byte order, rows in list order inside a group, the first
// three short names (the part after the last "."). Empty list, empty text.
std::string summarize_action_namespaces(std::span<const ActionDescriptor> actions);

}  // namespace zarvo
