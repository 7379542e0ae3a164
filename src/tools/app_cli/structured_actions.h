// The structured form of an Operate call: the action name reduced to its
// action key, the one constant table from keys to what runs them (a
// namespace with its verb words, a dedicated handler, or one channel), and
// the dispatcher that runs the target and gives its failures the shape of
// the tool's error result.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

enum class ActionTargetKind { Namespace, Dedicated, Channel };

// `target` is the namespace word, the dedicated handler's name or the
// channel; `verb` and `sub_verb` are the namespace's words (blank when none).
struct StructuredActionRow {
  std::string_view key;
  ActionTargetKind kind;
  std::string_view target;
  std::string_view verb;
  std::string_view sub_verb;
};

// The action name's ASCII letters and digits, letters lower-cased.
std::string structured_action_key(std::string_view action);

std::span<const StructuredActionRow> structured_action_table();

// The row of a whole key, or none.
const StructuredActionRow* find_structured_action(std::string_view key);

// Runs the action (the name as the entry passes it: trimmed, not reduced).
Result<Json> dispatch_structured_action(const InteractiveToolContext& ctx, const std::string& action,
                                        const Json& payload);

}  // namespace zarvo
