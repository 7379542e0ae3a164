// Skill packages and the host save rules.
#include "skills/skill_host_save_rules.h"

#include <sys/stat.h>

#include <algorithm>

#include "helpers/held_folder.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "skills/builtin_skills.h"
#include "skills/skill_catalog.h"
#include "skills/skill_document.h"

namespace zarvo {

template struct Codec<SkillHostSaveRule>;
template struct Codec<SkillHostSaveValidatorSet>;

namespace fs = std::filesystem;

namespace {

std::string read_normalized(const HeldFolder& folder, const std::string& name, uint64_t max_bytes) {
  auto text = folder.read_file(name, max_bytes);
  if (!text.ok() || !*text || !is_valid_utf8(**text)) return {};
  return normalize_skill_line_ends(**text);
}

bool usable_folder_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    if (end == text.size()) break;
    start = end + 1;
    // A text that ends with a line feed has no empty line after it.
    if (start == text.size()) break;
  }
  return out;
}

bool has_line_break_run(std::string_view text, uint64_t count) {
  std::string normalized = replace_all(text, "\r\n", "\n");
  if (count <= 1) return normalized.find('\n') != std::string::npos;
  uint64_t run = 0;
  for (char c : normalized) {
    run = c == '\n' ? run + 1 : 0;
    if (run >= count) return true;
  }
  return false;
}

}  // namespace

SkillPackage read_skill_package(const HeldFolder& folder) {
  SkillPackage out;
  out.skill_markdown = read_normalized(folder, "SKILL.md", kMaxSkillFileBytes);
  auto rules = folder.folder("rules");
  if (!rules.ok()) return out;
  auto entries = rules->entries();
  if (!entries.ok()) return out;
  for (const FolderEntry& entry : *entries) {
    // A link in place of a rule file leads to a file the agent's commands
    // chose: it is no rule of this skill.
    if (!S_ISREG(entry.info.st_mode) || !is_valid_utf8(entry.name)) continue;
    if (static_cast<uint64_t>(entry.info.st_size) > kMaxSkillRulesFileBytes) {
      out.oversized_rules.push_back(entry.name);
      continue;
    }
    std::string text = read_normalized(*rules, entry.name, kMaxSkillRulesFileBytes);
    if (!is_blank(text)) out.rules.emplace(entry.name, std::move(text));
  }
  return out;
}

SkillPackage find_skill_package(const std::string& name, const std::optional<fs::path>& workspace_root) {
  if (is_withheld_builtin_skill(name) || !usable_folder_name(name)) return {};
  // The program's own folders first, each held by its real path; then the
  // workspace's and the user's roots, held as the catalog holds them.
  std::vector<HeldFolder> roots;
  for (const fs::path& builtin : locate_builtin_skills_dir()) {
    std::error_code ec;
    const fs::path real = fs::canonical(builtin, ec);
    if (ec) continue;
    if (auto held = HeldFolder::open_real(real); held.ok()) roots.push_back(std::move(*held));
  }
  for (HeldSkillRoot& root : held_skill_roots(workspace_root)) roots.push_back(std::move(root.folder));
  for (const HeldFolder& root : roots) {
    auto skill = root.folder(name);
    if (!skill.ok()) continue;
    SkillPackage package = read_skill_package(*skill);
    if (!is_blank(package.skill_markdown)) return package;
  }
  return {};
}

bool skill_host_save_rule_broken(const SkillHostSaveRule& rule, std::string_view text) {
  const std::string type = text_ascii_lower(trim_view(rule.rule_type));
  if (type == "containsany" || type == "contains_any" || type == "contains-any") {
    const std::string haystack = rule.case_insensitive ? text_ascii_lower(text) : std::string(text);
    return std::any_of(rule.values.begin(), rule.values.end(), [&](const std::string& value) {
      return haystack.find(rule.case_insensitive ? text_ascii_lower(value) : value) != std::string::npos;
    });
  }
  if (type == "lineequalsany" || type == "line_equals_any" || type == "line-equals-any") {
    for (const std::string& line : text_lines(text)) {
      std::string left = trim_text(line);
      if (rule.case_insensitive) left = text_ascii_lower(left);
      for (const std::string& value : rule.values) {
        std::string right = trim_text(value);
        if (rule.case_insensitive) right = text_ascii_lower(right);
        if (left == right) return true;
      }
    }
    return false;
  }
  if (type == "blanklinerunatleast" || type == "blank_line_run_at_least" || type == "blank-line-run-at-least")
    return has_line_break_run(text, rule.count.value_or(3));
  return false;
}

Status check_skill_host_save(const std::string& save_kind, std::string_view text,
                             const std::vector<SkillRuntimeEntry>& selected,
                             const std::optional<fs::path>& workspace_root) {
  if (save_kind.empty() || is_blank(text)) return {};
  std::vector<std::string> violations;
  for (const SkillRuntimeEntry& entry : selected) {
    SkillPackage package = find_skill_package(entry.name, workspace_root);
    if (std::find(package.oversized_rules.begin(), package.oversized_rules.end(), "host-save-validators.json") !=
        package.oversized_rules.end())
      return Error{"技能 " + entry.name + " 的 host-save-validators.json 无法解析：file is larger than 1 MiB"};
    auto file = package.rules.find("host-save-validators.json");
    if (file == package.rules.end()) continue;
    auto set = read_json_text_as<SkillHostSaveValidatorSet>(file->second);
    if (!set.ok()) return Error{"技能 " + entry.name + " 的 host-save-validators.json 无法解析：" + set.error()};
    if (!set->applies_to.empty() &&
        std::none_of(set->applies_to.begin(), set->applies_to.end(),
                     [&](const std::string& kind) { return text_ascii_lower(kind) == text_ascii_lower(save_kind); }))
      continue;
    for (const SkillHostSaveRule& rule : set->rules) {
      if (is_blank(rule.message) || !skill_host_save_rule_broken(rule, text)) continue;
      violations.push_back(entry.name + ": " + trim_text(rule.message));
    }
  }
  if (violations.empty()) return {};
  return Error{"保存前校验未通过：" + join_texts(violations, "；") + "。请先修正文案后再保存。"};
}

}  // namespace zarvo
