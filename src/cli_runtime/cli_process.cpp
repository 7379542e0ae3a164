// Running a CLI command with its output in log files. The child is made by
// the program's one spawner thread, so its parent-death signal (and bwrap's
// --die-with-parent) follow the program, not a pool thread that ends.
#include "cli_runtime/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "cli_runtime/detector.h"
#include "cli_runtime/sandbox.h"
#include "core/error_output.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/owned_fd.h"
#include "helpers/process_tree.h"
#include "helpers/run_cgroup.h"
#include "helpers/text_basics.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// A reader thread's read, sent as one event once the run is live; the
// waiting thread sends nothing while it reads, and reads more at a time.
constexpr size_t kReadBytes = 4096;
constexpr size_t kWaitingReadBytes = 64 * 1024;
constexpr size_t kErrorLineLimit = 2000;

void report(const std::string& text) { write_error_line(redact_text("[cli runtime] " + text, kErrorLineLimit)); }

// The stream's log opened for appending, once; a failure is the stream's
// append error.
void open_log(CliRun& run, CliOutputStream& stream) {
  if (stream.log_opened) return;
  stream.log_opened = true;
  stream.log.fd = ::open(stream.log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (stream.log.fd < 0) {
    std::lock_guard lock(stream.mutex);
    stream.append_error = errno_error_text(errno);
    report("failed to append " + stream.name + " log for " + run.execution_id + ": " + *stream.append_error);
  }
}

// One read of the stream's pipe appended to its log (and sent when the run
// is live); false at the stream's end or after a read error (reported).
bool read_once(CliRun& run, CliOutputStream& stream, char* buffer, size_t size) {
  ssize_t n = 0;
  do n = ::read(stream.pipe.fd, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    report("failed to read " + stream.name + " output for " + run.execution_id + ": " + errno_error_text(errno));
    return false;
  }
  if (n == 0) return false;
  std::lock_guard lock(stream.mutex);
  const size_t got = static_cast<size_t>(n);
  const int log = stream.log.fd;
  if (!stream.truncated && log >= 0) {
    const size_t room = static_cast<size_t>(std::min<uint64_t>(got, kMaxCliLogBytes - stream.logged));
    size_t written = 0;
    while (written < room) {
      const ssize_t w = ::write(log, buffer + written, room - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (!stream.append_error) stream.append_error = errno_error_text(errno);
        report("failed to append " + stream.name + " log for " + run.execution_id + ": " + *stream.append_error);
        break;
      }
      written += static_cast<size_t>(w);
    }
    stream.logged += written;
    if (room < got) stream.truncated = true;
  } else if (log >= 0) {
    stream.truncated = true;
  }
  if (stream.live && stream.sent < kMaxCliLogEventBytes && run.sink) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(got, kMaxCliLogEventBytes - stream.sent));
    stream.sent += part;
    run.sink(stream.name, utf8_lossy(std::string_view(buffer, part)));
  }
  return true;
}

// A stream read to its end: its pipe and its log closed.
void end_stream(CliOutputStream& stream) {
  stream.pipe.reset();
  std::lock_guard lock(stream.mutex);
  stream.log.reset();
}

// A reader thread: the stream to its end.
void read_stream(CliRun& run, CliOutputStream& stream) {
  open_log(run, stream);
  char buffer[kReadBytes];
  while (read_once(run, stream, buffer, sizeof buffer)) {
  }
  end_stream(stream);
}

// The streams no reader thread took, read on this thread until each has
// ended or, with a pidfd, until the child has ended; false when the limit
// (none: no limit) passed first, or the wait failed.
bool read_waiting_streams(CliRun& run, int pidfd, std::optional<std::chrono::milliseconds> limit) {
  std::vector<CliOutputStream*> streams;
  for (CliOutputStream* stream : {&run.out, &run.err})
    if (!stream->reader.joinable() && stream->pipe.fd >= 0) {
      open_log(run, *stream);
      streams.push_back(stream);
    }
  std::string buffer(kWaitingReadBytes, '\0');
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
  while (true) {
    pollfd fds[3];
    CliOutputStream* of[3] = {nullptr, nullptr, nullptr};
    nfds_t count = 0;
    if (pidfd >= 0) fds[count++] = pollfd{pidfd, POLLIN, 0};
    for (CliOutputStream* stream : streams)
      if (stream->pipe.fd >= 0) {
        of[count] = stream;
        fds[count++] = pollfd{stream->pipe.fd, POLLIN, 0};
      }
    if (pidfd < 0 && count == 0) return true;
    auto left = limit
                    ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    : std::chrono::milliseconds(1000);
    // While the child runs, its bounds are looked at when due.
    const std::chrono::milliseconds look =
        pidfd >= 0 && run.limit_watch ? run.limit_watch->look_when_due() : std::chrono::milliseconds(1000);
    const int64_t wait = std::min<int64_t>({std::max<int64_t>(left.count(), 0), look.count(), 1000});
    const int ready = ::poll(fds, count, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) return false;
    for (nfds_t i = 0; ready > 0 && i < count; ++i)
      if (of[i] && fds[i].revents != 0 && !read_once(run, *of[i], buffer.data(), buffer.size())) end_stream(*of[i]);
    if (ready > 0 && pidfd >= 0 && fds[0].revents != 0) return true;
    if (ready == 0 && left.count() <= 0) return false;
  }
}

