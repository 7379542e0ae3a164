// Legacy tool calls turned into calls of the canonical tools "workflow",
// "resource", "shell" and "tool_search": the virtual-path tools (Read, List,
// Search, Write), the one-tool-per-feature names, the action-argument tools
// and the older Operate, workflow and resource forms. Pure; the router and
// the OpenAI turn loop run it on the model's calls.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "tools/compat/compat_blocks.h"

namespace zarvo {

// The canonical call of a legacy call; an empty `tool` when the name (matched
// exactly, never trimmed) is not a legacy form. Never changes `arguments`.
TranslatedToolCall translate_legacy_tool_call(const std::string& name, const Json& arguments);

// (scheme, rest) of a virtual path "scheme://rest": the scheme trimmed and
// ASCII-lowercased, the rest without its leading "/"; a path without "://"
// is ("workspace", the trimmed path).
std::pair<std::string, std::string> split_virtual_path(std::string_view path);

// The text before the first "/" once the "/" at both ends are removed.
std::string first_path_segment(std::string_view text);

}  // namespace zarvo
