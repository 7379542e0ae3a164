// The small pure pieces every legacy tool-call translation is built from:
// the translated call, the "__compat" note that tells the router and the
// executor which legacy form a call came from, the builders of workflow
// action and command calls, two argument reshapers, the normal form of a
// profile document type and the option finder of split command lines.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// `tool` is "workflow", "resource", "shell" or "tool_search"; empty when the
// call was not a legacy form (then `input` is the empty object).
struct TranslatedToolCall {
  std::string tool;
  Json input = Json::object();

  bool operator==(const TranslatedToolCall&) const = default;
};

using OptName = std::optional<std::string>;

// {"legacyToolName", "legacyCommand", "translatedAction"}: a field only when
// its text is not blank (kept untrimmed); none when no field is written.
std::optional<Json> build_compat_note(const OptName& legacy_tool, const OptName& legacy_command,
                                      const OptName& translated_action);

// A "workflow" call of `action`; the payload goes along only when it is an
// object, the note names the action as translated.
TranslatedToolCall build_workflow_action_call(const std::string& action, const Json& payload,
                                              const OptName& legacy_tool, const OptName& legacy_command);
// A "workflow" call of an in-app command line; its note has no action.
TranslatedToolCall build_workflow_command_call(const std::string& command, const Json& payload,
                                               const OptName& legacy_tool, const OptName& legacy_command);

// A copy of an object (else the empty object) whose "id" moves to `key`
// unless `key` is already there, in which case the "id" is dropped.
Json rename_id_field(const Json& value, const std::string& key);
// A copy of the object with the members of its "payload" object copied to
// the top level where the top level lacks them ("payload" stays).
Json lift_payload_fields(const Json& object);

// "soul", "agent" or "brand_profile" for a profile document name such as
// "/Soul.md/" (suffixes are removed before lower-casing, and only when
// written in lower case).
std::string normalize_profile_doc_type(std::string_view text);

// The value of the first option among `args` named by `names`: the next
// argument after an exact name (none when it is the last), or the text
// after "name=".
std::optional<std::string> find_command_option(const std::vector<std::string>& args,
                                               std::initializer_list<std::string_view> names);

}  // namespace zarvo