// A fresh name for a run's control group: the program's id and a count.
std::string run_cgroup_name() {
  static std::atomic<uint64_t> count{0};
  return "zarvo-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

std::string resolve_program(const std::string& program, const CliVariables& env) {
  if (program.find('/') != std::string::npos) return program;
  auto found = lookup_command(program, env, nullptr).resolved_path;
  return found ? *found : program;
}

}  // namespace

CliRunGroup make_cli_run_group(const RunLimits& limits) {
  return CliRunGroup{make_run_cgroup(limits, run_cgroup_name())};
}

void remove_cli_run_group(const CliRunGroup& made) {
  if (made.group) remove_run_cgroup(*made.group);
}

CliRun::~CliRun() {
  if (limit_watch) limit_watch->stop();
  join_readers();
  if (pidfd >= 0) ::close(pidfd);
}

bool CliRun::wait_until_exit(std::chrono::milliseconds limit) {
  if (pidfd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd pfd{pidfd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0 && left.count() <= 0) return false;
  }
}

Result<std::optional<CliProcessState>> CliRun::try_finish() {
  auto finished = process.with([&](CliProcessState& state) -> Result<std::optional<CliProcessState>> {
    if (state.reaped) return std::optional<CliProcessState>(state);
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return make_error(errno_error_text(errno));
    if (info.si_pid == 0) return std::optional<CliProcessState>();
    // What the run left behind ends with it (the group is still ours while
    // its leader is not reaped).
    (void)::kill(-state.pid, SIGKILL);
    int status = 0;
    while (::waitpid(state.pid, &status, 0) < 0)
      if (errno != EINTR) return make_error(errno_error_text(errno));
    state.reaped = true;
    if (WIFEXITED(status)) state.exit_code = WEXITSTATUS(status);
    return std::optional<CliProcessState>(state);
  });
  if (!finished.ok()) return std::move(finished).take_error();
  // Once it ended, and outside the process lock: the watch may be ending
  // the run and take it.
  Result<std::optional<CliProcessState>> ended = std::move(*finished);
  if (ended.ok() && ended->has_value() && limit_watch) limit_watch->stop();
  return ended;
}

RunLimitHit CliRun::limit_hit() const { return limit_watch ? limit_watch->hit() : RunLimitHit::kNone; }

Status CliRun::kill_all() {
  auto killed = process.with([&](CliProcessState& state) -> Status {
    if (state.reaped) return ok_status();
    // The keeper's tree holds what left the group; it goes first, while
    // the keeper still holds it, and the keeper then reaps it and ends.
    if (kept) {
      kill_process_descendants(state.pid);
      if (::kill(state.pid, SIGTERM) != 0 && errno != ESRCH) return make_error(errno_error_text(errno));
      return ok_status();
    }
    if (::kill(-state.pid, SIGKILL) != 0 && errno != ESRCH) return make_error(errno_error_text(errno));
    return ok_status();
  });
  if (!killed.ok()) return Error{killed.error()};
  return *killed;
}

