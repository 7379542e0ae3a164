// Advisor records, templates, videos and YouTube settings.
#include "commands/advisors/advisor_record_channels.h"

#include "advisors/advisor_changes.h"
#include "advisors/advisor_template_record.h"
#include "advisors/advisor_videos.h"
#include "advisors/advisors_list.h"
#include "advisors/member_skill_compile.h"
#include "advisors/member_skill_package.h"
#include "advisors/member_skill_store.h"
#include "app_state/workspace.h"
#include "commands/advisors/advisor_payloads.h"
#include "commands/skills_ai/skills_ai_channels.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "logging/host_log.h"
#include "skills/skill_state_ops.h"

namespace zarvo {

namespace {

bool has_key(const Json& payload, const char* key) { return payload.is_object() && payload.contains(key); }

// A name, a persona or a system prompt past its bound is refused before the
// advisor is stored.
Status advisor_text_bounds(const Json& payload) {
  ZARVO_TRY_STATUS(check_text_bound(json_text_view(payload, "name"), "成员名称"));
  ZARVO_TRY_STATUS(check_size_bound(json_text_view(payload, "personality").size(), "成员性格", kMaxPromptBytes));
  return check_size_bound(json_text_view(payload, "systemPrompt").size(), "系统提示词", kMaxPromptBytes);
}

bool has_something_to_distil(const Json& payload, const AdvisorRecord& advisor) {
  return has_key(payload, "youtubeChannel") || !is_blank(advisor.personality) || !is_blank(advisor.system_prompt);
}

// A member skill distilled for another caller than the user's window waits,
// switched off and marked new, for the user to switch it on.
void hold_member_skill_for_review(AppState& state, const std::string& advisor_id, ChannelCaller caller) {
  if (caller == ChannelCaller::Window) return;
  Result<std::optional<std::string>> ref = lookup_advisor_member_skill_ref(state, advisor_id);
  if (!ref.ok() || !*ref || is_blank(**ref)) return;
  if (Status held = mark_skill_for_review(state, trim_text(**ref)); held.ok()) refresh_skill_runtime_prompts(state);
}

}  // namespace

Result<Json> advisors_list(AppState& state, const Json&) {
  (void)seed_advisors_from_workspace(state);
  return list_advisor_records(state);
}

Result<Json> advisors_create(AppState& state, const Json& payload, ChannelCaller caller) {
  ZARVO_TRY_STATUS(advisor_text_bounds(payload));
  ZARVO_TRY_ASSIGN(AdvisorRecord advisor, create_advisor_record(state, payload));
  bool distil = has_something_to_distil(payload, advisor);
  auto flag = distillation_flag_enabled(state);
  Json member_skill;
  if (distil) {
    member_skill = run_member_distillation(state, advisor.id, "advisor-create");
    hold_member_skill_for_review(state, advisor.id, caller);
  }
  ZARVO_TRY_ASSIGN(bool missing, advisor_member_skill_missing(state, advisor.id));
  if (distil && (!flag.ok() || *flag) && missing)
    log_debug(state, "member_skill_missing_after_create advisorId=" + advisor.id +
                         " memberSkill=" + json_compact_text(member_skill));
  emit_advisors_changed(advisor.id);
  return Json{{"success", true}, {"id", advisor.id}, {"memberSkill", member_skill}};
}

Result<Json> advisors_update(AppState& state, const Json& payload, ChannelCaller caller) {
  ZARVO_TRY_STATUS(advisor_text_bounds(payload));
  std::string id = advisor_payload_text(payload, "id").value_or("");
  bool distil = false;
  for (const char* key : {"personality", "systemPrompt", "knowledgeLanguage", "youtubeChannel"})
    distil = distil || has_key(payload, key);
  auto updated = update_advisor_record(state, id, payload);
  if (distil) {
    (void)run_member_distillation(state, id, "advisor-update");
    hold_member_skill_for_review(state, id, caller);
  }
  if (!updated.ok()) return updated;
  emit_advisors_changed(id);
  return updated;
}

Result<Json> advisors_delete(AppState& state, const Json& payload) {
  std::string id = payload_string_of(payload);
  ZARVO_TRY_ASSIGN(std::optional<std::string> ref, lookup_advisor_member_skill_ref(state, id));
  ZARVO_TRY_ASSIGN(Json deleted, delete_advisor_record(state, id));
  // Only the advisor's own member skill goes: a reference to a skill of the
  // user's (one whose member.json names no such advisor) is left alone.
  if (ref && !is_blank(*ref)) {
    if (auto root = workspace_root(state); root.ok()) {
      auto member = read_member_skill_owner(member_skill_package_dir(*root, trim_text(*ref)));
      if (member && *member == id) (void)remove_member_skill_package(state, ref);
    }
  }
  emit_advisors_changed(id);
  return deleted;
}

Result<Json> advisors_list_templates(AppState&, const Json&) { return list_advisor_templates(); }

Result<Json> advisors_get_videos(AppState& state, const Json& payload) {
  return list_advisor_videos(state, advisor_payload_text(payload, "advisorId").value_or(""));
}

Result<Json> advisors_refresh_videos(AppState& state, const Json& payload) {
  return refresh_advisor_videos(state, advisor_payload_text(payload, "advisorId").value_or(""));
}

Result<Json> advisors_retry_failed(AppState& state, const Json& payload) {
  std::string id = advisor_payload_text(payload, "advisorId").value_or("");
  ZARVO_TRY_ASSIGN(auto folder, advisor_knowledge_dir(state, id));
  (void)folder;
  ZARVO_TRY_ASSIGN(Json answer, retry_failed_advisor_videos(state, id));
  emit_advisors_changed(id);
  return answer;
}

Result<Json> advisors_download_video(AppState& state, const Json& payload) {
  std::string advisor_id = advisor_payload_text(payload, "advisorId").value_or("");
  std::string video_id = advisor_payload_text(payload, "videoId").value_or("");
  ZARVO_TRY_ASSIGN(auto folder, advisor_knowledge_dir(state, advisor_id));
  (void)folder;
  ZARVO_TRY_ASSIGN(std::optional<AdvisorVideoRecord> video, find_advisor_video(state, advisor_id, video_id));
  if (!video) return Json{{"success", false}, {"error", "视频不存在"}};
  if (!video->video_url || is_blank(*video->video_url))
    return Json{{"success", false}, {"error", "视频缺少 YouTube URL"}};
  ZARVO_TRY_STATUS(mark_advisor_video_failed(state, advisor_id, video_id, kYtdlpRemoved));
  emit_advisors_changed(advisor_id);
  return Json{{"success", false}, {"error", kYtdlpRemoved}};
}

Result<Json> advisors_fetch_youtube_info(AppState&, const Json&) {
  return Json{{"success", false}, {"error", kYtdlpRemoved}};
}

Result<Json> advisors_download_youtube_subtitles(AppState&, const Json& payload) {
  int64_t count = 10;
  if (payload.is_object())
    if (auto given = json_int64(find_member(payload, "videoCount"))) count = *given;
  return Json{{"success", false},
              {"successCount", 0},
              {"failCount", std::max<int64_t>(count, 1)},
              {"error", kYtdlpRemoved}};
}

Result<Json> advisors_update_youtube_settings(AppState& state, const Json& payload) {
  Json settings = payload.is_object() ? payload.value("settings", Json::object()) : Json::object();
  return update_advisor_youtube_settings(state, advisor_payload_text(payload, "advisorId").value_or(""), settings);
}

Result<Json> advisors_youtube_runner_status(AppState& state, const Json&) { return youtube_runner_status(state); }

Result<Json> advisors_youtube_runner_run_now(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto ids, advisors_for_youtube_run(state, advisor_payload_text(payload, "advisorId")));
  for (const auto& id : ids) (void)refresh_advisor_videos(state, id);
  return Json{{"success", true}, {"processed", ids.size()}};
}

}  // namespace zarvo
