#include "app_state/builtin_skills_source.h"

#include <mutex>
#include <utility>

namespace zarvo {

namespace {

std::mutex& loader_mutex() {
  static std::mutex m;
  return m;
}

BuiltinSkillsLoader& loader_slot() {
  // Never destroyed: a save running at exit may still ask for it.
  static auto* slot = new BuiltinSkillsLoader();
  return *slot;
}

}  // namespace

void install_builtin_skills_loader(BuiltinSkillsLoader loader) {
  std::lock_guard lock(loader_mutex());
  loader_slot() = std::move(loader);
}

std::optional<std::vector<SkillRecord>> installed_builtin_skills() {
  BuiltinSkillsLoader loader;
  {
    std::lock_guard lock(loader_mutex());
    loader = loader_slot();
  }
  if (!loader) return std::nullopt;
  return loader();
}

}  // namespace zarvo
