// The space's writing-style skill and its default document.
#include "torvane/space_writing_style.h"

#include <atomic>
#include <filesystem>

#include "app_state/workspace.h"
#include "skills/builtin_skills.h"
#include "skills/skill_catalog.h"
#include "torvane/brand_expression_rules.h"
#include "torvane/profile_folder.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::atomic<WritingStylePromptWarmup> g_prompt_warmup{nullptr};

}  // namespace

std::string_view writing_style_skill_path_error() { return "无法解析当前空间 writing-style 技能路径"; }

void install_writing_style_prompt_warmup(WritingStylePromptWarmup warmup) { g_prompt_warmup.store(warmup); }

void refresh_after_writing_style_skill(AppState& state, const fs::path& skill_file, std::string_view text) {
  // The app's own skill: known to the catalog although it is in the workspace.
  (void)load_skill_catalog(state, {}, {scanned_skill_name(text, skill_file.parent_path())});
  if (WritingStylePromptWarmup warmup = g_prompt_warmup.load()) warmup(state);
}

Result<bool> ensure_space_writing_style_skill(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  SkillRecord skill = workspace_skill_location(std::string(kWritingStyleSkillName));
  skill.body = default_writing_style_skill_doc();
  std::optional<fs::path> path = resolve_skill_folder(skill, root);
  if (!path) return Error{std::string(writing_style_skill_path_error())};
  if (entry_exists_at(*path)) return false;
  ZARVO_TRY_STATUS(write_skill_file(skill, *path));
  refresh_after_writing_style_skill(state, *path, skill.body);
  return true;
}

}  // namespace zarvo
