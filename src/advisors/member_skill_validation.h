// Checking a member skill package folder: missing files, broken JSON and
// heuristics, evidence size and the tools its policy allows.
#pragma once

#include <filesystem>

#include "json/json_write.h"

namespace zarvo {

// The validation object of one package folder; never fails.
Json validate_member_skill_package(const std::filesystem::path& folder);

}  // namespace zarvo
