// Loading the skill catalog into the store and placing skill files.
#include "skills/skill_catalog.h"

#include <algorithm>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "skills/builtin_skills.h"
#include "skills/skill_templates.h"
#include "skills/stored_skills.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool same_name_ignoring_case(std::string_view a, std::string_view b) { return text_ascii_lower(a) == text_ascii_lower(b); }

bool has_folder_scope(const SkillRecord& skill) {
  if (skill.is_builtin.value_or(false)) return true;
  if (!skill.source_scope) return false;
  const std::string& scope = *skill.source_scope;
  return scope == "user" || scope == "workspace" || scope == "builtin";
}

std::optional<fs::path> current_workspace_root(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok()) return std::nullopt;
  return *root;
}

}  // namespace

bool is_builtin_skill(const SkillRecord& skill) {
  return skill.is_builtin.value_or(false) || (skill.source_scope && *skill.source_scope == "builtin");
}

fs::path user_skills_root() {
  fs::path home = home_dir();
  if (home.empty()) home = ".";
  return home / ".agents" / "skills";
}

void collect_root_skills(std::vector<std::string>& seen, std::vector<SkillRecord>& out, const fs::path& root,
                         const std::string& scope) {
  for (SkillRecord& skill : scan_skill_folder(root, scope, false)) {
    std::string key = text_ascii_lower(skill.name);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    out.push_back(std::move(skill));
  }
}

std::vector<SkillRecord> scan_skill_catalog(const std::optional<fs::path>& workspace_root,
                                            const std::vector<SkillRecord>& builtin) {
  std::vector<std::string> seen;
  std::vector<SkillRecord> catalog;
  if (workspace_root) collect_root_skills(seen, catalog, *workspace_root / "skills", "workspace");
  collect_root_skills(seen, catalog, user_skills_root(), "user");
  for (const SkillRecord& skill : builtin) {
    if (std::find(seen.begin(), seen.end(), text_ascii_lower(skill.name)) != seen.end()) continue;
    catalog.push_back(skill);
  }
  sort_skills_by_lower_name(catalog);
  return catalog;
}

std::vector<SkillRecord> merge_skill_catalog(std::vector<SkillRecord> catalog, const std::vector<SkillRecord>& stored,
                                             const std::vector<std::string>& installed,
                                             const std::vector<std::string>& written) {
  auto named_in = [](const std::vector<std::string>& names, const SkillRecord& skill) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return same_name_ignoring_case(trim_view(name), skill.name); });
  };
  for (SkillRecord& skill : catalog) {
    if (!is_builtin_skill(skill) && named_in(installed, skill)) {
      skill.disabled = true;
      continue;
    }
    auto found = std::find_if(stored.begin(), stored.end(), [&](const SkillRecord& old) {
      return same_name_ignoring_case(trim_view(old.name), skill.name);
    });
    const bool by_the_app = named_in(written, skill);
    if (found == stored.end()) {
      if (skill.source_scope == "workspace" && !by_the_app) {
        skill.disabled = true;
        skill.newly_found = true;
      } else {
        skill.enabled_fingerprint = skill.files_fingerprint;
      }
      continue;
    }
    if (is_builtin_skill(skill)) {
      skill.disabled = false;
    } else if (found->newly_found.value_or(false) && by_the_app) {
      // Found a moment before the app's own write of it was reloaded.
      skill.disabled = false;
      skill.enabled_fingerprint = skill.files_fingerprint;
    } else {
      skill.disabled = found->disabled.value_or(false);
      skill.newly_found = found->newly_found;
      skill.enabled_fingerprint = found->enabled_fingerprint;
      if (skill.disabled.value_or(false) || !skill.files_fingerprint) continue;
      if (by_the_app || !skill.enabled_fingerprint) {
        // The app's own write, or a skill switched on before its files were
        // fingerprinted: what is there now is what stays on.
        skill.enabled_fingerprint = skill.files_fingerprint;
      } else if (*skill.enabled_fingerprint != *skill.files_fingerprint) {
        // Files changed since the user switched it on: theirs to look at again.
        skill.disabled = true;
        skill.newly_found = true;
        skill.enabled_fingerprint.reset();
      }
    }
  }
  const size_t scanned = catalog.size();
  for (const SkillRecord& old : stored) {
    bool backed = std::any_of(catalog.begin(), catalog.begin() + static_cast<std::ptrdiff_t>(scanned),
                              [&](const SkillRecord& skill) {
                                return same_name_ignoring_case(old.name, skill.name) ||
                                       same_name_ignoring_case(trim_view(old.name), skill.name);
                              });
    if (backed || has_folder_scope(old)) continue;
    catalog.push_back(old);
  }
  sort_skills_by_lower_name(catalog);
  return catalog;
}

Result<bool> load_skill_catalog(AppState& state, const std::vector<std::string>& installed,
                                const std::vector<std::string>& written) {
  ZARVO_TRY_ASSIGN(std::vector<SkillRecord> stored, stored_skill_records(state));
  std::vector<SkillRecord> merged = merge_skill_catalog(
      scan_skill_catalog(current_workspace_root(state), load_builtin_skills()), stored, installed, written);
  if (merged == stored) return false;
  ZARVO_TRY_STATUS(replace_stored_skills(state, std::move(merged)));
  return true;
}

std::vector<fs::path> existing_skill_roots(const std::optional<fs::path>& workspace_root) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (workspace_root && fs::is_directory(*workspace_root / "skills", ec)) out.push_back(*workspace_root / "skills");
  if (fs::is_directory(user_skills_root(), ec)) out.push_back(user_skills_root());
  return out;
}

fs::path skill_file_in_root(const fs::path& root, const std::string& name) {
  return root / path_to_slug(name) / "SKILL.md";
}

std::optional<fs::path> resolve_skill_folder(const SkillRecord& skill, const std::optional<fs::path>& workspace_root) {
  const std::string scope = skill.source_scope.value_or("user");
  if (scope == "builtin") return skill_file_in_root(builtin_skills_dir(), skill.name);
  if (scope == "workspace") {
    if (!workspace_root) return std::nullopt;
    return skill_file_in_root(*workspace_root / "skills", skill.name);
  }
  return skill_file_in_root(user_skills_root(), skill.name);
}

Status write_skill_file(const SkillRecord& skill, const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Error{ec.message()};
  return write_file_atomic(path, skill.body);
}

SkillRecord workspace_skill_location(const std::string& name) {
  SkillRecord out = new_user_skill_record(name);
  out.source_scope = "workspace";
  return out;
}

SkillRecord market_skill_location(const std::string& name) {
  SkillRecord out = market_placeholder_skill_record(name);
  out.source_scope = "market";
  return out;
}

}  // namespace zarvo
