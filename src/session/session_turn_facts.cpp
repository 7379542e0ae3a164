// Session turn facts, each read under one short holding of the store lock.
#include "session/session_turn_facts.h"

#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "records/chat_records.h"
#include "session/chat_session_context.h"
#include "session/required_task_actions.h"
#include "session/session_resources.h"

namespace zarvo {

namespace {

constexpr size_t kPromptResourceLimit = 8;

// Runs `read` on the metadata of the first session with this id, or answers
// `empty` when there is no such session or it has no metadata.
template <class T, class Fn>
Result<T> with_session_metadata(AppState& state, const std::string& session_id, T empty, Fn&& read) {
  return with_store(state, [&](const AppStore& store) -> T {
    const ChatSessionRecord* session = find_chat_session(std::as_const(store), session_id);
    if (!session || !session->metadata) return empty;
    return read(*session->metadata);
  });
}

bool flag_true(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json* task_hints_of(const Json& metadata) {
  if (!metadata.is_object()) return nullptr;
  auto it = metadata.find("taskHints");
  return it == metadata.end() ? nullptr : &*it;
}

std::optional<std::string> authoring_project_path(const Json& metadata) {
  auto intent = json_non_empty_string(metadata, "intent");
  if (!intent) {
    const Json* hints = task_hints_of(metadata);
    if (hints) intent = json_non_empty_string(*hints, "intent");
  }
  if (!intent || *intent != "manuscript_creation") return std::nullopt;
  auto project = json_non_empty_string(metadata, "currentAuthoringProjectPath");
  auto content = json_non_empty_string(metadata, "currentAuthoringContentPath");
  if (!project || !content) return std::nullopt;
  return project;
}

SessionTaskRequirements task_requirements(const Json& metadata) {
  SessionTaskRequirements out;
  const bool generation = is_generation_agent_context(&metadata);
  const Json* hints = task_hints_of(metadata);
  if (!hints) {
    out.require_voice_speech = generation;
    return out;
  }
  out.require_source_read = flag_true(*hints, "requireSourceRead");
  out.require_profile_read = flag_true(*hints, "requireProfileRead");
  out.require_save = flag_true(*hints, "requireSave");
  out.require_voice_speech = flag_true(*hints, "requireVoiceSpeech") || generation;
  out.save_artifact = json_non_empty_string(*hints, "saveArtifact");
  return out;
}

}  // namespace

bool is_generation_agent_context(const Json* metadata) {
  if (!metadata || !metadata->is_object()) return false;
  auto type = metadata->find("contextType");
  auto target = metadata->find("generationTarget");
  return type != metadata->end() && *type == "generation-agent" && target != metadata->end() && *target == "audio";
}

Result<std::optional<std::string>> session_authoring_project_path(AppState& state, const std::string& session_id) {
  return with_session_metadata(state, session_id, std::optional<std::string>{}, authoring_project_path);
}

Result<bool> session_requires_task_actions(AppState& state, const std::string& session_id) {
  return with_session_metadata(state, session_id, false, [](const Json& m) { return has_required_task_actions(m); });
}

std::optional<std::string> output_language_policy_block(const Json& metadata) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find("outputLanguage");
  if (it == metadata.end()) return std::nullopt;
  std::optional<std::string> text = it->is_object() ? json_non_empty_string(*it, "code") : json_self_text(*it);
  if (!text) return std::nullopt;
  auto code = normalize_output_language_code(*text);
  if (!code) return std::nullopt;
  auto name = output_language_name(*code);
  if (!name) return std::nullopt;
  return "## Output Language Policy\n- Default user-visible answer language: " + *name + " (" + *code +
         ").\n- If the user explicitly asks for another language, follow the user.\n- Do not translate code, file "
         "paths, JSON keys, tool names, model IDs, URLs, quoted source text, platform names, product names, or schema "
         "field names.\n- Keep tool calls and structured outputs compatible with their required schemas.";
}

Result<std::optional<std::string>> session_output_language_policy(AppState& state, const std::string& session_id) {
  return with_session_metadata(state, session_id, std::optional<std::string>{},
                               [](const Json& m) { return output_language_policy_block(m); });
}

Result<std::optional<Json>> get_chat_session_metadata(AppState& state, const std::string& session_id) {
  return with_session_metadata(state, session_id, std::optional<Json>{},
                               [](const Json& m) { return std::optional<Json>(m); });
}

Result<std::optional<std::string>> session_resources_prompt(AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    return session_resources_block(store, session_id, kPromptResourceLimit);
  });
}

Result<SessionTaskRequirements> session_task_requirements(AppState& state, const std::string& session_id) {
  return with_session_metadata(state, session_id, SessionTaskRequirements{}, task_requirements);
}

}  // namespace zarvo
