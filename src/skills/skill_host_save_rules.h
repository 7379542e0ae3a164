// The checks a skill carries for text the agent saves under it: the skill's
// package (its "SKILL.md" and the files of its "rules" folder), the rule file
// "host-save-validators.json", and the save check that applies every rule of
// the skills in force.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/record.h"
#include "skills/skill_runtime_entry.h"

namespace zarvo {

// A rules file is read only up to this size; a larger one is named in
// `oversized_rules` instead of being read.
inline constexpr uint64_t kMaxSkillRulesFileBytes = 1024 * 1024;

struct SkillPackage {
  std::string skill_markdown;
  std::map<std::string, std::string> rules;
  std::vector<std::string> oversized_rules;
};

struct SkillHostSaveRule {
  std::string rule_type;
  std::string message;
  std::vector<std::string> values;
  std::optional<uint64_t> count;
  bool case_insensitive = false;

  static constexpr std::string_view record_name = "SkillHostSaveRule";
  static constexpr bool record_defaults = true;
  template <class Self = SkillHostSaveRule>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("ruleType", &R::rule_type), field("message", &R::message), field("values", &R::values),
                      field("count", &R::count), field("caseInsensitive", &R::case_insensitive)};
  }
};

struct SkillHostSaveValidatorSet {
  std::vector<std::string> applies_to;
  std::vector<SkillHostSaveRule> rules;

  static constexpr std::string_view record_name = "SkillHostSaveValidatorSet";
  static constexpr bool record_defaults = true;
  template <class Self = SkillHostSaveValidatorSet>
  static constexpr auto record_fields() {
    return std::tuple{field("appliesTo", &Self::applies_to), field("rules", &Self::rules)};
  }
};

// The skill in the held `folder`: its "SKILL.md" and the regular files of its
// "rules" folder, read with no link followed (a link there is no part of
// the skill; a rule file past `kMaxSkillRulesFileBytes` is named oversized).
SkillPackage read_skill_package(const HeldFolder& folder);
// Built-in folders first, then the workspace's and the user's skill roots;
// the name is one folder name as given. An empty package when none is found.
SkillPackage find_skill_package(const std::string& name, const std::optional<std::filesystem::path>& workspace_root);

// Whether one rule is broken by the text.
bool skill_host_save_rule_broken(const SkillHostSaveRule& rule, std::string_view text);

// The save check: nothing, or "保存前校验未通过：" + violations joined by "；"
// + "。请先修正文案后再保存。" (or the parse failure of a rule file; a rule
// file over the size limit fails the same way).
// `save_kind` is "post", "article" or empty for none.
Status check_skill_host_save(const std::string& save_kind, std::string_view text,
                             const std::vector<SkillRuntimeEntry>& selected,
                             const std::optional<std::filesystem::path>& workspace_root);

extern template struct Codec<SkillHostSaveRule>;
extern template struct Codec<SkillHostSaveValidatorSet>;

}  // namespace zarvo
