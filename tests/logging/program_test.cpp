// Logging seen from outside the real program: a run killed with SIGKILL is
// reported by the next start, a start that fails is recorded as a crash, and
// a model key saved through the settings never reaches the logs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "json/json_write.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"
#include "support/temp_env.h"

extern char** environ;

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr auto kReplyWait = std::chrono::seconds(60);

// The program as a child process with its standard streams in pipes. The
// environment is the test's (the temporary HOME included), less `unset`.
// Standard error has a pipe of its own: a line written there in pieces would
// otherwise split a reply line on standard output. Both streams are kept in
// `output()`.
class Program {
 public:
  Program(std::vector<std::string> args, const std::vector<std::string>& unset = {}) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool dropped = false;
      for (const auto& name : unset) dropped = dropped || entry.rfind(name + "=", 0) == 0;
      if (!dropped) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ZARVO_PROGRAM;
    std::vector<char*> argv{program.data()};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    EXPECT_TRUE(started_) << "cannot start " << program;
  }
  ~Program() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  void send(const std::string& line) {
    std::string text = line + "\n";
    (void)!write(in_, text.data(), text.size());
  }

  // Reads output lines until one is JSON that `wanted` accepts; none when the
  // output ends or the time limit passes first.
  std::optional<Json> wait_for(const std::function<bool(const Json&)>& wanted) {
    auto until = std::chrono::steady_clock::now() + kReplyWait;
    while (true) {
      for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        output_ += line + "\n";
        Json value = Json::parse(line, nullptr, false);
        if (!value.is_discarded() && wanted(value)) return value;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      if (!read_some(static_cast<int>(left.count()))) return std::nullopt;
    }
  }

  // Sends one call and waits for its reply.
  std::optional<Json> call(int id, const std::string& channel, const Json& payload) {
    send(json_compact_text(
        Json{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}}));
    return wait_for([id](const Json& line) { return line.contains("id") && line["id"] == id; });
  }

  void kill_hard() {
    kill(pid_, SIGKILL);
    reap();
  }
  // Ends the input and waits for the exit; the exit code, or -1 after a signal.
  int finish() {
    close(in_);
    in_ = -1;
    while (read_some(-1)) {
    }
    char buffer[4096];
    for (ssize_t n; err_open_ && (n = read(err_, buffer, sizeof buffer)) > 0;)
      output_.append(buffer, static_cast<size_t>(n));
    output_ += pending_;
    return reap();
  }
  const std::string& output() const { return output_; }

 private:
  // Waits up to `timeout_ms` (-1: no limit) for either stream and takes what
  // arrived: standard output into the lines to parse, standard error straight
  // into the output. False when nothing came in time or standard output ended.
  bool read_some(int timeout_ms) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_open_ ? err_ : -1, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return false;
    char buffer[4096];
    if (fds[1].revents != 0) {
      ssize_t n = read(err_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      else err_open_ = false;
    }
    if (fds[0].revents == 0) return true;
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  bool started_ = false, reaped_ = false;
  int in_ = -1, out_ = -1, err_ = -1;
  bool err_open_ = true;
  std::string pending_, output_;
};

std::vector<Json> read_lines(const fs::path& path) {
  std::vector<Json> lines;
  std::string text = testing::read_file(path);
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(Json::parse(text.substr(start, end - start), nullptr, false));
  }
  return lines;
}

