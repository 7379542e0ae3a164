// Starting a child process: every child of the program starts here.
//
// The child is made with clone (shared memory, the caller suspended until
// the child has called exec, as posix_spawn does), so that it can set what
// posix_spawn cannot: SIGKILL when the program ends (PR_SET_PDEATHSIG), and
// for a server the adoption of its own descendants' orphans.
//
// The kernel sends the parent-death signal when the *thread* that made the
// child ends, not the process. Callers run on pool threads that end when
// idle, so every child is made by one thread that lives as long as the
// program: the spawner. Its work is short (clone until exec); callers wait
// for its answer.
//
// ThreadSanitizer takes every clone for a fork: it runs its after-fork
// bookkeeping in the child, and with the memory shared that bookkeeping is
// the program's own (it forgets the program's other threads, stops checking
// the spawner, and refuses any thread started later). A build with it
// therefore forks, which it knows how to follow (the child makes only
// system calls until exec), and the child's failure before exec comes back
// on a pipe instead of through the shared memory.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "core/paths.h"
#include "helpers/child_keeper.h"
#include "helpers/child_process.h"
#include "helpers/program_places.h"

namespace zarvo {

namespace {

constexpr size_t kChildStackBytes = 256 * 1024;

#if defined(__x86_64__)
constexpr uint32_t kNativeAudit = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNativeAudit = AUDIT_ARCH_AARCH64;
#endif

// The filter of `network_only`: another architecture's call ends the
// process, an x32 call fails, listen(2) fails with EACCES, io_uring_setup
// with ENOSYS, a local socket (socket(AF_UNIX, …), which reaches the
// session's abstract names, and a datagram pair, whose end can be sent to
// any name) with EPERM; everything else is let through. Only the native
// architecture's calls pass, so socket(2) is the one road to a socket:
// socketcall is i386's.
constexpr uint32_t kSocketTypeFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;
constexpr sock_filter kNetworkOnly[] = {
#if defined(__x86_64__) || defined(__aarch64__)
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeAudit, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_listen, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
    // socket(domain, …): the domain is an int, the low word of the first
    // argument (both architectures are little-endian).
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 2),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 7, 6),
    // socketpair(AF_UNIX, SOCK_DGRAM | flags, …); a stream or packet pair
    // stays, each end connected to the other only.
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socketpair, 0, 5),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~kSocketTypeFlags),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_DGRAM, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
#endif
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

// Everything the child needs, prepared before the clone: the child only
// makes system calls.
struct ChildPlan {
  std::vector<std::string> candidates;  // paths to try in order (PATH lookup)
  std::vector<char*> argv;
  char* const* envp = nullptr;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  const char* working_dir = nullptr;
  ChildSpawnOptions options;
  // For a child under a keeper: the write end of the keeper's error pipe,
  // placed at kKeeperErrorFd for it.
  int keeper_error_fd = -1;
  pid_t parent = 0;
  // Written by the child when it fails before exec (the memory is shared).
  volatile int error = 0;
  // Under ThreadSanitizer (no shared memory): where the child writes that
  // failure, a pipe's write end that closes at exec.
  int error_fd = -1;
};

// The program's path candidates: argv[0] itself when it names a path, else
// the one file found for it in the folders of PATH judged to be no run's
// (`named_program_path`): a program the model's command put in a folder on
// PATH is never started for the app, nor one changed since it was found
// (refused). None found leaves no candidate: the start fails as exec does.
Result<std::vector<std::string>> program_candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return std::vector<std::string>{program};
  const char* path = std::getenv("PATH");
  Result<std::string> found = named_program_path(path ? path : "", program);
  if (found) return std::vector<std::string>{*found};
  if (found.error_kind() == ErrorKind::NotFound) return std::vector<std::string>{};
  return std::move(found).take_error();
}

[[noreturn]] void child_fails(ChildPlan& plan, int error) {
  plan.error = error ? error : EINVAL;
  if (plan.error_fd >= 0) (void)!::write(plan.error_fd, const_cast<int*>(&plan.error), sizeof(int));
  ::_exit(127);
}

