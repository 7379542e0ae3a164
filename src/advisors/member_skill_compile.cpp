// The member skill compilation.
#include "advisors/member_skill_compile.h"

#include <cmath>
#include <system_error>

#include "advisors/member_skill_package.h"
#include "advisors/member_skill_store.h"
#include "advisors/member_skill_validation.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/utf8.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The first `chars` characters of a knowledge file, read beneath the
// knowledge folder held; empty when it cannot be read as UTF-8 text, its
// name is not one entry of the folder or a link stands at that name.
std::string knowledge_prefix(const HeldFolder& folder, const std::string& entry, size_t chars) {
  if (!is_safe_version_label(entry)) return "";
  auto text = folder.read_file(entry, kMemberSkillFileBytes);
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return "";
  return std::string(text_char_prefix(**text, chars));
}

double rounded_hundredths(double value) { return std::round(std::min(value, 1.0) * 100.0) / 100.0; }

std::string source_summary(const AdvisorRecord& a, const std::string& source_event) {
  std::string kind = a.youtube_channel ? "youtube-channel" : !a.knowledge_files.empty() ? "files" : "manual-profile";
  return "sourceEvent=" + source_event + "; sourceKind=" + kind +
         "; knowledgeFiles=" + std::to_string(a.knowledge_files.size());
}

// The package's recorded source kind, when its member.json names one.
std::optional<std::string> recorded_source_kind(const HeldFolder& package) {
  auto member = read_json_beneath(package, "member.json", kMemberSkillFileBytes);
  if (!member || !member->is_object()) return std::nullopt;
  auto summary = member->find("sourceSummary");
  if (summary == member->end() || !summary->is_string()) return std::nullopt;
  std::string text = summary->get<std::string>();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = trim_text(std::string_view(text).substr(start, end - start));
    if (starts_with(part, "sourceKind=")) return part.substr(11);
    start = end + 1;
  }
  return std::nullopt;
}

bool publishes_directly(const AdvisorRecord& a, const std::string& skill_name, const HeldFolder& package) {
  if (!a.member_skill_ref || is_blank(*a.member_skill_ref)) return true;
  if (a.member_skill_status != "ready") return true;
  if (!package.is_file("SKILL.md")) return true;
  if (recorded_source_kind(package) == "manual-profile" && !a.knowledge_files.empty()) return true;
  return trim_text(*a.member_skill_ref) != skill_name;
}

}  // namespace

MemberLanguageChoice choose_member_language(const AdvisorRecord& a, const std::string& sample) {
  if (a.knowledge_language && !is_blank(*a.knowledge_language))
    return {trim_text(*a.knowledge_language), "user-specified", 1.0};
  size_t cjk = 0, letters = 0;
  for (size_t pos = 0; pos < sample.size();) {
    char32_t cp = 0;
    size_t len = utf8_decode_at(sample, pos, cp);
    if (len == 0) len = 1;
    if (cp >= 0x4E00 && cp <= 0x9FFF) ++cjk;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) ++letters;
    pos += len;
  }
  if (cjk == 0 && letters == 0) return {"中文", "fallback", 0.35};
  double ratio = static_cast<double>(cjk) / static_cast<double>(cjk + letters);
  if (ratio >= 0.25) return {"中文", "auto-detected", rounded_hundredths(ratio)};
  return {"English", "auto-detected", rounded_hundredths(std::max(1.0 - ratio, 0.0))};
}

