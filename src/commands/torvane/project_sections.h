// The user's corrections to a content project: an edited text for one of its
// sections, and the decision on one of its learning candidates (an accepted
// one becomes a long-term memory).
#pragma once

#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

Result<Json> update_project_section_draft(AppState& state, const std::string& project_id, const std::string& section_id,
                                          const std::string& content);
Result<Json> update_learning_candidate(AppState& state, const std::string& project_id, const std::string& candidate_id,
                                       const std::string& status);

// "torvane:project-section-update" and "torvane:learning-candidate-update"
// with their payload checks.
Result<Json> project_section_update_channel(AppState& state, const Json& payload);
Result<Json> learning_candidate_update_channel(AppState& state, const Json& payload);

}  // namespace zarvo