// The child's side, on a stack of its own, before exec: system calls only
// (and no sanitizer bookkeeping on a stack the sanitizer does not know).
__attribute__((no_sanitize("address", "undefined"))) int child_main(void* arg) {
  ChildPlan& plan = *static_cast<ChildPlan*>(arg);
  // Handlers of the program must never run here (the memory is the
  // program's); signals stay blocked until every handler is the default.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    // An ignored signal stays ignored across exec, but SIGPIPE: the
    // program ignores it for itself, the child must see it.
    if (current.sa_handler == SIG_DFL || (current.sa_handler == SIG_IGN && sig != SIGPIPE)) continue;
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigemptyset(&defaults.sa_mask);
    (void)::sigaction(sig, &defaults, nullptr);
  }
  // Its own process group, so a time-out or a cancel ends it with its helpers.
  if (::setpgid(0, 0) != 0) child_fails(plan, errno);
  const bool kept = plan.keeper_error_fd >= 0;
  if (plan.options.ends_with_program || kept) {
    // A keeper is told with SIGTERM, so that it can end its tree first.
    if (::prctl(PR_SET_PDEATHSIG, kept ? SIGTERM : SIGKILL) != 0) child_fails(plan, errno);
    // The program may have ended before the signal was asked for.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  if ((kept || plan.options.keeps_its_descendants) && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) child_fails(plan, errno);
  if (plan.options.no_core_dumps) {
    const struct rlimit none { 0, 0 };
    if (::setrlimit(RLIMIT_CORE, &none) != 0) child_fails(plan, errno);
  }
  if (plan.options.address_space_limit > 0) {
    const struct rlimit bound { plan.options.address_space_limit, plan.options.address_space_limit };
    if (::setrlimit(RLIMIT_AS, &bound) != 0) child_fails(plan, errno);
  }
  if (plan.options.cpu_seconds_limit > 0) {
    // A little past the run's bound: the watch of the whole tree ends the
    // run first and names it; this stops one process it might miss.
    const rlim_t soft = plan.options.cpu_seconds_limit + 5;
    const struct rlimit bound { soft, soft + 5 };
    if (::setrlimit(RLIMIT_CPU, &bound) != 0) child_fails(plan, errno);
  }
  if (plan.options.network_only) {
#if !defined(__x86_64__) && !defined(__aarch64__)
    child_fails(plan, ENOSYS);
#endif
    const sock_fprog program{static_cast<unsigned short>(std::size(kNetworkOnly)),
                             const_cast<sock_filter*>(kNetworkOnly)};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      child_fails(plan, errno);
  }
  for (const int procs : plan.options.cgroup_procs_fds) {
    // "0" moves the writer itself into the group.
    if (::write(procs, "0", 1) != 1) child_fails(plan, errno);
  }

  // Passed descriptors move above the places they go to first, so that
  // neither the standard streams nor one another close them on the way
  // (nor the keeper's pipe, which goes below them).
  const int passed = static_cast<int>(plan.options.passed_fds.size());
  const int first_passed = first_passed_fd(plan.options);
  const int above = first_passed + 2 * passed;
  if (passed > 0 && plan.error_fd >= 0 && plan.error_fd < above) {
    plan.error_fd = ::fcntl(plan.error_fd, F_DUPFD_CLOEXEC, above);
    if (plan.error_fd < 0) child_fails(plan, errno);
  }
  if (passed > 0 && kept && plan.keeper_error_fd < above) {
    plan.keeper_error_fd = ::fcntl(plan.keeper_error_fd, F_DUPFD_CLOEXEC, above);
    if (plan.keeper_error_fd < 0) child_fails(plan, errno);
  }
  int moved[kMostPassedFds];
  for (int i = 0; i < passed; ++i) {
    moved[i] = ::fcntl(plan.options.passed_fds[static_cast<size_t>(i)], F_DUPFD_CLOEXEC, first_passed + passed);
    if (moved[i] < 0) child_fails(plan, errno);
  }

  int sources[3] = {plan.stdin_fd, plan.stdout_fd, plan.stderr_fd};
  if (sources[0] < 0) {
    sources[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (sources[0] < 0) child_fails(plan, errno);
  }
  // Without a descriptor for output or error the child keeps the program's.
  for (int i = 1; i < 3; ++i) {
    if (sources[i] < 0) sources[i] = i;
  }
  // A source below 3 that is not already in its place moves out of the way
  // first, so that no dup2 below closes another's source.
  for (int i = 0; i < 3; ++i) {
    if (sources[i] < 3 && sources[i] != i) {
      sources[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
      if (sources[i] < 0) child_fails(plan, errno);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (sources[i] == i) {
      if (::fcntl(i, F_SETFD, 0) != 0) child_fails(plan, errno);
    } else if (::dup2(sources[i], i) < 0) {
      child_fails(plan, errno);
    }
  }
  // dup2 leaves the new descriptor open across exec.
  for (int i = 0; i < passed; ++i)
    if (::dup2(moved[i], first_passed + i) < 0) child_fails(plan, errno);
  if (plan.working_dir && ::chdir(plan.working_dir) != 0) child_fails(plan, errno);
  if (kept) {
    if (plan.keeper_error_fd != kKeeperErrorFd && ::dup2(plan.keeper_error_fd, kKeeperErrorFd) < 0)
      child_fails(plan, errno);
    if (::fcntl(kKeeperErrorFd, F_SETFD, 0) != 0) child_fails(plan, errno);
  }
  const int first_closed = first_passed + passed;
  // Nothing else of ours reaches the child: a descriptor another thread
  // opened without close-on-exec (a pipe, a socket) would stay held open.
  // Under ThreadSanitizer the failure pipe stays, until exec closes it.
  const bool keeps_pipe = plan.error_fd >= first_closed;
  if (keeps_pipe && plan.error_fd > first_closed)
    (void)::syscall(SYS_close_range, static_cast<unsigned>(first_closed), static_cast<unsigned>(plan.error_fd - 1), 0u);
  if (::syscall(SYS_close_range, static_cast<unsigned>(keeps_pipe ? plan.error_fd + 1 : first_closed), ~0u, 0u) != 0) {
    for (int fd = first_closed; fd < 65536; ++fd)
      if (fd != plan.error_fd) (void)::close(fd);
  }
  // A keeper takes its signals while they stay blocked.
  if (!kept) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }

  bool denied = false;
  int error = ENOENT;
  for (const std::string& candidate : plan.candidates) {
    ::execve(candidate.c_str(), plan.argv.data(), plan.envp);
    error = errno;
    if (error == EACCES) denied = true;
    else if (error != ENOENT && error != ENOTDIR) break;
  }
  child_fails(plan, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

// The one long-lived thread that makes every child.
class Spawner {
 public:
  Result<pid_t> spawn(ChildPlan& plan) {
    Job job{&plan};
    std::unique_lock lock(mutex_);
    if (!thread_started_) {
      if (Status started = start(); !started.ok()) return std::move(started).take_error();
    }
    jobs_.push_back(&job);
    work_.notify_one();
    done_.wait(lock, [&] { return job.finished; });
    return std::move(job.result);
  }

 private:
  struct Job {
    ChildPlan* plan;
    Result<pid_t> result{pid_t{0}};
    bool finished = false;
  };

  Status start() {
    void* stack =
        ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return make_error(errno_error_text(errno));
    stack_ = static_cast<char*>(stack);
    // The thread's signals stay blocked for good: the child starts with
    // them blocked, so none reaches a handler of the program before the
    // child has set them to their defaults.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread([this] { run(); }).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    thread_started_ = true;
    return ok_status();
  }

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return !jobs_.empty(); });
      Job* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      job->result = clone_child(*job->plan);
      lock.lock();
      job->finished = true;
      done_.notify_all();
    }
  }

  Result<pid_t> clone_child(ChildPlan& plan) {
    plan.parent = ::getpid();
    plan.error = 0;
#if defined(__SANITIZE_THREAD__)
    return fork_child(plan);
#endif
    const pid_t pid = ::clone(child_main, stack_ + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    if (pid < 0) return make_error(errno_error_text(errno));
    if (const int error = plan.error; error != 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return make_error(errno_error_text(error));
    }
    return pid;
  }

  // The child as a fork, for ThreadSanitizer (see the top of the file): the
  // pipe ends at the child's exec, or brings the error it failed with.
  Result<pid_t> fork_child(ChildPlan& plan) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return make_error(errno_error_text(errno));
    OwnedFd read_end{ends[0]}, pipe_end{ends[1]};
    // Above the keeper's descriptor, which the child places at its number.
    OwnedFd write_end{::fcntl(pipe_end.fd, F_DUPFD_CLOEXEC, kKeeperErrorFd + 1)};
    pipe_end.reset();
    if (write_end.fd < 0) return make_error(errno_error_text(errno));
    plan.error_fd = write_end.fd;
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child_main(&plan));
    if (pid < 0) return make_error(errno_error_text(errno));
    write_end.reset();
    int error = 0;
    ssize_t got;
    while ((got = ::read(read_end.fd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof error) || error == 0) return pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return make_error(errno_error_text(error));
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> jobs_;
  bool thread_started_ = false;
  char* stack_ = nullptr;
};

// Made once and never destroyed: the spawner lives as long as the program.
// A process forked from the program (a test's helper) has no spawner
// thread, so it makes a spawner of its own.
Spawner& spawner() {
  static std::mutex made;
  static Spawner* instance = nullptr;
  static pid_t owner = 0;
  std::lock_guard lock(made);
  if (!instance || owner != ::getpid()) {
    instance = new Spawner();
    owner = ::getpid();
  }
  return *instance;
}

}  // namespace

