// Facts a turn reads from its chat session's metadata, each under one short
// holding of the store lock; the answers are copies.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct SessionTaskRequirements {
  std::optional<std::string> save_artifact;
  bool require_source_read = false;
  bool require_profile_read = false;
  bool require_save = false;
  bool require_voice_speech = false;
};

Result<std::optional<std::string>> session_authoring_project_path(AppState& state, const std::string& session_id);
Result<bool> session_requires_task_actions(AppState& state, const std::string& session_id);
Result<std::optional<std::string>> session_output_language_policy(AppState& state, const std::string& session_id);
// The "## Output Language Policy" block of the metadata's outputLanguage.
std::optional<std::string> output_language_policy_block(const Json& metadata);
Result<std::optional<Json>> get_chat_session_metadata(AppState& state, const std::string& session_id);
Result<std::optional<std::string>> session_resources_prompt(AppState& state, const std::string& session_id);
Result<SessionTaskRequirements> session_task_requirements(AppState& state, const std::string& session_id);

// An audio generation agent session: contextType "generation-agent" and
// generationTarget "audio", compared as written.
bool is_generation_agent_context(const Json* metadata);

}  // namespace zarvo
