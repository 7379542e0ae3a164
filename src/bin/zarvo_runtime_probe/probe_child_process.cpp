// The probe's own children (it shares no code with the app, whose runner is
// `helpers/child_process.h`): captured, bounded output and a time limit.
#include "bin/zarvo_runtime_probe/probe_child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace probe {

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<ChildOutput> run_child(const std::string& program, const std::vector<std::string>& arguments,
                              const ChildLimits& limits) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2], exec_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]), ::close(out_pipe[1]);
    return fail(errno_text(e));
  }
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]), ::close(out_pipe[1]), ::close(err_pipe[0]), ::close(err_pipe[1]);
    return fail(errno_text(e));
  }
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = ::getpid();
  pid_t pid = null_fd < 0 ? -1 : ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (!limits.working_dir.empty() && ::chdir(limits.working_dir.c_str()) != 0) {
      int e = errno;
      ssize_t ignored = ::write(exec_pipe[1], &e, sizeof e);
      (void)ignored;
      ::_exit(127);
    }
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    int e = errno;
    ssize_t ignored = ::write(exec_pipe[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  int start_error = pid < 0 ? errno : 0;
  if (null_fd >= 0) ::close(null_fd);
  ::close(out_pipe[1]), ::close(err_pipe[1]), ::close(exec_pipe[1]);
  if (pid < 0) {
    ::close(out_pipe[0]), ::close(err_pipe[0]), ::close(exec_pipe[0]);
    return fail(errno_text(start_error));
  }
  ::setpgid(pid, pid);
  int exec_error = 0;
  ssize_t got;
  do got = ::read(exec_pipe[0], &exec_error, sizeof exec_error);
  while (got < 0 && errno == EINTR);
  ::close(exec_pipe[0]);
  int status = 0;
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    ::close(out_pipe[0]), ::close(err_pipe[0]);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(errno_text(exec_error));
  }

  ChildOutput output;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&output.out, &output.err};
  auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  bool exited = false, timed_out = false;
  std::chrono::steady_clock::time_point exited_at;
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    // A child that has ended while something it started still holds the
    // pipes gets a moment, then that group is ended.
    if (exited && now - exited_at > std::chrono::seconds(1)) break;
    pollfd polls[2];
    int count = 0;
    int index_of[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        polls[count] = {fds[i], POLLIN, 0};
        index_of[count++] = i;
      }
    int ready = ::poll(polls, count, 100);
    if (ready < 0 && errno != EINTR) break;
    for (int k = 0; k < count && ready > 0; ++k) {
      if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = index_of[k];
      ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        close_fd(fds[i]);
        continue;
      }
      size_t room = limits.output_cap > sinks[i]->size() ? limits.output_cap - sinks[i]->size() : 0;
      sinks[i]->append(buffer, std::min(room, static_cast<size_t>(n)));
    }
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      exited_at = std::chrono::steady_clock::now();
    }
  }
  bool pipes_held = fds[0] >= 0 || fds[1] >= 0;
  close_fd(fds[0]);
  close_fd(fds[1]);
  // Both outputs ended: the child is ending too, within what is left of its time.
  while (!exited && !timed_out) {
    pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) exited = true;
    else if (std::chrono::steady_clock::now() >= deadline) timed_out = true;
    else ::usleep(1000);
  }
  if (!exited || pipes_held) ::kill(-pid, SIGKILL);
  if (!exited)
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (timed_out) {
    long long ms = limits.time_limit.count();
    return fail("timed out after " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms"));
  }
  output.exit_code = exit_code_of(status);
  return output;
}

Result<ProbeCommandOutput> run_probe_command(const std::string& program, const std::vector<std::string>& arguments,
                                             const ChildLimits& limits) {
  Result<ChildOutput> ran = run_child(program, arguments, limits);
  if (!ran) return fail("failed to run " + program + ": " + ran.error());
  return ProbeCommandOutput{trim_unicode_space(decode_utf8_lossy(ran->out)), ran->exit_code,
                            trim_unicode_space(decode_utf8_lossy(ran->err))};
}

}  // namespace probe
