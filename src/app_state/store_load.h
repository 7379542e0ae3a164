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

// The same in two steps, so start-up can do what needs only the settings
// while the session index is read: the store file as read and repaired
// (without the sessions), and what the second step needs to know of it.
struct StoreFileLoad {
  AppStore store;
  // No store file could be read: a fresh store, which takes only the
  // sessions of an index still there.
  bool fresh = false;
  // The files are to be written back in the current layout (session rows
  // still in the store file, or no session index yet).
  bool rewrite = false;
};
StoreFileLoad read_app_store_file(const std::filesystem::path& store_path);
// Joins the session files and refreshes the built-in skills. Writes
// nothing: what changed is left to the store writer (every session marked
// changed when the files are to be written in the current layout), which
// the start schedules once the state exists.
AppStore finish_app_store_load(StoreFileLoad loaded, const std::filesystem::path& store_path);

// The starting contents of a fresh installation.
AppStore initial_app_store();

// True when the stored skill is not built-in, or its lower-cased name is a
// current built-in name.
bool keep_stored_skill(const SkillRecord& skill, const std::set<std::string>& builtin_names);

}  // namespace zarvo
