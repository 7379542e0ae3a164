// One editor tool call as its actions see it, and the two ways an action
// answers: direct (error enveloped) and follow-up (error plain, checkpoint
// after success).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent_host/editor_tool.h"

namespace zarvo {

struct EditorCall {
  const InteractiveToolContext& ctx;
  const Json& arguments;
  const ToolDecoration& decoration;
  const EditorToolOptions& options;
  std::string target;
};

struct EditorCheckpoint {
  std::string type;
  std::string summary;
  Json payload;
};

// The trimmed text argument as JSON, or null.
Json editor_text_or_null(const Json& arguments, const std::string& key);

Result<Json> editor_direct(const EditorCall& call, std::string_view channel, Json payload);
Result<Json> editor_follow_up(const EditorCall& call, std::string_view channel, Json payload,
                              const EditorCheckpoint& checkpoint);
// Emitted only when the call has a session.
void emit_editor_checkpoint(const EditorCall& call, const EditorCheckpoint& checkpoint);

// The view-state actions (selection, panels, playhead, zoom and scroll);
// none when `action` is not one of them.
std::optional<Result<Json>> run_editor_view_action(const EditorCall& call, std::string_view action);

// script_confirm: asks the user, and confirms the script only on a yes.
Result<Json> confirm_editor_script(const EditorCall& call);

}  // namespace zarvo
