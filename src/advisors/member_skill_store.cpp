// Member skill records under the store lock.
#include "advisors/member_skill_store.h"

#include "advisors/member_skills.h"
#include "app_state/store_access.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// Changes the advisor of `id` (nothing when none has it); the save follows either way.
template <class Edit>
Status edit_advisor(AppState& state, const std::string& id, Edit&& edit) {
  auto done = change_store(state, [&](AppStore& store) {
    for (auto& a : store_list<AdvisorRecord>(store))
      if (a.id == id) {
        edit(a);
        a.updated_at = now_millis_text();
        break;
      }
    return true;
  });
  if (!done.ok()) return Error{done.error()};
  return {};
}

void clear_candidate(AdvisorRecord& a) {
  a.member_skill_candidate_version.reset();
  a.member_skill_candidate_path.reset();
  a.member_skill_candidate_created_at.reset();
  a.member_skill_candidate_source_event.reset();
}

void set_current(AdvisorRecord& a, const std::string& ref, const std::string& version, const std::string& at) {
  a.member_skill_ref = ref;
  a.member_skill_status = "ready";
  a.member_skill_version = version;
  a.member_skill_last_distilled_at = at;
  a.member_skill_last_error.reset();
}

}  // namespace

Result<AdvisorRecord> find_advisor_record(const AppState& state, const std::string& id) {
  ZARVO_TRY_ASSIGN(auto found, with_store(state, [&](const AppStore& store) -> std::optional<AdvisorRecord> {
                     for (const auto& a : store_list<AdvisorRecord>(store))
                       if (a.id == id) return a;
                     return std::nullopt;
                   }));
  if (!found) return Error{"成员不存在"};
  return std::move(*found);
}

Result<std::optional<std::string>> candidate_path_of_advisor(const AppState& state, const std::string& id) {
  ZARVO_TRY_ASSIGN(AdvisorRecord a, find_advisor_record(state, id));
  return a.member_skill_candidate_path;
}

Status clear_member_skill_candidate(AppState& state, const std::string& id) {
  return edit_advisor(state, id, clear_candidate);
}

Status record_member_skill_publish(AppState& state, const std::string& id, const std::string& skill_ref,
                                   const std::string& version, const std::string& at) {
  return edit_advisor(state, id, [&](AdvisorRecord& a) {
    set_current(a, skill_ref, version, at);
    clear_candidate(a);
  });
}

Status apply_member_skill_rollback(AppState& state, const std::string& id, const std::string& skill_ref,
                                   const std::string& version, const std::string& at) {
  return edit_advisor(state, id, [&](AdvisorRecord& a) { set_current(a, skill_ref, version, at); });
}

Status record_member_skill_compile(AppState& state, const std::string& id, const MemberSkillCompileRecord& o) {
  return edit_advisor(state, id, [&](AdvisorRecord& a) {
    if (o.published) {
      set_current(a, o.skill_ref, o.version, o.at);
      clear_candidate(a);
    } else {
      a.member_skill_status = "ready";
      a.member_skill_last_error.reset();
      a.member_skill_candidate_version = o.version;
      a.member_skill_candidate_path = (o.package_dir / "distillation_candidates" / o.version).string();
      a.member_skill_candidate_created_at = o.at;
      a.member_skill_candidate_source_event = o.source_event;
    }
    a.detected_knowledge_language = o.language;
    a.language_detection_status = o.language_source;
    a.language_confidence = o.confidence;
  });
}

Status record_member_skill_failure(AppState& state, const std::string& id, const std::string& error) {
  return edit_advisor(state, id, [&](AdvisorRecord& a) {
    a.member_skill_status = "failed";
    a.member_skill_last_error = error;
  });
}

Result<bool> distillation_flag_enabled(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    return member_feature_enabled(store_settings(store), "memberSkillDistillation", true);
  });
}

Result<bool> auto_refresh_flag_enabled(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    return member_feature_enabled(store_settings(store), "memberSkillAutoRefresh", false);
  });
}

}  // namespace zarvo
