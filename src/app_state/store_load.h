// Loading the store at start-up, before the application state exists.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "app_state/app_store.h"

namespace zarvo {

// "<data folder>/Zarvo/zarvo-state.json"; the folder is created (failure is
// left to the later reads and writes).
std::filesystem::path app_store_path();

// Turns whatever is on disk into one complete store; never fails.
AppStore load_app_store(const std::filesystem::path& store_path);

// The starting contents of a fresh installation.
AppStore initial_app_store();

// True when the stored skill is not built-in, or its lower-cased name is a
// current built-in name.
bool keep_stored_skill(const SkillRecord& skill, const std::set<std::string>& builtin_names);

}  // namespace zarvo
