// Reading what a content project's agents left: the outputs kept in the
// project's metadata, one agent's output, its artifact as JSON and the
// six-key digest the exports keep as a section's source, the texts of list
// fields, the project's summary object and the folder name of its exports.
// All pure: nothing here locks, writes or fails.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/torvane_records.h"
#include "workspace/folder_fields.h"  // first_present_member

namespace zarvo {

// The array under "orchestrationOutputs" of the metadata (a copy), else none.
std::vector<Json> project_orchestration_outputs(const TorvaneProjectRecord& project);
// The first output whose "roleId" is a string equal to the role id byte for
// byte.
std::optional<Json> find_output_by_role(const std::vector<Json>& outputs, std::string_view role_id);
// The output's "artifact" text trimmed and parsed as JSON (also out of a
// fenced block), else {"raw": text}; null without a non-blank text artifact.
Json output_artifact(const std::optional<Json>& output);
// artifact, handoff, roleId, summary (null when absent), issues, risks ([]
// when absent), copied as they are; null without an output.
Json output_digest(const std::optional<Json>& output);
// The first listed member present (null included), copied; else `fallback`.
Json first_present_or(const Json& object, std::initializer_list<std::string_view> keys, Json fallback);
// The first listed member holding a non-blank string, trimmed.
std::optional<std::string> first_nonempty_text(const Json& value, std::initializer_list<std::string_view> keys);
// An array's strings trimmed (blank ones dropped) and objects as compact
// JSON; every other element is dropped, and a non-array gives nothing.
std::vector<std::string> text_list_from_value(const Json* value);
std::vector<std::string> text_list_from_value(const Json& value);
Json text_list_value(const std::vector<std::string>& items);
// id, goal, platform, contentFormat, runtimeTaskId (null when unset).
Json project_summary_value(const TorvaneProjectRecord& project);
// Lower-case ASCII letters, digits and "_" kept, every other character one
// "-", runs of "-" made one, "-" trimmed; "torvane-project" when empty.
std::string project_folder_slug(std::string_view id);
// The opening and closing fences of a JSON block in the Markdown exports.
inline constexpr std::string_view kJsonFenceOpen = "```json\n";
inline constexpr std::string_view kFenceClose = "```\n";

}  // namespace zarvo
