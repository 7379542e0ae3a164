// Starting and stopping the app for the real-IPC commands.
#include "bin/zarvo_runtime_probe/app_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/scenario_bodies.h"

extern char** environ;

namespace probe {

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

Status make_private_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return done();
}

std::vector<std::string> child_environment(const std::optional<fs::path>& home) {
  std::vector<std::string> out;
  const char* replaced[] = {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME="};
  for (char** at = environ; at && *at; ++at) {
    std::string entry = *at;
    bool drop = false;
    for (const char* name : replaced) drop = drop || (home && entry.starts_with(name));
    if (!drop) out.push_back(entry);
  }
  if (home) {
    out.push_back("HOME=" + home->string());
    out.push_back("XDG_CONFIG_HOME=" + (*home / ".config").string());
    out.push_back("XDG_DATA_HOME=" + (*home / ".local/share").string());
    out.push_back("XDG_CACHE_HOME=" + (*home / ".cache").string());
  }
  return out;
}

}  // namespace

AppProcess::AppProcess(pid_t pid, int input_fd, fs::path run_folder, std::optional<fs::path> home, bool keep_app)
    : pid_(pid), input_fd_(input_fd), run_folder_(std::move(run_folder)), home_(std::move(home)), keep_app_(keep_app) {}

std::optional<fs::path> AppProcess::data_dir() const {
  if (!home_) return std::nullopt;
  return *home_ / ".config" / "Zarvo";
}

