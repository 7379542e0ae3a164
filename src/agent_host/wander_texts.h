// The texts and records wander mode puts into its prompts, and the line
// formatters of exploration prompts and unfinished turns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// "Item k:\nTitle: …\nType: …\nContent Summary: …..." per item (content cut
// to 500 characters), joined by blank lines.
std::string wander_items_digest(const std::vector<Json>& items);

struct ExplorationSourceInput {
  std::string kind;
  std::string source_type;
  std::string storage_root;
  std::optional<std::string> folder_path;
  std::string fallback_folder_name;
  std::string exploration_hint;
  std::vector<std::string> naming_rules;
  std::string display_title;
  std::optional<std::string> source_url;
};

// Where an item's files lie inside the workspace and how they are named.
Json exploration_source_record(ExplorationSourceInput input);

// "样例文件：<path with forward slashes>".
std::string sample_file_line(std::string_view path);

// "- name：result", or "- name · action：result" when the call names an action.
std::string recent_tool_result_line(std::string_view tool_name, std::string_view result_text, const Json& arguments);

}  // namespace zarvo