Result<MemberSkillResult> compile_member_skill(AppState& state, const std::string& advisor_id,
                                               const std::string& source_event) {
  ZARVO_TRY_ASSIGN(AdvisorRecord a, find_advisor_record(state, advisor_id));
  std::string skill_name = member_skill_name_for(a.id);
  std::string label = member_skill_version_label(now_millis());

  std::string sample = a.name + "\n" + a.personality + "\n" + a.system_prompt;
  // The knowledge files are read beneath their folder held: a link the
  // agent's commands leave at a file's name gives no evidence.
  HeldFolder knowledge_folder;
  if (auto folder = advisor_knowledge_dir(state, a.id); folder.ok()) {
    knowledge_folder = held_member_skill_folder(*folder);
    for (size_t i = 0; i < a.knowledge_files.size() && i < 3; ++i) {
      sample += '\n';
      sample += knowledge_prefix(knowledge_folder, a.knowledge_files[i], 1200);
    }
  }
  MemberLanguageChoice language = choose_member_language(a, sample);

  ZARVO_TRY_ASSIGN(fs::path knowledge, advisor_knowledge_dir(state, a.id));
  if (!knowledge_folder.held()) knowledge_folder = held_member_skill_folder(knowledge);
  std::vector<MemberSkillEvidence> evidence;
  for (size_t i = 0; i < a.knowledge_files.size() && i < 8; ++i) {
    std::string head = knowledge_prefix(knowledge_folder, a.knowledge_files[i], 2400);
    if (is_blank(head)) continue;
    evidence.push_back({a.knowledge_files[i], normalize_and_truncate(head, 1800)});
  }
  std::string summary = source_summary(a, source_event);
  MemberSkillPackageFiles files =
      render_member_skill_markdown(a, skill_name, label, language.language, summary, evidence);

  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  fs::path package = member_skill_package_dir(root, skill_name);
  ZARVO_TRY_ASSIGN(bool auto_refresh, auto_refresh_flag_enabled(state));

  // Every package write goes beneath the skills folder held: a link in
  // place of it, of the package or of one of its folders is refused.
  ZARVO_TRY_ASSIGN(HeldFolder skills, held_member_skills_folder(state));
  const fs::path own = package.filename();
  bool published = publishes_directly(a, skill_name, held_member_skill_folder(package));
  if (published) {
    // The whole snapshot first: should the live files be cut off half way,
    // the record still names the version before and both stay restorable.
    ZARVO_TRY_STATUS(write_member_skill_package(skills, own / "versions" / label, files));
    ZARVO_TRY_STATUS(write_member_skill_package(skills, own, files));
  } else {
    const fs::path candidate = own / "distillation_candidates" / label;
    ZARVO_TRY_STATUS(write_member_skill_package(skills, candidate, files));
    if (auto_refresh && validate_member_skill_package(skills.shown(candidate)).value("valid", false) == true) {
      ZARVO_TRY_STATUS(copy_member_skill_package(skills, candidate, own / "versions" / label));
      ZARVO_TRY_STATUS(copy_member_skill_package(skills, candidate, own));
      (void)remove_member_skill_package_folder(skills, candidate);
      published = true;
    }
  }

  MemberSkillCompileRecord outcome{published,    skill_name,        label,           now_millis_text(),  package,
                                   source_event, language.language, language.source, language.confidence};
  ZARVO_TRY_STATUS(record_member_skill_compile(state, a.id, outcome));
  ZARVO_TRY_ASSIGN(bool refreshed, reload_catalog_after_member_skill(state, skill_name));
  return MemberSkillResult{skill_name, "ready", label, package, language.language, refreshed, !published};
}

Json member_distillation_success_reply(const MemberSkillResult& result) {
  return Json{{"success", true}, {"memberSkill", member_skill_result_to_value(result)}};
}

Json member_distillation_failure_reply(AppState& state, const std::string& advisor_id, const std::string& error) {
  (void)record_member_skill_failure(state, advisor_id, error);
  return Json{{"success", false}, {"error", error}};
}

Json run_member_distillation(AppState& state, const std::string& advisor_id, const std::string& source_event) {
  auto enabled = distillation_flag_enabled(state);
  if (!enabled.ok()) return Json{{"status", "failed"}, {"error", enabled.error()}};
  if (!*enabled) return Json{{"status", "fallback"}, {"skipped", true}, {"reason", "memberSkillDistillation disabled"}};
  auto result = compile_member_skill(state, advisor_id, source_event);
  if (result.ok()) return member_skill_result_to_value(*result);
  (void)record_member_skill_failure(state, advisor_id, result.error());
  return Json{{"status", "failed"}, {"error", result.error()}};
}

}  // namespace zarvo
