// The setup hook and the delayed start-up refresh.
#include "startup/app_setup.h"

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "accounts/account_platform_bindings.h"
#include "accounts/knowledge_note_accounts.h"
#include "app_state/app_state.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/dispatch.h"
#include "commerce/brand_workspace_http.h"
#include "core/runtime.h"
#include "diagnostics/logs_channels.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/program_places.h"
#include "http_utils/checked_download.h"
#include "knowledge/creator_account_hooks.h"
#include "knowledge/indexing_status.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/source_watcher.h"
#include "knowledge_index/schema.h"
#include "chat/media_followup_turn.h"
#include "media_runtime/media_followups.h"
#include "media_runtime/media_runtime_loop.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_files.h"
#include "auth/auth_state_sync.h"
#include "commands/official/official_background_jobs.h"
#include "agent/runtime_warmup.h"
#include "agent_host/editor_tool.h"
#include "commands/manuscripts/manuscripts_channel.h"
#include "app_state/session_files.h"
#include "app_state/store_temporaries.h"
#include "app_state/workspace.h"
#include "app_state/workspace_root_standing.h"
#include "cli_runtime/cli_execute.h"
#include "plugins/plugin_folders.h"
#include "skills/skill_catalog.h"
#include "mcp/mcp_launch_approval.h"
#include "skills/skill_installer.h"
#include "skills/skill_repository_address.h"
#include "startup/app_handle.h"
#include "subjects/subject_voice_clone.h"
#include "media_runtime/media_job_creation.h"
#include "voice/builtin_voices.h"
#include "voice/voice_provider.h"
#include "startup/startup_records.h"
#include "tools/app_cli/media_staging.h"
#include "tools/web_access/repository_host_judge.h"
#include "tools/web_access/web_download.h"
#include "commands/torvane/runner_turns.h"
#include "torvane/run_artifacts.h"
#include "scheduler/execution_outcomes.h"
#include "scheduler/job_automation.h"
#include "torvane/profile_folder.h"
#include "torvane/space_writing_style.h"
#include "torvane/torvane_runtime_restore.h"

