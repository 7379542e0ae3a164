// The keeper's side: it runs before `main` and never returns, in a process
// of its own, so plain system calls and fork serve.
#include "helpers/child_keeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarvo {

namespace {

constexpr const char* kKeeperMarker = "--zarvo-process-keeper";

// Sends SIGKILL to every child of this process; the number sent. The
// children are read from /proc/thread-self/children, else from the whole
// process table.
int kill_children() {
  int sent = 0;
  const pid_t self = ::getpid();
  const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    long pid = 0;
    bool in_number = false;
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] >= '0' && buffer[i] <= '9') {
          pid = pid * 10 + (buffer[i] - '0');
          in_number = true;
        } else if (in_number) {
          if (pid > 0 && pid != self && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++sent;
          pid = 0;
          in_number = false;
        }
      }
    }
    if (in_number && pid > 0 && pid != self && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++sent;
    ::close(fd);
    return sent;
  }
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || !end || *end != '\0' || pid == self) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int stat = ::open(path, O_RDONLY | O_CLOEXEC);
    if (stat < 0) continue;
    char text[512];
    const ssize_t n = ::read(stat, text, sizeof text - 1);
    ::close(stat);
    if (n <= 0) continue;
    text[n] = '\0';
    const char* close = std::strrchr(text, ')');
    if (!close || !close[1] || !close[2] || !close[3]) continue;
    if (std::strtol(close + 4, nullptr, 10) == self && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++sent;
  }
  ::closedir(proc);
  return sent;
}

// Kills and reaps the whole tree: each killed process's own children come
// to the keeper (it adopts orphans) and go in the next round, until the
// keeper has no child left.
void end_tree() {
  while (true) {
    (void)kill_children();
    int status = 0;
    const pid_t reaped = ::waitpid(-1, &status, 0);
    if (reaped < 0 && errno != EINTR) return;
  }
}

[[noreturn]] void end_by_signal(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), sig);
  ::_exit(128 + sig);
}

// Ends as the child ended: with its exit status, or by its signal.
[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) end_by_signal(WTERMSIG(status));
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

void report_error(int error) {
  const int negated = -error;
  (void)!::write(kKeeperErrorFd, &negated, sizeof negated);
}

[[noreturn]] void run_child(char** candidates, int count, char** argv, char** envp, pid_t keeper,
                            bool keeps_descendants) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != keeper) ::_exit(127);
  if (!keeps_descendants && ::prctl(PR_SET_CHILD_SUBREAPER, 0) != 0) ::_exit(127);
  if (keeps_descendants && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ::_exit(127);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  bool denied = false;
  int error = ENOENT;
  for (int i = 0; i < count; ++i) {
    ::execve(candidates[i], argv, envp);
    error = errno;
    if (error == EACCES) denied = true;
    else if (error != ENOENT && error != ENOTDIR) break;
  }
  if (denied && (error == ENOENT || error == ENOTDIR)) error = EACCES;
  report_error(error);
  ::_exit(127);
}

[[noreturn]] void keep(int argc, char** argv, char** envp) {
  const pid_t parent = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
  const bool keeps_descendants = std::strcmp(argv[3], "1") == 0;
  const int count = static_cast<int>(std::strtol(argv[4], nullptr, 10));
  if (count < 0 || 5 + count >= argc) ::_exit(127);
  // Every signal stays blocked (as the spawner left them) and is taken here.
  sigset_t taken;
  ::sigemptyset(&taken);
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&taken, sig);
  sigset_t all;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || ::getppid() != parent) ::_exit(127);
  (void)::fcntl(kKeeperErrorFd, F_SETFD, FD_CLOEXEC);
  const pid_t keeper = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) run_child(argv + 5, count, argv + 5 + count, envp, keeper, keeps_descendants);
  if (child < 0) {
    report_error(errno);
    ::_exit(127);
  }
  (void)!::write(kKeeperErrorFd, &child, sizeof child);
  // The child alone holds its streams and what it was handed: their ends
  // must come with its end.
  ::close(kKeeperErrorFd);
  (void)::syscall(SYS_close_range, static_cast<unsigned>(kKeeperErrorFd + 1), ~0u, 0u);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd < 3; ++fd) (void)::dup2(null, fd);
  if (null > 2) ::close(null);

  while (true) {
    siginfo_t info{};
    const timespec second{1, 0};
    const int sig = ::sigtimedwait(&taken, &info, &second);
    if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT || ::getppid() != parent) {
      end_tree();
      end_by_signal(sig > 0 && sig != SIGCHLD ? sig : SIGKILL);
    }
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (reaped == child) {
        end_tree();
        end_as(status);
      }
    }
  }
}

// Before `main`, and before any object of the program is made: a keeper
// never reaches the program itself.
__attribute__((constructor(101), used)) void keeper_entry(int argc, char** argv, char** envp) {
  if (argc >= 6 && argv[1] && std::strcmp(argv[1], kKeeperMarker) == 0) keep(argc, argv, envp);
}

}  // namespace

KeeperReport read_keeper_report(int fd) {
  KeeperReport report;
  int word = 0;
  size_t got = 0;
  while (true) {
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(&word) + got, sizeof word - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got < sizeof word) continue;
    if (word > 0) report.child = static_cast<pid_t>(word);
    else if (word < 0) report.error = -word;
    got = 0;
  }
  return report;
}

std::vector<std::string> keeper_argv(pid_t parent, bool child_keeps_descendants,
                                     const std::vector<std::string>& candidates, const std::vector<std::string>& argv) {
  std::vector<std::string> out{"zarvo-keeper", kKeeperMarker, std::to_string(parent),
                               child_keeps_descendants ? "1" : "0", std::to_string(candidates.size())};
  out.insert(out.end(), candidates.begin(), candidates.end());
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

}  // namespace zarvo
