// Start-up before any window: load the store, bring stored data up to date,
// decide the start-up migration, close the agent runs the previous process
// left open, resolve the workspace root and start logging. Runs once, on the
// main thread, before the shell; never fails. What it changed is saved by
// the store writer of the state made from it (schedule_store_persist).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app_state/startup_migration_records.h"

namespace zarvo {

struct AppStore;

struct PreparedStartup {
  StartupMigrationStatus migration_status;
  std::filesystem::path store_path;
  std::unique_ptr<AppStore> store;
  // The active space's root, else the default workspace base.
  std::filesystem::path workspace_root;
};

// How long the official service may hold start-up back in all (the first
// run's default models and model list, and the repair of the default models).
inline constexpr std::chrono::seconds kStartupOfficialFetchBudget{10};

// Called with the active space's root as soon as the store's settings name
// it, before any other step reads or writes there (the program claims it).
using WorkspaceKnown = std::function<void(const std::filesystem::path&)>;

// Every failing step hands a warning record to the log and start-up goes on;
// the records of the steps before logging starts are written once it has.
PreparedStartup prepare_app_startup(WorkspaceKnown workspace_known = {});
// The same for a given store file (tests and benchmarks).
PreparedStartup prepare_app_startup_at(const std::filesystem::path& store_path, WorkspaceKnown workspace_known = {});

}  // namespace zarvo
