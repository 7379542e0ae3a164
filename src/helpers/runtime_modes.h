// A session's runtime mode in parsed form, and the two fixed per-mode tables
// it selects: the tool families the mode may use and the built-in tools its
// model can be offered.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace zarvo {

// The order is the index of the per-mode tables. Image and video generation
// are one value; the action tables keep the two apart by their mode texts.
enum class RuntimeMode {
  Wander,
  Chat,
  ManuscriptEditor,
  Generation,
  Knowledge,
  Torvane,
  BackgroundMaintenance,
  Diagnostics,
};

// Total: an empty or unknown text is the chat mode. Surrounding Unicode white
// space is ignored and letters are compared lower-cased ("KNOWLEDGE ",
// "Image_Generation").
RuntimeMode parse_runtime_mode(std::string_view text);

// As `parse_runtime_mode`, but an empty or unknown text has no mode, so a
// skill without a recognised mode contributes no tool families.
std::optional<RuntimeMode> parse_skill_runtime_mode(std::string_view text);

// The tool families ("shell", "resource", "workflow") the mode may use, in
// the order callers present them.
std::span<const std::string_view> mode_tool_families(RuntimeMode mode);

// The built-in tools ("Read", "List", "Search", "Write", "Operate", "shell")
// a session of the mode can be offered, in order.
std::span<const std::string_view> mode_builtin_tools(RuntimeMode mode);

}  // namespace zarvo