void CliRun::send_pieces_of(CliOutputStream& stream) {
  const uint64_t want = std::min<uint64_t>(stream.logged, kMaxCliLogEventBytes);
  if (stream.sent >= want) return;
  OwnedFd fd{::open(stream.log_path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return;
  std::string bytes(static_cast<size_t>(want - stream.sent), '\0');
  const ssize_t n = ::pread(fd.fd, bytes.data(), bytes.size(), static_cast<off_t>(stream.sent));
  if (n <= 0) return;
  bytes.resize(static_cast<size_t>(n));
  stream.sent += bytes.size();
  if (sink)
    for (const auto& piece : split_output_chunks(utf8_lossy(bytes))) sink(stream.name, piece);
}

void CliRun::go_live() {
  for (CliOutputStream* stream : {&out, &err}) {
    std::lock_guard lock(stream->mutex);
    send_pieces_of(*stream);
    stream->live = true;
  }
}

bool CliRun::read_until_exit(std::chrono::milliseconds limit) {
  if (pidfd < 0) return false;
  return read_waiting_streams(*this, pidfd, limit);
}

void CliRun::hand_to_threads() {
  for (CliOutputStream* stream : {&out, &err})
    if (!stream->reader.joinable() && stream->pipe.fd >= 0)
      stream->reader = std::thread([this, stream] { read_stream(*this, *stream); });
  if (limit_watch) limit_watch->go_on_alone();
}

void CliRun::join_readers() {
  if (joined_.exchange(true)) return;
  (void)read_waiting_streams(*this, -1, std::nullopt);
  for (CliOutputStream* stream : {&out, &err})
    if (stream->reader.joinable()) stream->reader.join();
}

void CliRun::send_logged_pieces() {
  for (CliOutputStream* stream : {&out, &err}) {
    std::lock_guard lock(stream->mutex);
    send_pieces_of(*stream);
  }
}

bool CliRun::stdout_truncated() {
  std::lock_guard lock(out.mutex);
  return out.truncated;
}

bool CliRun::stderr_truncated() {
  std::lock_guard lock(err.mutex);
  return err.truncated;
}

std::optional<std::string> CliRun::log_error() {
  for (CliOutputStream* stream : {&out, &err}) {
    std::lock_guard lock(stream->mutex);
    if (stream->append_error) return stream->append_error;
  }
  return std::nullopt;
}

Result<std::shared_ptr<CliRun>> start_cli_run(const std::string& execution_id, const CliLaunch& launch,
                                              const std::string& stdout_path, const std::string& stderr_path,
                                              CliOutputSink sink, bool live, CliOutputReading reading) {
  if (launch.argv.empty()) return make_error("cli execute requires argv[0]");
  // A failure before the child is started leaves no group made ahead
  // behind; once started, the group is the watch's.
  bool group_handed = false;
  struct DropUnhanded {
    const CliLaunch& launch;
    const bool& handed;
    ~DropUnhanded() {
      if (!handed && launch.group_made) remove_cli_run_group(*launch.group_made);
    }
  } drop_unhanded{launch, group_handed};
  ignore_sigpipe_once();
  std::vector<std::string> argv;
  std::optional<std::string> working_dir;
  ChildSpawnOptions options;
  // The view's folders, open until the child has started.
  SandboxedCommand sandboxed;
  if (launch.sandbox) {
    if (Status available = check_sandbox_available(); !available.ok())
      return make_error(sandbox_unavailable_text(available.error()));
    ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
    ZARVO_TRY_ASSIGN(sandboxed, sandboxed_command(bwrap, *launch.sandbox, launch.argv, options));
    argv = std::move(sandboxed.argv);
  } else {
    argv = launch.argv;
    argv[0] = resolve_program(argv[0], launch.env);
    working_dir = launch.cwd;
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : launch.env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  OwnedFd out_r, out_w, err_r, err_w;
  if (!make_cloexec_pipe(out_r, out_w) || !make_cloexec_pipe(err_r, err_w)) return make_error(errno_error_text(errno));
  options.no_core_dumps = true;
  options.kept = !launch.sandbox.has_value();
  // A confined run given the network shares the machine's: it may reach
  // out, never listen where a local server (an approved MCP server) is
  // expected, nor reach a local socket of the session (`sandboxed_command`
  // set `network_only`).
  std::optional<RunCgroup> group;
  if (launch.limits) {
    options.address_space_limit = run_address_space_limit(launch.limits->max_memory_bytes);
    options.cpu_seconds_limit = launch.limits->max_cpu_seconds;
    group = launch.group_made ? launch.group_made->group : make_run_cgroup(*launch.limits, run_cgroup_name());
    if (group) options.cgroup_procs_fds = run_cgroup_join_fds(*group);
  }
  auto spawned = spawn_in_own_process_group(argv, -1, out_w.fd, err_w.fd, working_dir, envp.data(), options);
  if (!spawned.ok() && group) {
    // A group the child may not join (a hierarchy not delegated to this
    // user): the run goes on without it, bounded by the watch alone.
    remove_run_cgroup(*group);
    group.reset();
    options.cgroup_procs_fds.clear();
    spawned = spawn_in_own_process_group(argv, -1, out_w.fd, err_w.fd, working_dir, envp.data(), options);
  }
  if (!spawned.ok()) return std::move(spawned).take_error();
  group_handed = launch.limits.has_value();
  const pid_t pid = *spawned;
  out_w.reset();
  err_w.reset();

  auto run = std::make_shared<CliRun>();
  run->pid = pid;
  run->confined = launch.sandbox.has_value();
  run->kept = options.kept;
  run->execution_id = execution_id;
  run->sink = std::move(sink);
  run->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  (void)run->process.with([&](CliProcessState& state) { state.pid = pid; });
  run->out.name = "stdout";
  run->out.log_path = stdout_path;
  run->err.name = "stderr";
  run->err.log_path = stderr_path;
  run->out.live = run->err.live = live;
  CliRun* raw = run.get();
  run->out.pipe.fd = std::exchange(out_r.fd, -1);
  run->err.pipe.fd = std::exchange(err_r.fd, -1);
  const RunLimitWatch::Looker looker = reading == CliOutputReading::kReaderThreads
                                           ? RunLimitWatch::Looker::kOwnThread
                                           : RunLimitWatch::Looker::kWaitingThread;
  if (launch.limits)
    run->limit_watch = std::make_unique<RunLimitWatch>(
        pid, *launch.limits, std::move(group),
        [raw] {
          if (Status killed = raw->kill_all(); !killed.ok())
            report("failed to end " + raw->execution_id + " at its bound: " + killed.error());
        },
        looker);
  if (reading == CliOutputReading::kReaderThreads) run->hand_to_threads();
  return run;
}

}  // namespace zarvo
