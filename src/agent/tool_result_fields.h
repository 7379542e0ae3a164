// Reading what a tool call's result reports: its main text, whether it
// saved something, the file it names, and the skills a workflow call
// activated.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct ActivatedSkill {
  std::string name;
  std::optional<std::string> description;
  bool persisted_to_session = false;

  bool operator==(const ActivatedSkill&) const = default;
};

// The first non-blank of content, body, markdown and their forms under
// result and result.script, trimmed.
std::optional<std::string> tool_result_text_body(const Json& result);
// savedBytes (else saved_bytes) above 0, or a text body.
bool tool_result_has_saved_output(const Json& result);
// The first non-blank of filePath, newPath, path, projectPath, contentPath.
std::optional<std::string> tool_result_file_path(const Json& result);
// The skills of a "workflow" activation that continues with the updated
// context, sorted by name ignoring ASCII case, each name once.
std::vector<ActivatedSkill> workflow_skill_activation(const std::string& tool_name, const Json& result);

}  // namespace zarvo