bool AppProcess::exited() {
  if (reaped_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

AppProcess::~AppProcess() {
  if (keep_app_) {
    if (input_fd_ >= 0) ::close(input_fd_);
    std::cerr << "left Zarvo app process pid=" << pid_ << " running (--keep-app); log=" << log_path().string()
              << std::endl;
    return;
  }
  // The headless shell ends at the end of its input; the group is told to
  // stop too, and killed when it has not within 10 s.
  if (input_fd_ >= 0) ::close(input_fd_);
  if (!exited()) ::kill(-pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!exited() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(-pid_, SIGKILL);
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string default_app_command(const fs::path& zarvo) {
  return "exec '" + shell_single_quote(zarvo.string()) + "' --headless";
}

fs::path sibling_zarvo_program() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::path(".") : self.parent_path()) / "zarvo";
}

std::string isolated_store_text(uint16_t port, const std::vector<std::pair<std::string, std::string>>& settings,
                                const Json& members) {
  Json store = {{"assistantState", {{"enabled", true}, {"autoStart", true}, {"host", "127.0.0.1"}, {"port", port}}},
                {"settings", {{"zarvo_official_base_url", "http://127.0.0.1:9"}}}};
  for (const auto& [key, value] : settings) store["settings"][key] = value;
  if (members.is_object())
    for (auto it = members.begin(); it != members.end(); ++it) store[it.key()] = it.value();
  return store.dump();
}

Result<std::unique_ptr<AppProcess>> start_desktop_app(const ProbeRoots& roots, const AppLaunchOptions& options) {
  std::string command = options.app_command ? *options.app_command : default_app_command(sibling_zarvo_program());
  fs::path run_folder = roots.output_root / ("real-app-" + std::to_string(now_ms()));
  if (Status made = make_private_dirs(run_folder); !made)
    return fail("failed to create " + run_folder.string() + ": " + made.error());
  fs::path log = run_folder / "app.log";
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) return fail("failed to open " + log.string() + ": " + errno_text(errno));
  auto write_log = [&](const std::string& text) -> Status {
    if (::write(log_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return fail("failed to write " + log.string() + ": " + errno_text(errno));
    return done();
  };
  auto fail_closing = [&](Error error) {
    ::close(log_fd);
    return error;
  };
  // A throwaway home's app picks its daemon's port: 0 here, read back from this log.
  uint16_t store_port = options.port_given ? options.daemon.port : 0;
  uint16_t awaited = options.isolated_home ? store_port : options.daemon.port;
  if (Status w = write_log("$ " + command + "\n# Waiting for http://" + options.daemon.host + ":" +
                           std::to_string(awaited) + "/api/ipc/health\n");
      !w)
    return fail_closing(w.take_error());
  std::optional<fs::path> home;
  if (options.isolated_home) {
    home = run_folder / "home";
    fs::path data = *home / ".config" / "Zarvo";
    if (Status made = make_private_dirs(*home); !made)
      return fail_closing(fail("failed to create isolated HOME " + home->string() + ": " + made.error()));
    if (Status made = make_private_dirs(data); !made)
      return fail_closing(fail("failed to create isolated HOME " + home->string() + ": " + made.error()));
    if (Status written =
            write_file_whole(data / "zarvo-state.json",
                             isolated_store_text(store_port, options.store_settings, options.store_members));
        !written)
      return fail_closing(fail("failed to create isolated HOME " + home->string() + ": " + written.error()));
    for (const auto& [relative, text] : options.home_files) {
      fs::path file = *home / relative;
      if (Status made = make_private_dirs(file.parent_path()); !made)
        return fail_closing(fail("failed to create " + file.parent_path().string() + ": " + made.error()));
      if (Status written = write_file_whole(file, text); !written)
        return fail_closing(fail("failed to write " + file.string() + ": " + written.error()));
    }
    if (Status w = write_log("# HOME=" + home->string() + "\n"); !w) return fail_closing(w.take_error());
  }

  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0)
    return fail_closing(fail("failed to clone " + log.string() + ": " + errno_text(errno)));
  std::vector<std::string> env_text = child_environment(home);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", flag = "-lc";
  char* argv[] = {shell.data(), flag.data(), command.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(input[0]), ::close(input[1]);
    return fail_closing(fail("failed to clone " + log.string() + ": " + errno_text(errno)));
  }
  pid_t parent = ::getpid();
  bool keep = options.keep_app;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (!keep) {
      // A probe that dies, even by kill -9, takes the app with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
    }
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(log_fd, STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
    // A kept app holds its own input open, so the end of the probe is not
    // the end of its input.
    if (keep) ::dup2(input[1], 3);
    ::execve(argv[0], argv, envp.data());
    int e = errno;
    ssize_t ignored = ::write(report[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  int start_error = pid < 0 ? errno : 0;
  ::close(input[0]);
  ::close(report[1]);
  ::close(log_fd);
  if (pid < 0) {
    ::close(input[1]), ::close(report[0]);
    return fail("failed to start zarvo dev app for real IPC probe: " + errno_text(start_error));
  }
  ::setpgid(pid, pid);
  int exec_error = 0;
  ssize_t got;
  do got = ::read(report[0], &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    ::close(input[1]);
    int status;
    ::waitpid(pid, &status, 0);
    return fail("failed to start zarvo dev app for real IPC probe: " + errno_text(exec_error));
  }
  std::cerr << "started Zarvo app process pid=" << pid << " for real IPC probe; log=" << log.string() << std::endl;
  return std::make_unique<AppProcess>(pid, input[1], run_folder, home, keep);
}

std::optional<uint16_t> daemon_port_from_log(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  // "assistant daemon listening on http://<host>:<port>", whatever the host.
  const std::string marker = "assistant daemon listening on http://";
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const size_t host_end = line.find_first_of(" \t\r", at + marker.size());
    const size_t colon = line.rfind(':', host_end == std::string::npos ? line.size() : host_end);
    if (colon == std::string::npos || colon < at + marker.size()) continue;
    unsigned long port = 0;
    size_t digits = 0;
    for (size_t i = colon + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 6; ++i, ++digits)
      port = port * 10 + static_cast<unsigned long>(line[i] - '0');
    if (digits > 0 && port > 0 && port <= 65535) return static_cast<uint16_t>(port);
  }
  return std::nullopt;
}

Status wait_for_started_app(AppProcess& app, DaemonAddress& daemon, uint64_t timeout_seconds) {
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
  };
  // The app's own line tells that its listener holds the port; a port
  // given may have been taken by another program before the app bound it.
  bool learn_port = true;
  for (;;) {
    if (app.exited())
      return fail("Zarvo app process pid=" + std::to_string(app.pid()) +
                  " ended before its assistant daemon answered; log=" + app.log_path().string());
    if (learn_port) {
      if (std::optional<uint16_t> port = daemon_port_from_log(app.log_path())) {
        daemon.port = *port;
        learn_port = false;
      }
    }
    if (!learn_port && check_daemon_health(daemon)) return done();
    if (elapsed() >= timeout_seconds)
      return fail("timed out after " + std::to_string(timeout_seconds) +
                  "s waiting for Zarvo assistant daemon at http://" + daemon.host + ":" + std::to_string(daemon.port) +
                  "/api/ipc/health");
    std::this_thread::sleep_for(std::chrono::milliseconds(learn_port ? 100 : 500));
  }
}

}  // namespace probe
