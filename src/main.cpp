// The program entry: start-up before any window, then the window shell (or,
// with --headless, the line-protocol shell) until the application ends.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "cli_runtime/cli_execute.h"
#include "cli_runtime/host_shell_env.h"
#include "cli_runtime/run_bounds.h"
#include "core/atomic_file.h"
#include "core/error_output.h"
#include "core/scheduler_slice.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_manager.h"
#include "skills/skill_repository_address.h"
#include "auth/auth_cache_file.h"
#include "events/runtime_trace.h"
#include "http_utils/curl_command.h"
#include "http_utils/http_401_handler.h"
#include "commands/agent_runs/runtime_query.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/official/official_auth.h"
#include "logging/crash_hook.h"
#include "logging/host_log.h"
#include "logging/logger.h"
#include "diagnostics/logs_channels.h"
#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/home_lock.h"
#include "app_state/store_load.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "app_state/store_writers_exit.h"
#include "app_state/workspace_lock.h"
#include "file_refs/file_confinement.h"
#include "helpers/sqlite_connection.h"
#include "knowledge_index/index_jobs.h"
#include "shell/headless_shell.h"
#include "shell/local_file_scope.h"
#include "commands/workflow_channel_chain.h"
#include "knowledge/document_source_confirm.h"
#include "startup/app_setup.h"
#include "startup/exit_signals.h"
#include "subagents/spawn_subagents.h"
#include "startup/prepare_app_startup.h"
#include "shell/window_module.h"
#include "session/session_transcript_writing.h"

