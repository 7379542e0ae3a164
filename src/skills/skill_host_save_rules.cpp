// Skill packages and the host save rules.
#include "skills/skill_host_save_rules.h"

#include <algorithm>

#include "core/atomic_file.h"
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

std::string read_normalized(const fs::path& path, uint64_t max_bytes = kMaxReadFileBytes) {
  auto text = read_file_text(path, max_bytes);
  if (!text.ok() || !is_valid_utf8(*text)) return {};
  return normalize_skill_line_ends(*text);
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

SkillPackage read_skill_package(const fs::path& folder) {
  SkillPackage out;
  std::error_code ec;
  if (fs::is_regular_file(folder / "SKILL.md", ec)) out.skill_markdown = read_normalized(folder / "SKILL.md");
  fs::directory_iterator it(folder / "rules", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code st;
    if (!it->is_regular_file(st)) continue;
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    const uintmax_t size = it->file_size(st);
    if (!st && size > kMaxSkillRulesFileBytes) {
      out.oversized_rules.push_back(std::move(name));
      continue;
    }
    std::string text = read_normalized(it->path(), kMaxSkillRulesFileBytes);
    if (!is_blank(text)) out.rules.emplace(std::move(name), std::move(text));
  }
  return out;
}

SkillPackage find_skill_package(const std::string& name, const std::optional<fs::path>& workspace_root) {
  if (is_withheld_builtin_skill(name) || !usable_folder_name(name)) return {};
  std::vector<fs::path> roots = locate_builtin_skills_dir();
  for (const fs::path& root : existing_skill_roots(workspace_root)) roots.push_back(root);
  for (const fs::path& root : roots) {
    SkillPackage package = read_skill_package(root / name);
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
