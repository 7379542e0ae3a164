// Starting `zarvo --headless` as a child process and reading its replies.
#include "support/headless_child.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

extern char** environ;

namespace zarvo::testing {

HeadlessChild start_headless(const char* program) {
  // A child that ended early makes a write to its input fail with EPIPE,
  // which the test reports, instead of ending the whole test program.
  static const bool pipe_signal_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)pipe_signal_ignored;
  // Close-on-exec: a process this one starts later (another program, a
  // server) must not hold the program's input open, or closing it would
  // never end the program's input (dup2 clears the flag on 0 and 1).
  int in_pipe[2], out_pipe[2];
  EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>("--headless"), nullptr};
  HeadlessChild child;
  int rc = posix_spawn(&child.pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    close(in_pipe[1]);
    close(out_pipe[0]);
    return {};
  }
  child.in = in_pipe[1];
  child.out = out_pipe[0];
  return child;
}

void send_line(HeadlessChild& child, const std::string& line) { (void)!::write(child.in, line.data(), line.size()); }

bool read_output_until(HeadlessChild& child, std::string& pending, const std::string& needle,
                       std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    size_t found = pending.find(needle);
    if (found != std::string::npos) {
      size_t end = pending.find('\n', found);
      pending.erase(0, end == std::string::npos ? pending.size() : end + 1);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{child.out, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
}

HeadlessRun finish_headless(HeadlessChild& child) {
  HeadlessRun result;
  close(child.in);
  char buffer[4096];
  ssize_t n;
  while ((n = read(child.out, buffer, sizeof(buffer))) > 0) result.out.append(buffer, n);
  close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

HeadlessRun run_headless(const char* program, const std::string& input) {
  HeadlessChild child = start_headless(program);
  if (child.pid == 0) return {};
  (void)!write(child.in, input.data(), input.size());
  return finish_headless(child);
}

std::map<std::string, Json> replies_by_id(const std::string& out) {
  std::map<std::string, Json> replies;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    Json value = Json::parse(line, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << line;
    if (value.is_object() && value.contains("id")) replies[value["id"].dump()] = value;
  }
  return replies;
}

HeadlessExchange ask_channel(HeadlessChild& child, int id, const char* channel, const Json& payload) {
  return ask_command(child, id, "ipc_invoke", Json{{"channel", channel}, {"payload", payload}});
}

HeadlessExchange ask_command(HeadlessChild& child, int id, const char* command, const Json& args) {
  Json request{{"id", id}, {"cmd", command}, {"args", args}};
  std::string line = request.dump() + "\n";
  EXPECT_EQ(::write(child.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  HeadlessExchange out;
  std::string text;
  char c;
  while (::read(child.out, &c, 1) == 1) {
    if (c != '\n') {
      text.push_back(c);
      continue;
    }
    Json value = Json::parse(text, nullptr, false);
    text.clear();
    if (!value.is_object()) continue;
    if (value.contains("event")) out.events.emplace_back(value["event"].get<std::string>(), value["payload"]);
    if (value.contains("id") && value["id"] == id) {
      out.reply = value;
      return out;
    }
  }
  ADD_FAILURE() << "no reply to " << request.dump();
  return out;
}

}  // namespace zarvo::testing
