// Loading the skill catalog into the store and placing skill files.
#include "skills/skill_catalog.h"

#include <algorithm>

#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "app_state/workspace_root_standing.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "skills/builtin_skills.h"
#include "skills/skill_catalog_turn.h"
#include "skills/skill_install_journal.h"
#include "skills/skill_installer.h"
#include "skills/skill_templates.h"
#include "skills/stored_skills.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return text_ascii_lower(a) == text_ascii_lower(b);
}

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

namespace {

// Which found folder keeps the name of a stored folder skill: one of the
// stored skill's own source, the folder the app writes that name to first,
// then one holding the files the user switched on or the catalog last read,
// then the first. None when no folder of that source holds the name.
std::optional<size_t> holder_of(const SkillRecord& old, const std::vector<ScannedSkillFolder>& found) {
  if (is_builtin_skill(old) || !old.source_scope) return std::nullopt;
  const std::string name(trim_view(old.name));
  std::vector<size_t> candidates;
  for (size_t i = 0; i < found.size(); ++i)
    if (found[i].skill.source_scope == old.source_scope && same_name_ignoring_case(name, found[i].skill.name))
      candidates.push_back(i);
  if (candidates.empty()) return std::nullopt;
  for (size_t i : candidates)
    if (found[i].folder == path_to_slug(name)) return i;
  for (size_t i : candidates) {
    const auto& files = found[i].skill.files_fingerprint;
    if (files && (files == old.enabled_fingerprint || files == old.files_fingerprint)) return i;
  }
  return candidates.front();
}

}  // namespace

std::vector<fs::path> skill_links_kept_from(const std::optional<fs::path>& workspace_root) {
  auto real = [](const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    return ec ? path.lexically_normal() : out;
  };
  std::vector<fs::path> out;
  if (workspace_root) out.push_back(real(*workspace_root));
  out.push_back(real(app_data_dir()));
  return out;
}

