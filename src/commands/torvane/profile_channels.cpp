// The torvane profile channels.
#include "commands/torvane/profile_channels.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane/profile_synthesis.h"
#include "helpers/json_members.h"
#include "torvane/chat_onboarding.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/torvane_profile.h"

namespace zarvo {

namespace {

// The payload's member as it is; an empty object when it is absent.
Json answers_member(const Json& payload) {
  const Json* answers = find_member(payload, "answers");
  return answers ? *answers : Json::object();
}

}  // namespace

Result<Json> get_torvane_profile_bundle(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(TorvaneProfileBundle bundle, load_torvane_profile_bundle(state));
  ZARVO_TRY_ASSIGN(std::string space_id,
                   with_store(state, [](const AppStore& store) { return store_active_space_id(store); }));
  ZARVO_TRY_ASSIGN(Json style, read_style_profile(state));
  Json files{{"agent", bundle.agent_md},
             {"soul", bundle.soul_md},
             {"identity", bundle.identity_md},
             {"brandProfile", bundle.brand_profile_md},
             {"bootstrap", bundle.bootstrap_md}};
  Json answer = files;
  answer["success"] = true;
  answer["activeSpaceId"] = std::move(space_id);
  answer["profileRoot"] = std::move(bundle.profile_root);
  answer["styleProfile"] = std::move(style);
  answer["files"] = std::move(files);
  answer["onboardingState"] = std::move(bundle.onboarding_state);
  return answer;
}

Result<Json> handle_profile_update_doc(AppState& state, const Json& payload) {
  std::optional<std::string> doc_type = json_non_empty_string(payload, "docType");
  if (!doc_type) return Error{"docType is required"};
  std::optional<std::string> markdown = json_non_empty_string(payload, "markdown");
  if (!markdown) return Error{"markdown is required"};
  std::optional<std::string> reason = json_non_empty_string(payload, "reason");
  ZARVO_TRY_ASSIGN(Json result, update_torvane_profile_doc(state, *doc_type, *markdown));
  if (reason && result.is_object()) result["reason"] = *reason;
  return result;
}

Result<Json> torvane_profile_onboarding_status(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json onboarding, read_onboarding_state(state));
  bool completed = onboarding_completed(onboarding);
  return Json{{"success", true}, {"completed", completed}, {"state", std::move(onboarding)}};
}

Result<Json> torvane_profile_onboarding_turn(AppState& state, const Json& payload) {
  std::string input = json_non_empty_string(payload, "input").value_or("");
  ZARVO_TRY_ASSIGN(std::optional<TorvaneOnboardingReply> reply, handle_torvane_onboarding_turn(state, input));
  if (!reply) return Json{{"success", true}, {"handled", false}, {"result", nullptr}};
  return Json{{"success", true},
              {"handled", true},
              {"result", Json{{"responseText", std::move(reply->text)}, {"completed", reply->completed}}}};
}

Result<Json> save_torvane_initialization_progress(AppState& state, const Json& payload) {
  int64_t step = 0;
  if (const Json* value = find_member(payload, "stepIndex"); value && value->is_number_integer()) {
    if (value->is_number_unsigned())
      step =
          value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(value->get<uint64_t>());
    else step = value->get<int64_t>();
  }
  ZARVO_TRY_ASSIGN(Json saved, save_onboarding_progress(state, step, answers_member(payload)));
  return Json{{"success", true}, {"state", std::move(saved)}};
}

Result<Json> complete_torvane_initialization(AppState& state, const Json& payload) {
  return synthesize_torvane_profile(state, answers_member(payload));
}

}  // namespace zarvo