namespace zarvo {

namespace {

constexpr std::chrono::seconds kOfficialRefreshInterval{60};

template <class T>
void log_failure(const Result<T>& outcome, const char* category, const char* event, std::string_view prefix) {
  if (!outcome.ok()) log_startup_record(startup_failure_record(category, event, prefix, outcome.error()));
}

void prepare_knowledge_index(AppState& state) {
  Status ready = ensure_knowledge_catalog(state);
  if (ready.ok()) ready = recover_knowledge_index_at_start(state);
  if (ready.ok()) ready = ensure_knowledge_index_ready(state);
  log_failure(ready, "workspace", "startup.knowledge_index_init_failed", "[Zarvo knowledge index init] ");
  if (!ready.ok()) return;
  // The watcher ends with the state.
  start_knowledge_source_watcher(state, {knowledge_watch_roots, knowledge_change_needs_index_pass});
}

// Background work of the start that no first call waits for: in a window
// it starts once the page's first call has been answered.
void start_after_first_reply(SetupMainWindow* main_window, std::function<void()> work) {
  if (main_window && main_window->after_first_reply) main_window->after_first_reply(std::move(work));
  else work();
}

// The sign-in is read at once (the first calls ask for it); whether a user is
// signed in. The refresh of the official data that starts is background
// work, run by the delayed task before its bootstrap.
bool restore_official_sign_in(AppState& state) {
  auto snapshot = init_auth_runtime(state);
  log_failure(snapshot, "auth", "startup.auth_init_failed", "[Zarvo auth init] ");
  return snapshot.ok() && snapshot->logged_in;
}

// Staging a killed or refused install left behind (a plugin package can
// leave hundreds of megabytes): the plugins' and the skills' of the user and
// of the active space, and the copies of MCP servers' code a kill cut off.
void remove_stale_install_staging(AppState& state) {
  (void)remove_stale_plugin_staging(state);
  std::error_code ec;
  if (std::filesystem::is_directory(user_skills_root(), ec))
    if (auto user = hold_skill_root(user_skills_root()); user.ok()) (void)remove_stale_skill_staging(*user);
  (void)remove_stale_skill_fetches();
  (void)remove_stale_mcp_code_copies_at_start();
  // Beneath the held root: a link in place of "skills" is passed by.
  if (auto root = held_workspace_root(state); root.ok() && root->is_folder("skills"))
    if (auto skills = root->folder("skills"); skills.ok()) (void)remove_stale_skill_staging(*skills);
}

// Writes a killed run cut off in the workspace of the active space (the
// data folder's went before the store was read), the status links its
// memory changes kept, and the inputs its media jobs staged; the
// manuscripts tree is walked whole, so off the start's path.
void remove_stale_workspace_writes(AppState& state) {
  // The knowledge folder's are left to the watcher's first walk, which
  // lists every folder of it anyway.
  const bool knowledge_walked = knowledge_source_watcher_started(state);
  spawn_blocking_in(state.detached_work, [&state, knowledge_walked] {
    if (auto held = held_workspace_root(state); held.ok())
      (void)remove_stale_workspace_temporaries(*held, knowledge_walked);
    if (auto root = workspace_root(state); root.ok()) (void)remove_stale_kept_maintenance_status(*root / "memory");
    (void)remove_stale_media_staging(state);
  });
}

void official_refresh_tick(AppState& state) {
  if (official_data_is_stale(state)) (void)start_official_refresh_task(state);
  run_after(kOfficialRefreshInterval, [&state] { official_refresh_tick(state); });
}

}  // namespace

void run_app_setup(AppState& state, SetupMainWindow* main_window) {
  // A program the app starts by name is never taken from a workspace root
  // it holds, which the runs write, wherever the person chose it.
  install_run_written_folders(held_workspace_root_paths);
  // A skill repository's address is judged by the web access's rules.
  install_repository_host_judge(repository_host_addresses);
  // Remote media (a note's video and pictures, a page, an imported image)
  // is fetched by the web access's checked download.
  install_checked_downloader([](const CheckedDownloadRequest& request) { return download_web_request(request); });
  // The editor tool reaches the manuscripts channels; its channel names are
  // its own, and its script confirmation asks the user before it is sent.
  install_editor_manuscripts_route([](AppState& target, const std::string& channel, Json payload) {
    ChannelOutcome outcome = handle_manuscripts_channel(target, channel, payload, ChannelCaller::Window);
    if (!channel_handled(outcome)) return std::optional<Result<Json>>();
    if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return std::optional<Result<Json>>(Error{failed->message});
    return std::optional<Result<Json>>(std::move(std::get<ChannelDone>(outcome).value));
  });
  // The daemon's brand draft routes are its outside callers' channels, asked
  // through the dispatcher as theirs (a confirmation is the user's).
  install_brand_draft_actions({.analyze =
                                   [](AppState& app) {
                                     return dispatch_ipc_channel(app, "brand-workspace:initialization-draft:analyze",
                                                                 Json::object(), ChannelCaller::Outside);
                                   },
                               .confirm =
                                   [](AppState& app) {
                                     return dispatch_ipc_channel(app, "brand-workspace:initialization-draft:confirm",
                                                                 Json::object(), ChannelCaller::Outside);
                                   }});
  // A note's transcription reaches the imported posts it belongs to, and the
  // knowledge import status names the platforms the accounts bind.
  install_creator_account_hooks(
      CreatorAccountHooks{[](AppState& app, const std::string& note_id, const Json& note,
                             const std::optional<std::string>& transcript, const std::optional<std::string>& error) {
                            (void)sync_knowledge_note_to_accounts(app, note_id, note, transcript, error);
                          },
                          [](AppState& app) { return read_platform_account_bindings(app); }});
  publish_app_handle(&state);
  if (main_window && main_window->use_own_title_bar)
    log_failure(main_window->use_own_title_bar(), "window", "startup.disable_windows_native_titlebar_failed",
                "[Zarvo window init] failed to disable Windows native titlebar: ");
  // Memory files an earlier run marked as holding a change it took back
  // (its take-back could not be written) are written again from the
  // store's lists, read from the store file.
  log_failure(write_memory_files_left_behind(state), "memory", "startup.memory_files_left_behind_failed",
              "[Zarvo memory files] ");
  emit_event("indexing:status", indexing_status_snapshot());
  announce_pending_diagnostic_report(state);
  prepare_knowledge_index(state);
  const bool signed_in = restore_official_sign_in(state);
  install_job_automation([](AppState& app, const JobAutomationRequest& job) {
    return run_torvane_automation_job(app, job.prompt, job.automation_kind, job.source_kind, job.source_task_id,
                                      job.title, job.origin, job.execution_id);
  });
  // A run killed after it finished is known at the next start by its run file.
  install_finished_run_finder([](AppState& app, const LostRun& run) {
    return find_torvane_run_of_execution(app, run.execution_id, run.started_at_ms);
  });
  install_writing_style_prompt_warmup([](AppState& app) {
    (void)warm_runtime_prompts(app, {"wander", "torvane", "team"});
  });
  log_failure(ensure_torvane_profile(state), "daemon", "startup.torvane_profile_init_failed",
              "[Zarvo AI profile init] ");
  // The runner is marked before the first answer; its loops start after it
  // (below): the first tick of thousands of tasks and its status event come
  // after the start's first reply.
  log_failure(mark_torvane_runtime_for_restore(state), "daemon", "startup.torvane_runtime_restore_failed",
              "[Zarvo AI runtime restore] ");
  // A finished media job's result reaches its chat as one agent turn; the
  // prompt is not stored as the person's message.
  install_subject_voice_clone_services(
      {.configured_models = [](AppState& app) -> Result<ConfiguredVoiceModels> {
         ZARVO_TRY_ASSIGN(VoiceProviderSettings settings, resolve_voice_provider_settings(app, nullptr));
         return ConfiguredVoiceModels{settings.clone_model, settings.tts_model};
       },
       .create_job = [](AppState& app, const std::string& kind,
                        const Json& request) { return create_media_job(app, kind, request); }});
  install_media_followup_delivery(run_media_followup_turn);
  log_failure(restore_media_runtime(state), "daemon", "startup.media_generation_runtime_restore_failed",
              "[Zarvo media generation runtime restore] ");
  log_failure(start_assistant_daemon(state, true), "daemon", "startup.assistant_daemon_restore_failed",
              "[Zarvo assistant daemon restore] ");
  // A CLI run stored "running" ended with the earlier run of the program.
  log_failure(fail_interrupted_cli_executions(state), "runtime.task", "startup.cli_execution_recovery_failed",
              "[Zarvo CLI runtime recovery] ");
  log_failure(load_skill_catalog(state), "runtime.task", "startup.skill_catalog_refresh_failed",
              "[Zarvo skill catalog refresh] ");
  // The rest is background work, started after the window's first reply.
  start_after_first_reply(main_window, [&state, signed_in] {
    // A stop or a start that came first is seen here: the runner is looked at again.
    log_failure(restore_torvane_runtime(state), "daemon", "startup.torvane_runtime_restore_failed",
                "[Zarvo AI runtime restore] ");
    // The prompts rank every stored memory: warmed off the start's path (a
    // turn that comes first builds its own).
    spawn_blocking_in(state.detached_work, [&state] {
      log_failure(warm_runtime_prompts(state, default_warm_modes()), "runtime.task", "startup.runtime_warmup_failed",
                  "[Zarvo runtime warmup] ");
    });
    // The built-in voice catalog is read off the start's path, so a catalog
    // file that cannot be used is logged at start, not at the first voice list.
    spawn_blocking_in(state.detached_work, [] { (void)builtin_voice_catalog(); });
    run_delayed_startup_refresh(state, signed_in);
    // The sessions folder is not counted here: a start looks at no session
    // file. The first save that writes a session counts it once
    // (prune_session_files_when_due); the saves after it only add.
    spawn_blocking_in(state.detached_work, [&state] { remove_stale_install_staging(state); });
    remove_stale_workspace_writes(state);
    // What the start's threads freed goes back to the system: each thread
    // allocates in an arena of its own, where its free pages would stay
    // resident, unused by the others.
    malloc_trim(0);
  });
}

void run_delayed_startup_refresh(AppState& state, bool refresh_first) {
  // Claimed before the job starts: a turn sent at once, signed in but
  // without a model yet, finds the refresh running and waits for the model
  // list it brings. One already running (a sign-in's) is left to run.
  const bool claimed = refresh_first && claim_official_refresh(state);
  spawn_blocking([&state, claimed] {
    // The bootstrap refreshes the same data again: a signed-in start's refresh
    // runs first, in this job, so the start's requests (each a curl child) go
    // out one at a time.
    if (claimed) run_official_background_refresh(state);
    official_auth_bootstrap_task(state);
    official_pricing_startup_task(state);
    official_refresh_tick(state);
  });
}

}  // namespace zarvo
