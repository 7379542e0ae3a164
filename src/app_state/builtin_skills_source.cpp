#include "app_state/builtin_skills_source.h"

#include <utility>

#include "core/installed_hook.h"

namespace zarvo {

namespace {

InstalledHook<BuiltinSkillsLoader>& installed_loader() {
  // Never destroyed: a save running at exit may still ask for it.
  static auto* hook = new InstalledHook<BuiltinSkillsLoader>();
  return *hook;
}

}  // namespace

void install_builtin_skills_loader(BuiltinSkillsLoader loader) { installed_loader().install(std::move(loader)); }

std::optional<std::vector<SkillRecord>> installed_builtin_skills() {
  BuiltinSkillsLoader loader = installed_loader().current();
  if (!loader) return std::nullopt;
  return loader();
}

}  // namespace zarvo