namespace {

using namespace zarvo;

// The application state around what start-up before the window prepared.
std::unique_ptr<AppState> build_app_state() {
  // One program per workspace too: the active space's folder is this
  // program's before anything there is read or written, or it does not start.
  PreparedStartup prepared = prepare_app_startup([](const std::filesystem::path& root) {
    if (Status claimed = claim_workspace_root(root); !claimed.ok()) {
      write_error_line("zarvo: 本次不启动：" + claimed.error());
      std::_Exit(1);
    }
  });
  auto state = make_app_state(prepared.store_path, std::move(prepared.store), prepared.workspace_root);
  store_writer_timing_from_environment(*state->store_writer);
  // Folders an earlier version added that the store file recorded are read
  // again with no step, at the first start of a home under this version.
  if (auto sealed = seal_sources_the_store_recorded(*state); !sealed.ok())
    write_error_line("[Zarvo knowledge] document folders not sealed: " + sealed.error());
  // What start-up changed (a repair, runs closed) reaches the disk through
  // the writer, off the way to the first reply; a file that already holds
  // it is left alone.
  schedule_store_persist(*state);
  (void)state->startup_migration.with(
      [&](StartupMigrationStatus& status) { status = std::move(prepared.migration_status); });
  // Outside requests that meet a 401 ask the official login for a fresh key.
  install_http_401_handler(
      [app = state.get()](const std::string& url, const std::optional<std::string>& key, std::string_view label) {
        return handle_ai_http_401(*app, url, key, label);
      });
  // File references may also lead into the folders the window's asset
  // protocol serves.
  install_local_file_scope_check(
      [](const std::filesystem::path& real) { return is_in_local_file_scope(scope_folders_from_environment(), real); });
  // The runtime emitter's trace lines join the host trace log.
  install_runtime_trace_writer([](const AppState& app, std::string_view line) { log_trace(app, std::string(line)); });
  // stdio MCP servers start from the login shell's environment.
  install_mcp_host_environment_reader([app = state.get()] {
    HostShellEnvSnapshot shell = read_host_shell_env(*app);
    auto bounds = cli_run_bounds_setting(*app);
    return McpHostEnvironment{std::move(shell.vars), host_shell_env_to_value(shell),
                              bounds.ok() ? bounds->passed_variables : std::vector<std::string>()};
  });
  // Sessions pruned over the limit lose their runtime files with their rows.
  install_pruned_session_files_remover([](const std::filesystem::path& store_path, const std::string& session_id) {
    (void)delete_session_runtime_files(store_path, session_id);
  });
  // A person's answer to a runtime query's approval carries the held query on.
  install_runtime_query_continuation();
  // The agent's command tool sends its channels through its own chain.
  install_workflow_channel_chain_for_agent();
  publish_store_handle(state->store);
  return state;
}

// Waits until every change made before the exit is on the disk, however long
// the largest store takes to write; a wait that reaches its limit, or a
// writer that failed, is logged as an error. The window shell runs it as the
// window closes, so that it can show a notice meanwhile; the end of the
// process runs it again for what changed since (both share one limit).
void finish_store_writes(AppState& state, const std::function<void(std::chrono::milliseconds)>& while_waiting = {}) {
  static const auto deadline = std::chrono::steady_clock::now() + kStoreExitWaitLimit;
  static std::atomic<bool> logged{false};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (wait_for_store_writer(state, std::max(left, std::chrono::milliseconds(0)), while_waiting)) return;
  if (!logged.exchange(true))
    log_event(LogSource::kHost, LogLevel::kError, "store", "exit-save-incomplete",
              "the program ended before every change reached the disk");
}

// The state once built, for an ending signal that arrives on a thread of
// its own.
std::atomic<AppState*> g_built_state{nullptr};

// How long the end waits for a database log's copy into its file.
constexpr std::chrono::seconds kLogCopyExitWait{60};

[[noreturn]] void end_process(AppState* state, int code) {
  // One exit at a time: the end of the input or the window's close, or an
  // ending signal; whichever comes second waits for the first to end the
  // process.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  if (state) {
    // The sidecar is the daemon's child: it ends with the program.
    end_assistant_daemon_at_exit(*state);
    handle_app_exit(*state);
    // Running subagent children end as a user cancel of their sessions.
    (void)end_subagent_spawns_at_exit();
    // An index build stops (its child processes killed) and is due again at
    // the next start.
    stop_knowledge_index_builds(*state, kIndexBuildStopWait);
    // MCP servers end with the program: standard input closed, then their
    // process groups signalled and reaped.
    (void)disconnect_all_mcp_sessions(*state);
    // Background CLI runs end with the program, every process of each.
    end_cli_executions_at_exit();
    end_stdio_mcp_servers_at_exit();
    finish_store_writes(*state);
    // A copy of a database's log into its file (after a full index run, a
    // gigabyte) ends first: the next start would read the whole log again
    // to find where its pages are. A disk that slow is not waited for past
    // the limit: the log keeps every commit either way.
    if (!wait_for_log_checkpoints(kLogCopyExitWait))
      std::fprintf(stderr, "[Zarvo] a database log copy still running at exit\n");
    // The sign-in file's last takeover reaches the disk like the store does.
    if (!wait_for_auth_cache_writes(std::chrono::seconds(3)))
      std::fprintf(stderr, "[Zarvo] sign-in file write still pending at exit\n");
  }
  // No writer pass of any state still runs once the process tears down.
  (void)finish_store_writers_at_exit();
  // Records handed to the log just before the end (start-up's among them on
  // a short run) reach their files.
  if (auto logger = current_logger()) (void)logger->sender.queue()->wait_idle(std::chrono::seconds(2));
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Worker threads may still hold background work; leave without unwinding
  // them, but not without the curl configs of their requests (access tokens).
  remove_live_curl_work_dirs();
  std::_Exit(code);
}

