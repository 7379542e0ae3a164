// Versions, candidates and evaluation of member skills.
#include "advisors/member_skill_versions.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "advisors/member_skill_package.h"
#include "advisors/member_skill_store.h"
#include "advisors/member_skill_validation.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "records/advisor_record.h"
#include "skills/skill_catalog.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Looked at beneath the folder held: a link at SKILL.md is no document.
bool has_skill_document(const fs::path& folder) { return held_member_skill_folder(folder).is_file("SKILL.md"); }

std::string language_of(const AdvisorRecord& a) {
  if (a.detected_knowledge_language) return *a.detected_knowledge_language;
  if (a.knowledge_language) return *a.knowledge_language;
  return "中文";
}

struct Target {
  AdvisorRecord advisor;
  std::string skill_name;
  fs::path package;
};

Result<Target> target_of(AppState& state, const std::string& advisor_id) {
  ZARVO_TRY_ASSIGN(AdvisorRecord advisor, find_advisor_record(state, advisor_id));
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  std::string name = member_skill_name_of(advisor);
  fs::path package = member_skill_package_dir(root, name);
  return Target{std::move(advisor), std::move(name), std::move(package)};
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

Json member_skill_result_to_value(const MemberSkillResult& r) {
  return Json{{"skillName", r.skill_name}, {"status", r.status},
              {"version", r.version},      {"packagePath", r.package_path.string()},
              {"language", r.language},    {"refreshedCatalog", r.refreshed_catalog},
              {"candidate", r.candidate}};
}

std::string member_skill_version_label(int64_t millis) {
  return "member-skill-v1-" + std::to_string(std::max<int64_t>(millis, 0));
}

bool is_safe_version_label(const std::string& label) {
  if (label.empty() || label == "." || label == "..") return false;
  return label.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

Json describe_member_skill_version(const fs::path& folder, const std::optional<std::string>& label,
                                   const std::optional<std::string>& at) {
  // Read beneath the folder held: a link at a file's name shows nothing of
  // where it leads.
  const HeldFolder held = held_member_skill_folder(folder);
  Json member = read_json_beneath(held, "member.json", kMemberSkillFileBytes).value_or(Json::object());
  auto text_of = [&member](const char* key, const std::optional<std::string>& fallback) -> Json {
    if (member.is_object()) {
      auto it = member.find(key);
      if (it != member.end() && it->is_string()) return *it;
    }
    return optional_text(fallback);
  };
  auto skill = held.read_file("SKILL.md", kMemberSkillFileBytes);
  std::string preview = skill.ok() && *skill ? std::string(text_char_prefix(utf8_lossy(**skill), 1800)) : "";
  return Json{{"version", text_of("version", label)},
              {"updatedAt", text_of("updatedAt", at)},
              {"path", folder.string()},
              {"skillPreview", preview}};
}

Result<bool> reload_catalog_after_member_skill(AppState& state, const std::string& skill_name) {
  return load_skill_catalog(state, {}, {skill_name});
}

Result<Json> list_member_skill_versions(AppState& state, const std::string& advisor_id) {
  ZARVO_TRY_ASSIGN(Target t, target_of(state, advisor_id));
  const AdvisorRecord& a = t.advisor;
  Json current = describe_member_skill_version(t.package, a.member_skill_version, a.member_skill_last_distilled_at);
  Json candidate;
  if (a.member_skill_candidate_version && is_safe_version_label(*a.member_skill_candidate_version)) {
    fs::path folder = t.package / "distillation_candidates" / *a.member_skill_candidate_version;
    if (has_skill_document(folder)) {
      candidate =
          describe_member_skill_version(folder, a.member_skill_candidate_version, a.member_skill_candidate_created_at);
      candidate["sourceEvent"] = a.member_skill_candidate_source_event.value_or("knowledge-update");
      candidate["diff"] = diff_member_skill_documents(t.package, folder);
    }
  }
  std::vector<Json> versions;
  // The versions listed beneath the package folder held: a link in place of
  // the versions folder or of one version is left out.
  const HeldFolder package = held_member_skill_folder(t.package);
  if (package.is_folder("versions")) {
    ZARVO_TRY_ASSIGN(std::vector<FolderEntry> listed, package.entries("versions"));
    for (const FolderEntry& entry : listed) {
      const fs::path version = t.package / "versions" / entry.name;
      if (!S_ISDIR(entry.info.st_mode) || !has_skill_document(version)) continue;
      versions.push_back(
          describe_member_skill_version(version, is_valid_utf8(entry.name) ? entry.name : "", std::nullopt));
    }
  }
  auto version_text = [](const Json& v) { return v["version"].is_string() ? v["version"].get<std::string>() : ""; };
  std::stable_sort(versions.begin(), versions.end(),
                   [&](const Json& x, const Json& y) { return version_text(x) > version_text(y); });
  return Json{{"success", true},    {"skillName", t.skill_name}, {"packagePath", t.package.string()},
              {"current", current}, {"candidate", candidate},    {"versions", Json(versions)}};
}

Result<Json> check_member_skill_target(AppState& state, const std::string& advisor_id,
                                       const std::optional<std::string>& label_in, bool candidate) {
  ZARVO_TRY_ASSIGN(Target t, target_of(state, advisor_id));
  std::optional<std::string> label = trimmed_non_blank(label_in);
  fs::path folder;
  std::string target;
  if (candidate) {
    if (!label) label = t.advisor.member_skill_candidate_version;
    if (!label) return Error{"没有可校验的成员技能候选版本"};
    if (!is_safe_version_label(*label)) return Error{"成员技能候选不存在：" + *label};
    folder = t.package / "distillation_candidates" / *label;
    target = "candidate";
  } else if (label && label != t.advisor.member_skill_version) {
    if (!is_safe_version_label(*label)) return Error{"成员技能历史版本不存在：" + *label};
    folder = t.package / "versions" / *label;
    target = "version";
  } else {
    folder = t.package;
    target = "current";
    if (!label) label = t.advisor.member_skill_version;
  }
  return Json{{"success", true},
              {"advisorId", advisor_id},
              {"skillName", t.skill_name},
              {"target", target},
              {"version", optional_text(label)},
              {"packagePath", folder.string()},
              {"validation", validate_member_skill_package(folder)}};
}

Result<MemberSkillResult> publish_member_skill_candidate(AppState& state, const std::string& advisor_id,
                                                         const std::optional<std::string>& label_in) {
  ZARVO_TRY_ASSIGN(Target t, target_of(state, advisor_id));
  std::optional<std::string> label = trimmed_non_blank(label_in);
  if (!label) label = t.advisor.member_skill_candidate_version;
  if (!label) return Error{"没有可发布的成员技能候选版本"};
  fs::path folder = t.package / "distillation_candidates" / *label;
  if (!is_safe_version_label(*label) || !has_skill_document(folder))
    return Error{"成员技能候选不存在：" + folder.string()};
  Json report = validate_member_skill_package(folder);
  if (report.value("valid", false) != true) return Error{"成员技能候选校验失败：" + json_compact_text(report)};
  ZARVO_TRY_ASSIGN(HeldFolder skills, held_member_skills_folder(state));
  const fs::path own = t.package.filename();
  const fs::path candidate = own / "distillation_candidates" / *label;
  ZARVO_TRY_STATUS(copy_member_skill_package(skills, candidate, own / "versions" / *label));
  ZARVO_TRY_STATUS(copy_member_skill_package(skills, candidate, own));
  ZARVO_TRY_STATUS(record_member_skill_publish(state, advisor_id, t.skill_name, *label, now_millis_text()));
  ZARVO_TRY_ASSIGN(bool refreshed, reload_catalog_after_member_skill(state, t.skill_name));
  return MemberSkillResult{t.skill_name, "ready", *label, t.package, language_of(t.advisor), refreshed, false};
}

Result<MemberSkillResult> rollback_member_skill_version(AppState& state, const std::string& advisor_id,
                                                        const std::optional<std::string>& label_in) {
  ZARVO_TRY_ASSIGN(Target t, target_of(state, advisor_id));
  std::optional<std::string> label = trimmed_non_blank(label_in);
  if (!label) return Error{"缺少要回滚的成员技能版本"};
  fs::path folder = t.package / "versions" / *label;
  if (!is_safe_version_label(*label) || !has_skill_document(folder))
    return Error{"成员技能历史版本不存在：" + folder.string()};
  ZARVO_TRY_ASSIGN(HeldFolder skills, held_member_skills_folder(state));
  const fs::path own = t.package.filename();
  ZARVO_TRY_STATUS(copy_member_skill_package(skills, own / "versions" / *label, own));
  ZARVO_TRY_STATUS(apply_member_skill_rollback(state, advisor_id, t.skill_name, *label, now_millis_text()));
  ZARVO_TRY_ASSIGN(bool refreshed, reload_catalog_after_member_skill(state, t.skill_name));
  return MemberSkillResult{t.skill_name, "ready", *label, t.package, language_of(t.advisor), refreshed, false};
}

Status discard_member_skill_candidate(AppState& state, const std::string& advisor_id) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> path, candidate_path_of_advisor(state, advisor_id));
  if (path) {
    // The candidate the record names goes beneath the skills folder held; a
    // path that does not lie in it (another space's) is not touched.
    ZARVO_TRY_ASSIGN(HeldFolder skills, held_member_skills_folder(state));
    const fs::path inner = fs::path(*path).lexically_normal().lexically_relative(skills.path());
    if (!inner.empty() && is_beneath_path(inner) && *inner.begin() != "..")
      ZARVO_TRY_STATUS(remove_member_skill_package_folder(skills, inner));
  }
  return clear_member_skill_candidate(state, advisor_id);
}