int first_passed_fd(const ChildSpawnOptions& options) { return options.kept ? kKeeperErrorFd + 1 : 3; }

Result<pid_t> spawn_in_own_process_group(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd,
                                         int stderr_fd, const std::optional<std::string>& working_dir,
                                         char* const* envp, const ChildSpawnOptions& options, pid_t* kept_child) {
  if (argv.empty()) return make_error("no program given");
  if (options.passed_fds.size() > static_cast<size_t>(kMostPassedFds))
    return make_error("too many descriptors handed to a child");
  ChildPlan plan;
  ZARVO_TRY_ASSIGN(plan.candidates, program_candidates(argv[0]));
  OwnedFd keeper_read, keeper_write;
  std::vector<std::string> kept_argv;
  if (options.kept) {
    if (!make_cloexec_pipe(keeper_read, keeper_write)) return make_error(errno_error_text(errno));
    kept_argv = keeper_argv(::getpid(), options.keeps_its_descendants, plan.candidates, argv);
    plan.candidates = {kKeeperProgram};
    plan.keeper_error_fd = keeper_write.fd;
  }
  for (const std::string& arg : options.kept ? kept_argv : argv) plan.argv.push_back(const_cast<char*>(arg.c_str()));
  plan.argv.push_back(nullptr);
  plan.envp = envp;
  plan.stdin_fd = stdin_fd;
  plan.stdout_fd = stdout_fd;
  plan.stderr_fd = stderr_fd;
  plan.working_dir = working_dir ? working_dir->c_str() : nullptr;
  plan.options = options;
  ZARVO_TRY_ASSIGN(pid_t pid, spawner().spawn(plan));
  if (!options.kept) return pid;
  // The keeper runs: its child's id and, should the child's exec fail, the
  // failure arrive on the pipe (`child_keeper.h`), which ends once the
  // program runs.
  keeper_write.reset();
  const KeeperReport report = read_keeper_report(keeper_read.fd);
  if (report.error == 0 && report.child > 0) {
    if (kept_child) *kept_child = report.child;
    return pid;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return make_error(errno_error_text(report.error ? report.error : ECHILD));
}

}  // namespace zarvo
