// The built-in skills shipped with the program. The skills folder reads
// them; the store's load and a fresh store ask for them through a function
// installed at start-up, so the store never reaches up into the skills code.
// Without one installed, a load keeps the stored skills as they are.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "records/skill_records.h"

namespace zarvo {

using BuiltinSkillsLoader = std::function<std::vector<SkillRecord>()>;

void install_builtin_skills_loader(BuiltinSkillsLoader loader);

// The installed loader's skills, or nothing when none is installed.
std::optional<std::vector<SkillRecord>> installed_builtin_skills();

}  // namespace zarvo
