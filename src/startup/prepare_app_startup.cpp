// Start-up before any window.
#include "startup/prepare_app_startup.h"

#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/official_ai_source.h"
#include "ai_model_manager/official_default_models.h"
#include "ai_model_manager/official_defaults.h"
#include "app_state/app_store.h"
#include "app_state/builtin_skills_source.h"
#include "app_state/session_files.h"
#include "app_state/settings_keys.h"
#include "app_state/store_load.h"
#include "app_state/store_temporaries.h"
#include "app_state/workspace.h"
#include "auth/auth_migration.h"
#include "auth/auth_runtime.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_command.h"
#include "logging/crash_hook.h"
#include "logging/logging_init.h"
#include "logging/store_secrets.h"
#include "official_support/official_model_fetch.h"
#include "agent_runs/agent_runs.h"
#include "scheduler/job_definitions.h"
#include "skills/builtin_skills.h"
#include "startup/deadline_call.h"
#include "startup/startup_records.h"
#include "startup_migration/startup_migration_status.h"
#include "startup_migration/workspace_compatibility.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kModelConfig = "[Zarvo model config] ";
constexpr const char* kInterruptedRun = "agent run interrupted by application restart";

// The official service's answers of the first run: default models and list.
struct FirstRunModels {
  std::vector<Json> default_models;
  std::vector<Json> models;
};

std::string official_timeout_text() {
  return "the official service did not answer within " + std::to_string(kStartupOfficialFetchBudget.count()) +
         " seconds";
}

