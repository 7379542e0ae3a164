// The program entry: start-up before any window, then the window shell (or,
// with --headless, the line-protocol shell) until the application ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "logging/logging_init.h"
#include "startup/app_handle.h"
#include "events/runtime_trace.h"
#include "http_utils/http_401_handler.h"
#include "official/official_auth.h"
#include "logging/crash_hook.h"
#include "logging/host_log.h"
#include "logging/logs_channels.h"
#include "logging/startup_reports.h"
#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "runtime/agent_runs.h"
#include "session/runtime_warmup.h"
#include "shell/headless_shell.h"
#include "shell/window_module.h"

namespace {

using namespace zarvo;

// The start-up sequence before the shell: read the store, save it back (a
// first run writes its defaults), and build the application state around it.
std::unique_ptr<AppState> prepare_app_state() {
  std::filesystem::path store_path = app_store_path();
  auto store = std::make_unique<AppStore>(load_app_store(store_path));
  // A run the last process left active would refuse every new send to its
  // session; no process runs it any more.
  (void)mark_interrupted_agent_runs(*store, "agent run interrupted by application restart");
  if (auto saved = persist_app_store(store_path, *store); !saved.ok())
    std::cerr << "startup.persist_store_failed: " << saved.error() << std::endl;
  if (auto logger = init_logging(store_path.parent_path(), store->settings); !logger.ok())
    std::cerr << "startup.logging_init_failed: " << logger.error() << std::endl;
  // The active space's root, or the default base when it cannot be resolved.
  auto resolved = active_space_workspace_root(store->settings, store->active_space_id);
  std::filesystem::path root = resolved.ok() ? *resolved : default_workspace_base();
  auto state = make_app_state(store_path, std::move(store), root);
  publish_app_handle(state.get());
  // Outside requests that meet a 401 ask the official login for a fresh key.
  install_http_401_handler([app = state.get()](const std::string& url, const std::optional<std::string>& key,
                                               std::string_view label) {
    return handle_ai_http_401(*app, url, key, label);
  });
  // The runtime emitter's trace lines join the host trace log.
  install_runtime_trace_writer([](const AppState& app, std::string_view line) { log_trace(app, std::string(line)); });
  publish_store_handle(state->store);
  return state;
}

[[noreturn]] void end_process(AppState* state, int code) {
  if (state) {
    handle_app_exit(*state);
    wait_for_store_writer(*state, std::chrono::seconds(3));
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Worker threads may still hold background work; leave without unwinding them.
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  WindowShellOptions options;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--self-test") {
      options.self_test = true;
    } else {
      std::cerr << "zarvo: unknown argument " << arg << "\nusage: zarvo [--headless | --self-test]" << std::endl;
      return 2;
    }
  }

  std::unique_ptr<AppState> state = prepare_app_state();
  start_pending_report_check(*state);
  // Until the start-up sequence has its setup hook, the first warm-up starts here.
  start_runtime_warmup(*state);
  if (headless) end_process(state.get(), run_headless_shell(*state, std::cin, std::cout));

  int code = run_window_module(*state, options);
  if (code == 101) record_failed_start("failed to build desktop app");
  end_process(state.get(), code);
}
