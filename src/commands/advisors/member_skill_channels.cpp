// Member skill channel bodies.
#include "commands/advisors/member_skill_channels.h"

#include "advisors/member_skill_compile.h"
#include "advisors/member_skill_store.h"
#include "advisors/member_skill_versions.h"
#include "commands/advisors/advisor_payloads.h"

namespace zarvo {

namespace {

Json failure_reply(const std::string& error) { return Json{{"success", false}, {"error", error}}; }

Json reply_of(const Result<Json>& result) { return result.ok() ? *result : failure_reply(result.error()); }

Json member_skill_reply(const Result<MemberSkillResult>& result) {
  if (!result.ok()) return failure_reply(result.error());
  return Json{{"success", true}, {"memberSkill", member_skill_result_to_value(*result)}};
}

}  // namespace

Result<Json> members_distill_skill(AppState& state, const Json& payload) {
  std::string id = advisor_id_of(payload);
  ZARVO_TRY_ASSIGN(bool enabled, distillation_flag_enabled(state));
  Json answer;
  if (!enabled) {
    answer = failure_reply("memberSkillDistillation disabled");
  } else if (auto result = compile_member_skill(state, id, "members:enqueue-distillation"); result.ok()) {
    answer = member_distillation_success_reply(*result);
  } else {
    answer = member_distillation_failure_reply(state, id, result.error());
  }
  emit_advisors_changed(id);
  return answer;
}

Result<Json> members_evaluate_skill(AppState& state, const Json& payload) {
  return reply_of(inspect_member_skill(state, advisor_id_of(payload)));
}

Result<Json> members_compile_skill_package(AppState& state, const Json& payload) {
  bool candidate = payload.is_object() && (payload.value("candidate", Json()) == Json(true) ||
                                           payload.value("target", Json()) == Json("candidate"));
  return reply_of(
      check_member_skill_target(state, advisor_id_of(payload), advisor_payload_text(payload, "version"), candidate));
}

Result<Json> advisors_inspect_member_skill(AppState& state, const Json& payload) {
  return reply_of(list_member_skill_versions(state, advisor_id_of(payload)));
}

Result<Json> members_publish_skill_version(AppState& state, const Json& payload) {
  std::string id = advisor_id_of(payload);
  auto label = advisor_payload_text(payload, "candidateVersion");
  if (!label) label = advisor_payload_text(payload, "version");
  Json answer = member_skill_reply(publish_member_skill_candidate(state, id, label));
  emit_advisors_changed(id);
  return answer;
}

Result<Json> members_rollback_skill_version(AppState& state, const Json& payload) {
  std::string id = advisor_id_of(payload);
  Json answer = member_skill_reply(rollback_member_skill_version(state, id, advisor_payload_text(payload, "version")));
  emit_advisors_changed(id);
  return answer;
}

Result<Json> advisors_discard_member_skill_candidate(AppState& state, const Json& payload) {
  std::string id = advisor_id_of(payload);
  Status done = discard_member_skill_candidate(state, id);
  Json answer = done.ok() ? Json{{"success", true}} : failure_reply(done.error());
  emit_advisors_changed(id);
  return answer;
}

}  // namespace zarvo