std::vector<SkillRecord> scan_skill_catalog(const std::optional<fs::path>& workspace_root,
                                            const std::vector<SkillRecord>& builtin,
                                            const std::vector<SkillRecord>& stored,
                                            std::vector<LeftOutSkillFolder>* left_out) {
  std::vector<ScannedSkillFolder> found;
  for (const HeldSkillRoot& root : held_skill_roots(workspace_root)) {
    // The person's own root follows their links to folders of theirs; the
    // workspace's, which the agent's commands write, follows none.
    std::optional<std::vector<fs::path>> kept;
    if (root.scope == "user") kept = skill_links_kept_from(workspace_root);
    SkillRootScan scan = scan_skill_root(root.folder, root.scope, kept);
    for (ScannedSkillFolder& entry : scan.found) found.push_back(std::move(entry));
    if (left_out)
      for (LeftOutSkillFolder& entry : scan.left_out) left_out->push_back(std::move(entry));
  }
  // A stored skill's name stays with its own folder: another folder that
  // declares the name (one the agent's shell planted in the workspace)
  // neither takes the user's switch nor turns it off.
  std::vector<bool> holds(found.size(), false);
  std::vector<std::string> held;
  for (const SkillRecord& old : stored) {
    const std::string key = text_ascii_lower(trim_view(old.name));
    if (std::find(held.begin(), held.end(), key) != held.end()) continue;
    if (auto holder = holder_of(old, found)) {
      holds[*holder] = true;
      held.push_back(key);
    }
  }
  std::vector<std::string> seen;
  std::vector<SkillRecord> catalog;
  for (size_t i = 0; i < found.size(); ++i) {
    if (!holds[i]) continue;
    seen.push_back(text_ascii_lower(found[i].skill.name));
    catalog.push_back(found[i].skill);
  }
  for (size_t i = 0; i < found.size(); ++i) {
    if (holds[i]) continue;
    SkillRecord skill = found[i].skill;
    std::string key = text_ascii_lower(skill.name);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      // A second folder of a stored skill's name is an entry of its own,
      // under its folder's name, off and new until the user looks at it.
      if (std::find(held.begin(), held.end(), key) == held.end()) continue;
      skill.name = found[i].folder;
      key = text_ascii_lower(skill.name);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      skill.location = "skills://" + path_to_slug(skill.name);
      skill.disabled = true;
      skill.newly_found = true;
    }
    seen.push_back(std::move(key));
    catalog.push_back(std::move(skill));
  }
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
    // A folder listed only by why it was left out was never read: its skill
    // joins as one the stored list does not know.
    auto found = std::find_if(stored.begin(), stored.end(), [&](const SkillRecord& old) {
      return same_name_ignoring_case(trim_view(old.name), skill.name) && !is_left_out_placeholder(old);
    });
    const bool by_the_app = named_in(written, skill);
    if (found == stored.end()) {
      if (skill.source_scope == "workspace" && !by_the_app) {
        skill.disabled = true;
        skill.newly_found = true;
      } else if (!skill.newly_found.value_or(false)) {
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

bool is_left_out_placeholder(const SkillRecord& skill) {
  return skill.left_out.has_value() && !skill.files_fingerprint.has_value();
}

void keep_left_out_skills(std::vector<SkillRecord>& merged, const std::vector<SkillRecord>& stored,
                          const std::vector<LeftOutSkillFolder>& left_out) {
  for (const LeftOutSkillFolder& folder : left_out) {
    if (folder.folder.empty()) continue;
    auto is_folder_of = [&](const SkillRecord& skill) {
      return skill.source_scope == folder.scope && (path_to_slug(trim_view(skill.name)) == folder.folder ||
                                                    same_name_ignoring_case(skill.name, folder.folder));
    };
    auto kept = std::find_if(stored.begin(), stored.end(), [&](const SkillRecord& old) {
      return is_folder_of(old) && !is_left_out_placeholder(old);
    });
    SkillRecord skill;
    if (kept != stored.end()) {
      skill = *kept;
    } else if (folder.scope == "user") {
      skill.name = folder.folder;
      skill.location = "skills://" + path_to_slug(folder.folder);
      skill.source_scope = folder.scope;
      skill.is_builtin = false;
      skill.disabled = true;
    } else {
      continue;
    }
    // A folder read this time holds the name already.
    if (std::any_of(merged.begin(), merged.end(),
                    [&](const SkillRecord& other) { return same_name_ignoring_case(other.name, skill.name); }))
      continue;
    skill.left_out = folder.reason;
    merged.push_back(std::move(skill));
  }
  sort_skills_by_lower_name(merged);
}

Result<bool> load_skill_catalog(AppState& state, const std::vector<std::string>& installed,
                                const std::vector<std::string>& written) {
  // A workspace folder moved or deleted meanwhile is not read as one
  // without skills: the catalog stays as it is stored.
  if (auto root = workspace_root(state); !root.ok() && is_workspace_root_lost(root.error()))
    return std::move(root).take_error();
  SkillCatalogTurn turn;
  ZARVO_TRY_ASSIGN(std::vector<SkillRecord> stored, stored_skill_records(state));
  // The skills a killed install had moved in come out off, as its answer
  // would have left them; its journal goes once that is on the disk. So do
  // those an install under way has moved in and not yet stored off.
  const LeftSkillInstalls left = left_skill_installs();
  std::vector<std::string> switched_off = installed;
  switched_off.insert(switched_off.end(), left.names.begin(), left.names.end());
  for (std::string& name : skills_being_installed()) switched_off.push_back(std::move(name));
  std::vector<LeftOutSkillFolder> left_out;
  std::vector<SkillRecord> merged =
      merge_skill_catalog(scan_skill_catalog(current_workspace_root(state), load_builtin_skills(), stored, &left_out),
                          stored, switched_off, written);
  keep_left_out_skills(merged, stored, left_out);
  const bool changed = merged != stored;
  if (changed) ZARVO_TRY_STATUS(replace_stored_skills(state, std::move(merged)));
  if (!left.files.empty() && wait_for_store_saved(state, kTypedChangeSaveLimit).ok()) settle_left_skill_installs(left);
  return changed;
}

Result<std::optional<std::string>> skill_files_fingerprint_now(AppState& state, const std::string& name) {
  ZARVO_TRY_ASSIGN(std::vector<SkillRecord> stored, stored_skill_records(state));
  for (const SkillRecord& skill : scan_skill_catalog(current_workspace_root(state), {}, stored))
    if (skill.name == name) return skill.files_fingerprint;
  return std::optional<std::string>();
}

std::vector<HeldSkillRoot> held_skill_roots(const std::optional<fs::path>& workspace_root) {
  std::vector<HeldSkillRoot> out;
  auto hold_real = [](const fs::path& path) -> Result<HeldFolder> {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return Error{io_error_text(ec), ErrorKind::NotFound};
    return HeldFolder::open_real(real);
  };
  if (workspace_root)
    if (auto root = hold_real(*workspace_root); root.ok())
      if (auto skills = root->folder("skills"); skills.ok()) out.push_back({std::move(*skills), "workspace"});
  if (auto user = hold_real(user_skills_root()); user.ok()) out.push_back({std::move(*user), "user"});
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
  // "<skills root>/<skill>/SKILL.md": the root's parent held open as the
  // person's folder, the root and the skill's folder reached beneath it with
  // no link on the way (a link the agent's commands left in their place is
  // refused), the file written through a temporary renamed over it.
  const fs::path folder = path.parent_path();
  const fs::path root = folder.parent_path();
  if (folder.filename().empty() || root.filename().empty() || path.filename().empty())
    return Error{"无法解析技能文件路径", ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(HeldFolder parent, hold_skill_root(root.parent_path()));
  ZARVO_TRY_ASSIGN(HeldFolder skills, parent.folder(root.filename(), true));
  return skills.write_file(folder.filename() / path.filename(), skill.body);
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
