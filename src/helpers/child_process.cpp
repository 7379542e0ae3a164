// A child with pipes and a poll loop.
#include "helpers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/cancel_scope.h"
#include "core/paths.h"

extern char** environ;

namespace zarvo {

namespace {

constexpr int kStopCheckMs = 100;

}  // namespace

void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string child_exit_status_text(const ChildProcessOutput& output) {
  if (output.exited) return "exit status: " + std::to_string(output.exit_code);
  return "signal: " + std::to_string(output.signal);
}

Result<ChildProcessOutput> run_child_process(const ChildProcessRequest& request) {
  if (request.argv.empty()) return Error{"no program given"};
  ignore_sigpipe_once();

  OwnedFd out_r, out_w, err_r, err_w, in_r, in_w;
  if (!make_cloexec_pipe(out_r, out_w) || !make_cloexec_pipe(err_r, err_w)) return Error{errno_error_text(errno)};
  if (request.stdin_bytes) {
    if (!make_cloexec_pipe(in_r, in_w)) return Error{errno_error_text(errno)};
  }

  std::vector<char*> envp;
  for (char** e = environ; request.inherit_env && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& extra : request.extra_env)
      if (std::string_view(extra).substr(0, extra.find('=')) == name) replaced = true;
    if (!replaced) envp.push_back(*e);
  }
  for (const auto& extra : request.extra_env) envp.push_back(const_cast<char*>(extra.c_str()));
  envp.push_back(nullptr);

  auto spawned = spawn_in_own_process_group(request.argv, request.stdin_bytes ? in_r.fd : -1, out_w.fd, err_w.fd,
                                            request.working_dir, envp.data(), request.spawn_options);
  if (!spawned.ok()) return std::move(spawned).take_error();
  pid_t pid = *spawned;

  out_w.reset();
  err_w.reset();
  in_r.reset();

  ChildProcessOutput output;
  std::string_view pending_input = request.stdin_bytes ? std::string_view(*request.stdin_bytes) : std::string_view();
  if (in_w.fd >= 0) {
    ::fcntl(in_w.fd, F_SETFL, ::fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);
    if (pending_input.empty()) in_w.reset();
  }
  std::optional<std::string> write_error;
  auto deadline = std::chrono::steady_clock::now() + request.time_limit;
  bool limited = request.time_limit.count() > 0;
  // Work that may be stopped (an index build at the program's end) looks
  // at its stop flag this often.
  const bool stoppable = current_cancel_flag() != nullptr;
  char buffer[65536];

  while (out_r.fd >= 0 || err_r.fd >= 0) {
    if (cancel_requested()) {
      output.cancelled = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    std::vector<pollfd> fds;
    if (out_r.fd >= 0) fds.push_back({out_r.fd, POLLIN, 0});
    if (err_r.fd >= 0) fds.push_back({err_r.fd, POLLIN, 0});
    if (in_w.fd >= 0) fds.push_back({in_w.fd, POLLOUT, 0});
    int wait_ms = stoppable ? kStopCheckMs : -1;
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        output.timed_out = true;
        ::kill(-pid, SIGKILL);
        break;
      }
      wait_ms = static_cast<int>(std::min<int64_t>(left.count(), stoppable ? kStopCheckMs : 1000));
    }
    int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return Error{errno_error_text(err)};
    }
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_w.fd) {
        ssize_t n = ::write(in_w.fd, pending_input.data(), pending_input.size());
        if (n > 0) {
          pending_input.remove_prefix(static_cast<size_t>(n));
          if (pending_input.empty()) in_w.reset();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          write_error = errno_error_text(errno);
          in_w.reset();
        }
        continue;
      }
      OwnedFd& source = p.fd == out_r.fd ? out_r : err_r;
      std::string& sink = p.fd == out_r.fd ? output.stdout_bytes : output.stderr_bytes;
      ssize_t n = ::read(source.fd, buffer, sizeof buffer);
      if (n > 0) sink.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) source.reset();
    }
    if (request.stdout_limit > 0 && output.stdout_bytes.size() > request.stdout_limit) {
      output.stdout_limit_exceeded = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    if (request.stderr_limit > 0 && output.stderr_bytes.size() > request.stderr_limit) {
      output.stderr_limit_exceeded = true;
      ::kill(-pid, SIGKILL);
      break;
    }
  }
  in_w.reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{errno_error_text(errno)};
  }
  if (write_error) return Error{*write_error};
  if (WIFEXITED(status)) {
    output.exited = true;
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
  }
  return output;
}

bool make_cloexec_pipe(OwnedFd& read_end, OwnedFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset();
  write_end.reset();
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

}  // namespace zarvo
