// Older argument shapes of the canonical tool families turned into canonical
// calls: the Operate form (resource, operation, input), the workflow form (an
// older action name or an in-app command line) and the resource form (a bare
// verb instead of a scoped resource action). None of them fails: a form that
// is not recognised goes on unchanged or becomes a request for help.
#pragma once

#include <string>
#include <string_view>

#include "tools/compat/compat_blocks.h"

namespace zarvo {

// Always a "workflow" call: a table action, an explicit "cli_runtime.*"
// action, or the command "help" for a pair the table does not know.
TranslatedToolCall translate_operate_form(const Json& arguments);
// Always a "workflow" call: the action with its editor name normalized, or
// the command line matched against the command table (else passed on).
TranslatedToolCall translate_workflow_form(const Json& arguments);
// Always a "resource" call whose action is scoped ("workspace.list").
TranslatedToolCall translate_resource_form(const Json& arguments);

// The 31 hyphenated editor command names with "_" for "-" ("clip-add" ->
// "clip_add"); any other name trimmed and otherwise unchanged.
std::string normalize_editor_action(std::string_view action);
// Whether a video payload asks to analyse an existing video (a source, no
// prompt, an analysis mode or an "instruction") rather than make one.
bool is_video_analysis_request(const Json& payload);
// The speech argument aliases in one shape: "input", "voiceId" and
// "waitForCompletion" (true unless given).
Json normalize_speech_payload(const Json& payload);

}  // namespace zarvo