TEST(LoggingProgram, KilledRunIsReportedAtTheNextStart) {
  testing::TempEnv env;
  {
    Program first({"--headless"});
    // A reply means start-up, and with it the boot receipt, is done.
    ASSERT_TRUE(first.call(1, "app:get-version", Json::object())) << first.output();
    first.kill_hard();
  }
  ASSERT_TRUE(read_runtime_state(env.app_data())->unclean_shutdown);

  Program second({"--headless"});
  auto event =
      second.wait_for([](const Json& line) { return line.value("event", "") == "diagnostics:report-pending"; });
  ASSERT_TRUE(event) << second.output();
  const Json& report = (*event)["payload"];
  EXPECT_EQ(report["trigger"], "startup_recovery");
  EXPECT_EQ(report["summary"], "Detected previous unclean shutdown");
  EXPECT_EQ(report["metadata"]["reason"], "previous_unclean_shutdown");
  EXPECT_EQ(report["status"], "pending");
  ASSERT_TRUE(report.contains("bundleFileName")) << report.dump();
  EXPECT_TRUE(fs::exists(diagnostic_export_dir(env.app_data()) / report["bundleFileName"].get<std::string>()));

  auto status = second.call(2, "logs:get-status", Json::object());
  ASSERT_TRUE(status) << second.output();
  EXPECT_EQ((*status)["value"]["previousUncleanShutdown"], true);
  EXPECT_EQ((*status)["value"]["pendingCount"], 1);
  auto pending = list_diagnostic_reports(env.app_data(), "pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, report["id"]);
  EXPECT_EQ(second.finish(), 0);

  // That run ended cleanly: the next start reports nothing new.
  Program third({"--headless"});
  ASSERT_TRUE(third.call(1, "app:get-version", Json::object()));
  EXPECT_EQ(third.finish(), 0);
  EXPECT_EQ(third.output().find("diagnostics:report-pending"), std::string::npos) << third.output();
  EXPECT_EQ(list_diagnostic_reports(env.app_data(), "pending").size(), 1u);
}

TEST(LoggingProgram, StartWithoutDisplayIsRecordedAsACrash) {
  testing::TempEnv env;
  Program program({}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(program.finish(), 101);
  EXPECT_NE(program.output().find("failed to build desktop app"), std::string::npos) << program.output();

  auto crash = read_lines(env.app_data() / "logs" / "current" / "crash.ndjson");
  ASSERT_EQ(crash.size(), 1u);
  EXPECT_EQ(crash[0]["event"], "panic");
  EXPECT_EQ(crash[0]["message"], "failed to build desktop app");
  EXPECT_EQ(crash[0]["fields"]["location"].get<std::string>().rfind("src/main.cpp:", 0), 0u) << crash[0].dump();
  auto pending = list_diagnostic_reports(env.app_data(), "pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].trigger, "panic");
  EXPECT_EQ(pending[0].last_error, "failed to build desktop app");

  // The failure is accounted for: the next start makes no second report.
  Program next({"--headless"});
  ASSERT_TRUE(next.call(1, "app:get-version", Json::object()));
  EXPECT_EQ(next.finish(), 0);
  EXPECT_EQ(next.output().find("diagnostics:report-pending"), std::string::npos) << next.output();
}

TEST(LoggingProgram, KeySavedInSettingsNeverReachesTheLogs) {
  testing::TempEnv env;
  const std::string key = "user-typed-Key-4c8d1e2f";
  Json sources = Json::array({Json{{"id", "mine"}, {"baseURL", "https://models.test/v1"}, {"apiKey", key}}});
  Program program({"--headless"});
  auto saved = program.call(1, "db:save-settings",
                            Json{{"ai_sources_json", json_compact_text(sources)}, {"default_ai_source_id", "mine"}});
  ASSERT_TRUE(saved && (*saved)["ok"] == true) << program.output();
  // The page quotes the key back, as an error text would.
  auto logged = program.call(2, "logs:append-renderer", Json{{"message", "request failed for key " + key}});
  ASSERT_TRUE(logged && (*logged)["ok"] == true) << program.output();
  EXPECT_EQ(program.finish(), 0);

  std::string renderer = testing::read_file(env.app_data() / "logs" / "current" / "renderer.ndjson");
  EXPECT_NE(renderer.find("request failed for key [REDACTED]"), std::string::npos) << renderer;
  for (const char* channel : {"host", "renderer"}) {
    std::string text = testing::read_file(env.app_data() / "logs" / "current" / (std::string(channel) + ".ndjson"));
    EXPECT_EQ(text.find(key), std::string::npos) << channel << ": " << text;
  }
  EXPECT_EQ(program.output().find(key), std::string::npos);
}

}  // namespace
}  // namespace zarvo