Result<Json> inspect_member_skill(AppState& state, const std::string& advisor_id) {
  ZARVO_TRY_ASSIGN(Json check, check_member_skill_target(state, advisor_id, std::nullopt, false));
  Json validation = check.value("validation", Json::object());
  auto count_of = [&validation](const char* key) -> int64_t {
    auto it = validation.find(key);
    return it != validation.end() && it->is_array() ? static_cast<int64_t>(it->size()) : 0;
  };
  auto number_of = [&validation](const char* key) -> int64_t {
    auto it = validation.find(key);
    if (it == validation.end() || !it->is_number_integer()) return 0;
    return std::max<int64_t>(it->get<int64_t>(), 0);
  };
  bool valid = validation.value("valid", Json(false)) == Json(true);
  bool resource = false;
  if (auto tools = validation.find("canonicalAllowedTools"); tools != validation.end() && tools->is_array())
    resource = std::find(tools->begin(), tools->end(), Json("resource")) != tools->end();
  int64_t score = valid ? 55 : 20 - 5 * (count_of("missingFiles") + count_of("invalidJson"));
  if (resource) score += 15;
  if (number_of("heuristicsCount") >= 2) score += 15;
  if (number_of("knowledgeEvidenceChars") >= 81) score += 15;
  bool passed = valid && score >= 80;
  return Json{{"success", true},
              {"advisorId", advisor_id},
              {"skillName", check.value("skillName", Json())},
              {"version", check.value("version", Json())},
              {"passed", passed},
              {"score", score},
              {"threshold", 80},
              {"validation", validation},
              {"recommendation", passed ? "ready" : "review_required"}};
}

}  // namespace zarvo
