// Starting zarvo for the real-IPC commands: `zarvo --headless` from the
// probe's own build folder (or the command given) through the shell, in a
// process group of its own, its output in "app.log" of a run folder, and,
// on request, a throwaway home whose store restores the daemon and points
// every service at loopback addresses. Stopped when the probe lets go of
// it, or when the probe dies, unless it was asked to keep running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"

namespace probe {

struct AppLaunchOptions {
  DaemonAddress daemon;
  // The daemon's port in the throwaway store: the given one, or 0 so that
  // the app picks one, read back from its log.
  bool port_given = false;
  std::optional<std::string> app_command;
  bool isolated_home = false;
  bool keep_app = false;
  // Settings the throwaway store starts with (a model, for the live scenarios).
  std::vector<std::pair<std::string, std::string>> store_settings;
  // What the person would have set up in the window: further members of the
  // throwaway store (its lists), and files written into the throwaway home
  // (paths relative to it) before the app starts.
  Json store_members = Json::object();
  std::vector<std::pair<fs::path, std::string>> home_files;
};

class AppProcess {
 public:
  AppProcess(pid_t pid, int input_fd, fs::path run_folder, std::optional<fs::path> home, bool keep_app);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  pid_t pid() const { return pid_; }
  fs::path log_path() const { return run_folder_ / "app.log"; }
  const std::optional<fs::path>& home() const { return home_; }
  // The app's data folder in the throwaway home.
  std::optional<fs::path> data_dir() const;
  bool exited();

 private:
  pid_t pid_;
  int input_fd_;
  fs::path run_folder_;
  std::optional<fs::path> home_;
  bool keep_app_;
  bool reaped_ = false;
};

// `exec '<zarvo>' --headless`, the program quoted for the shell.
std::string default_app_command(const fs::path& zarvo);
// The zarvo program beside this probe.
fs::path sibling_zarvo_program();
// The store of a throwaway home: the daemon restored on `port`, the
// official service on a closed loopback port.
std::string isolated_store_text(uint16_t port, const std::vector<std::pair<std::string, std::string>>& settings = {},
                                const Json& members = Json::object());

Result<std::unique_ptr<AppProcess>> start_desktop_app(const ProbeRoots& roots, const AppLaunchOptions& options);

// The daemon's port from the app's "listening on" log line, once it came.
std::optional<uint16_t> daemon_port_from_log(const fs::path& log);

// Waits for the started app's daemon: the port its own "listening on" line
// names (the one the store gave it, or the one it picked), then its health
// there. Whatever else answers on a port given, before the app bound it
// (another program's daemon, whose token is not the app's), is never taken
// for it. Fails early when the app ended.
Status wait_for_started_app(AppProcess& app, DaemonAddress& daemon, uint64_t timeout_seconds);

}  // namespace probe
