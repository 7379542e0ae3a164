// The translators behind translate_legacy_tool_call, shared by the files of
// this folder only: the virtual-path tools, the action-argument tools and the
// app queries, and the resource-call builders and field copies they use.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "tools/compat/compat_blocks.h"

namespace zarvo {

// Copies each key the source object holds (any value, null included).
void copy_fields_if_present(Json& destination, const Json& source, std::initializer_list<std::string_view> keys);
void copy_field_renamed(Json& destination, const Json& source, std::string_view source_key,
                        std::string_view destination_key);

// "Read", "List", "Search" and "Write" over a virtual path.
TranslatedToolCall translate_virtual_path_call(const std::string& name, const Json& arguments);

// {"action", "path", "limit", "maxChars"}; no note.
TranslatedToolCall build_path_resource_call(const std::string& action, const Json& arguments);
// A knowledge resource call with the knowledge arguments copied; no note.
TranslatedToolCall build_knowledge_resource_call(const std::string& action, const Json& arguments);
// A resource call at `path` with the search arguments copied ("glob" becomes
// "pattern") and a note naming the legacy tool.
TranslatedToolCall build_knowledge_resource_call_at(const std::string& action, const std::string& path,
                                                    const Json& arguments, const std::string& legacy_tool);

// The tools that take an "action" argument.
TranslatedToolCall translate_mcp_action(const Json& arguments);
TranslatedToolCall translate_skill_action(const Json& arguments);
TranslatedToolCall translate_runtime_action(const Json& arguments);
TranslatedToolCall translate_profile_doc(const Json& arguments);
TranslatedToolCall translate_update_profile_doc(const Json& arguments);
TranslatedToolCall translate_update_creator_profile(const Json& arguments);

// App queries: by the arguments' "operation", or by a fixed operation.
TranslatedToolCall translate_app_query_from_payload(const Json& arguments);
TranslatedToolCall translate_app_query_operation(const std::string& operation, const Json& arguments);

}  // namespace zarvo