// What `zarvo --help` prints. The page checks of a build with the window
// tests ("--self-test-script=<file>") belong to the tests and are documented
// beside them (tests/window/README.md).
constexpr std::string_view kUsage =
    "Usage: zarvo [--headless | --help | --version]\n"
    "Ovanta: plan, write and produce social-media content with an AI agent.\n"
    "\n"
    "With no option zarvo opens its desktop window.\n"
    "\n"
    "  --headless   run without a window: one JSON request a line on standard\n"
    "               input, its reply and the events as JSON lines on standard\n"
    "               output; the program ends when the input ends\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Data lives in $XDG_CONFIG_HOME/Zarvo (~/.config/Zarvo by default); the local\n"
    "assistant service (daemon) and its token are set up in the window under\n"
    "设置 → 本地助手服务.\n";

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: short turns on a busy core, kept by every
  // thread and program started from here on; a kernel that has none runs the
  // program as before. Malloc's arenas are left at the allocator's own limit
  // (eight a core): threads that share an arena wait on each other at each
  // allocation, and a limit cannot be raised once threads have their arenas.
  (void)request_short_scheduler_slice();
  WindowShellOptions options;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << std::flush;
      return 0;
    } else if (arg == "--version") {
      std::cout << "zarvo " << ZARVO_VERSION << std::endl;
      return 0;
    } else if (arg == "--headless") {
      headless = true;
#ifdef ZARVO_WINDOW_SELF_TESTS
    } else if (arg.starts_with("--self-test-script=")) {
      // A window test's page check: the whole script the test wrote.
      std::string path = arg.substr(arg.find('=') + 1);
      auto script = read_file_text(path);
      if (!script) {
        std::cerr << "zarvo: cannot read the page check " << path << ": " << script.error() << std::endl;
        return 2;
      }
      options.self_test = true;
      options.self_test_script = std::move(*script);
#endif
    } else {
      std::cerr << "zarvo: unknown argument " << arg << "\nTry 'zarvo --help' for more information." << std::endl;
      return 2;
    }
  }

#ifdef ZARVO_WINDOW_SELF_TESTS
  // The tests' switch of a test build: skill repositories on this machine's
  // loopback, which the tests serve, pass the address rules.
  if (const char* loopback = std::getenv("ZARVO_TEST_LOOPBACK_REPOSITORIES"); loopback && *loopback == '1')
    allow_loopback_repositories_for_tests(true);
#endif

  // One program per data folder, taken before anything there is read.
  if (Status locked = take_home_lock(app_store_path().parent_path()); !locked.ok()) {
    std::cerr << "zarvo: " << locked.error() << std::endl;
    return 1;
  }

  // The workspace folders it opens are held as the data folder is.
  claim_workspaces_for_this_program(app_store_path().parent_path());

  // A logout, a closed terminal or Ctrl-C end the program as its input's end
  // does, once the state is there to end.
  end_in_order_on_signals([](int sig) {
    AppState* state = nullptr;
    while (!(state = g_built_state.load())) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    end_process(state, 128 + sig);
  });

  options.setup_hook = run_app_setup;
  if (headless) {
    std::unique_ptr<AppState> state = build_app_state();
    g_built_state.store(state.get());
    end_process(state.get(), run_headless_shell(*state, std::cin, std::cout, run_app_setup));
  }

  // The window libraries load, and the window opens and starts loading its
  // page, while the state is built on a thread of its own. The window runs
  // in the user's locale; it is set here, before that thread starts, since
  // changing the locale while another thread uses it is not safe (GTK is told
  // to leave it alone).
  std::setlocale(LC_ALL, "");
  start_loading_window_module();
  std::unique_ptr<AppState> state;
  std::thread builder([&state] {
    state = build_app_state();
    g_built_state.store(state.get());
  });
  auto built_state = [&state, &builder]() -> AppState& {
    if (builder.joinable()) builder.join();
    return *state;
  };
  options.exit_wait = [&built_state](const std::function<void(std::chrono::milliseconds)>& while_waiting) {
    finish_store_writes(built_state(), while_waiting);
  };
  int code = run_window_module(built_state, options);
  (void)built_state();  // also when the window could not be built
  if (code == 101) record_failed_start("failed to build desktop app");
  end_process(state.get(), code);
}
