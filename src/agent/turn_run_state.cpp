// Turn guards, required steps and run-state utilities.
#include "agent/turn_run_state.h"

#include <algorithm>
#include <cctype>

#include "agent_host/tool_result_decoration.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "llm_transport/chat_runtime_entries.h"

namespace zarvo {

Json canonical_json_copy(const Json& value) {
  if (value.is_object()) {
    // Json keeps object members sorted by key, so inserting each copied
    // member is enough to give the ascending order.
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = canonical_json_copy(it.value());
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(canonical_json_copy(element));
    return out;
  }
  return value;
}

void record_loop_guard_finalization(const AppState& app, const std::optional<std::string>& session_id,
                                    const std::string& reason,
                                    const std::vector<InteractiveToolOutcomeDigest>& outcomes) {
  if (!session_id) return;
  Json listed = Json::array();
  for (const InteractiveToolOutcomeDigest& digest : outcomes)
    listed.push_back(Json{{"arguments", digest.arguments},
                          {"name", digest.name},
                          {"success", digest.success},
                          {"summary", digest.summary}});
  emit_runtime_checkpoint(app, std::nullopt, session_id, "chat.loop_guard", "loop guard forced finalization",
                          Json{{"outcomes", std::move(listed)}, {"reason", reason}});
}

std::vector<std::string> pending_required_actions(const SessionTaskRequirements& requirements,
                                                  const RequiredStepProgress& progress) {
  const struct {
    bool required;
    bool done;
    const char* text;
  } steps[] = {
      {requirements.require_source_read, progress.source_read, "读取素材真实文件"},
      {requirements.require_profile_read, progress.profile_read, "读取 AI 用户档案"},
      {requirements.require_save, progress.manuscript_saved, "调用 Write(manuscripts://current) 保存稿件"},
      {requirements.require_voice_speech, progress.speech_generated, "调用 voice.speech 生成音频"},
  };
  std::vector<std::string> out;
  for (const auto& step : steps)
    if (step.required && !step.done) out.emplace_back(step.text);
  return out;
}

std::string tool_args_action(const Json& arguments) {
  std::string out;
  for (char c : json_text(arguments, "action")) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) out.push_back(static_cast<char>(std::tolower(u)));
  }
  return out;
}

void push_unique_pair(std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key,
                      const std::string& value) {
  if (std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == key; })) return;
  pairs.emplace_back(key, value);
}

std::string tool_call_trace_label(const std::string& tool_name, const Json& arguments) {
  std::optional<std::string> action = compat_requested_action(arguments);
  std::string label = "Interactive tool call: " + tool_name;
  if (action) label += " \u00b7 " + *action;
  return label;
}

void update_chat_runtime_state(const AppState& state, const std::optional<std::string>& session_id,
                               const std::string& reply, const std::optional<std::string>& error) {
  if (!session_id) return;
  // A broken lock only loses the status line; the turn's outcome is already
  // stored and sent.
  (void)update_chat_runtime_entry(state, *session_id, 0, reply, error);
}

}  // namespace zarvo