bool defaults_initialised(const Json& settings) {
  if (!settings.is_object()) return false;
  auto found = settings.find(settings_key::kAiModelDefaultsInitializedAt);
  return found != settings.end() && found->is_string() && !is_blank(found->get_ref<const std::string&>());
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

class StartupSteps {
 public:
  StartupSteps(fs::path store_path, WorkspaceKnown workspace_known)
      : store_path_(std::move(store_path)), workspace_known_(std::move(workspace_known)) {}

  PreparedStartup run() {
    PreparedStartup prepared;
    // Curl configs a crashed or killed run left behind hold access tokens.
    remove_stale_curl_work_dirs();
    prepared.store_path = store_path_;
    // Writes a killed run cut off between the temporary file and the rename.
    remove_stale_store_temporaries(store_path_);
    // The store's load refreshes the built-in skills the program ships.
    install_builtin_skills_loader([] { return load_builtin_skills(); });
    // The session index (thousands of entries for a long history) is read on
    // a thread of its own while the steps that need only the settings run;
    // joining the sessions to the store waits for it.
    std::jthread index_reader;
    if (auto index = session_index_path(store_path_); index.ok() && file_exists(*index))
      index_reader = std::jthread([path = *index] { read_session_index_ahead(path); });
    StoreFileLoad loaded = read_app_store_file(store_path_);
    Json& settings = loaded.store.settings;
    check(ensure_workspace_compatibility(settings), "workspace", "startup.workspace_compatibility_failed",
          "[Zarvo workspace compatibility] ");
    // The active space's root is known from here; the program claims it
    // before anything there is read or written.
    auto root = active_space_workspace_root(settings, loaded.store.active_space_id);
    prepared.workspace_root = root.ok() ? *root : default_workspace_base();
    if (workspace_known_) workspace_known_(prepared.workspace_root);
    check(migrate_auth_state(store_path_, settings), "auth", "startup.auth_migrate_failed", "[Zarvo auth migrate] ");
    auto [cached_source, repaired] = prepare_model_config(settings);
    if (index_reader.joinable()) index_reader.join();
    prepared.store = std::make_unique<AppStore>(finish_app_store_load(std::move(loaded), store_path_));
    AppStore& store = *prepared.store;
    prepared.migration_status = compute_startup_migration_status(store.settings, store.active_space_id, store_path_);
    sync_job_definitions(store);
    close_interrupted_runs(store);
    // What these steps changed is written by the store writer once the state
    // exists (`build_app_state`): comparing the whole store with the file
    // costs as much as writing it, and nothing waits for it here.
    if ((cached_source || repaired) && file_exists(model_config_path(store_path_))) {
      apply_model_config_to_settings(model_config_from_settings(store.settings), store.settings);
      check(save_model_config_file(store_path_, store.settings), "model_config",
            "startup.model_config_cached_models_sync_failed", kModelConfig);
    }
    // A fatal signal removes the config files of running curl requests first.
    install_crash_cleanup(remove_live_curl_work_dirs);
    (void)init_logging(data_dir(), store.settings);
    // The credentials the store holds beside its settings are redacted by
    // their values from the first line on.
    register_store_secrets(store);
    for (const StartupLogRecord& record : records_) log_startup_record(record);
    return prepared;
  }

 private:
  fs::path data_dir() const { return store_path_.has_parent_path() ? store_path_.parent_path() : fs::path("."); }

  template <class T>
  void check(const Result<T>& outcome, const char* category, const char* event, std::string_view prefix) {
    if (!outcome.ok()) records_.push_back(startup_failure_record(category, event, prefix, outcome.error()));
  }

  // The model configuration file: restored from the settings, seeded on the
  // first run, loaded, and the official source refreshed and repaired.
  // Answers whether the cached official list rebuilt the source and whether
  // the repair changed the settings.
  std::pair<bool, bool> prepare_model_config(Json& settings) {
    const Clock::time_point deadline = Clock::now() + kStartupOfficialFetchBudget;
    const bool has_file = file_exists(model_config_path(store_path_));
    const bool initialised = defaults_initialised(settings);
    if (!has_file && initialised) {
      check(save_model_config_file(store_path_, settings), "model_config",
            "startup.model_config_user_settings_sync_failed", kModelConfig);
    } else if (!has_file) {
      seed_first_run(settings, deadline);
    }
    check(load_model_config_file(store_path_, settings), "model_config", "startup.model_config_load_failed",
          kModelConfig);
    bool cached_source = refresh_official_source_from_cache(settings);
    return {cached_source, repair_default_models(settings, deadline)};
  }

  void seed_first_run(Json& settings, Clock::time_point deadline) {
    auto fetched = run_until<Result<FirstRunModels>>(deadline, [copy = settings]() -> Result<FirstRunModels> {
      ZARVO_TRY_ASSIGN(std::vector<Json> default_models, fetch_official_default_models(copy));
      return FirstRunModels{std::move(default_models), fetch_official_models(copy)};
    });
    Result<FirstRunModels> models =
        fetched ? std::move(*fetched) : Result<FirstRunModels>(Error{official_timeout_text()});
    check(models, "model_config", "startup.model_config_default_models_fetch_failed", kModelConfig);
    if (!models.ok()) return;
    if (seed_official_ai_defaults(settings, models->default_models, models->models))
      check(save_model_config_file(store_path_, settings), "model_config", "startup.model_config_first_run_seed_failed",
            kModelConfig);
  }

  // The repair works on a copy, taken over only when it answered in time.
  bool repair_default_models(Json& settings, Clock::time_point deadline) {
    using Repaired = Result<std::pair<bool, Json>>;
    auto outcome = run_until<Repaired>(deadline, [copy = settings]() mutable -> Repaired {
      ZARVO_TRY_ASSIGN(bool changed, apply_official_default_models(copy));
      return std::pair<bool, Json>{changed, std::move(copy)};
    });
    Repaired repaired = outcome ? std::move(*outcome) : Repaired(Error{official_timeout_text()});
    check(repaired, "model_config", "startup.model_config_defaults_repair_failed", kModelConfig);
    if (!repaired.ok() || !repaired->first) return false;
    settings = std::move(repaired->second);
    return true;
  }

  void close_interrupted_runs(AppStore& store) {
    size_t count = mark_interrupted_agent_runs(store, kInterruptedRun);
    if (count == 0) return;
    records_.push_back(StartupLogRecord{"agent_runs", "startup.agent_runs_interrupted",
                                        "Marked " + std::to_string(count) + " active agent run(s) as interrupted",
                                        Json{{"count", count}}});
  }

  fs::path store_path_;
  WorkspaceKnown workspace_known_;
  std::vector<StartupLogRecord> records_;
};

}  // namespace

PreparedStartup prepare_app_startup_at(const fs::path& store_path, WorkspaceKnown workspace_known) {
  return StartupSteps(store_path, std::move(workspace_known)).run();
}

PreparedStartup prepare_app_startup(WorkspaceKnown workspace_known) {
  return prepare_app_startup_at(app_store_path(), std::move(workspace_known));
}

}  // namespace zarvo
