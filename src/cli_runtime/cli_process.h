// One running command of the CLI runtime: the child (confined by bubblewrap
// unless the run is unrestricted), and its two output streams, each read
// into the stream's log file (at most 256 MiB, the pipe still drained past
// it): by the thread that waits for a foreground run, else by one reader
// thread per stream, which, once the run is live, sends each read as a log
// event (at most 4 MiB of events per stream). Memory stays bounded however
// much a run prints.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_runtime/path_env.h"
#include "core/lock.h"
#include "core/result.h"
#include "helpers/owned_fd.h"
#include "helpers/run_limit_watch.h"
#include "helpers/sandboxed_child.h"

namespace zarvo {

inline constexpr uint64_t kMaxCliLogBytes = 256ull * 1024 * 1024;
inline constexpr uint64_t kMaxCliLogEventBytes = 4ull * 1024 * 1024;

// A bounded run's control group made ahead of its start, so that its
// folders are made while other work goes on: the group where the machine
// lets the program make one. A group no run took is removed by
// `remove_cli_run_group` (again harmless).
struct CliRunGroup {
  std::optional<RunCgroup> group;
};
CliRunGroup make_cli_run_group(const RunLimits& limits);
void remove_cli_run_group(const CliRunGroup& made);

struct CliLaunch {
  std::vector<std::string> argv;
  CliVariables env;  // the child's whole environment
  std::string cwd;
  std::optional<SandboxView> sandbox;  // none: a plain child (unrestricted)
  // The bounds of the run's tree (an agent command's); none: unbounded.
  // An unrestricted run is held by a keeper (`helpers/child_keeper.h`), so
  // that nothing it starts outlives it, its cancel or the program.
  std::optional<RunLimits> limits;
  // The control group of a bounded run, when it was made before the start
  // (`make_cli_run_group`); none: the start makes it.
  std::optional<CliRunGroup> group_made;
};

// Sends one piece of a stream's text ("stdout" or "stderr").
using CliOutputSink = std::function<void(const std::string& stream, const std::string& text)>;

struct CliOutputStream {
  std::string name;
  std::string log_path;
  std::mutex mutex;  // held while one read is logged and sent
  bool live = false;
  uint64_t logged = 0;
  uint64_t sent = 0;
  bool truncated = false;
  std::optional<std::string> append_error;
  // The read end of the stream's pipe while the waiting thread reads it
  // (a reader thread takes it over), and the log file it appends to.
  OwnedFd pipe;
  OwnedFd log;
  bool log_opened = false;
  std::thread reader;
};

struct CliProcessState {
  pid_t pid = -1;
  bool reaped = false;
  std::optional<int> exit_code;  // when it ended by exit
};

class CliRun {
 public:
  CliRun() = default;
  CliRun(const CliRun&) = delete;
  CliRun& operator=(const CliRun&) = delete;
  ~CliRun();

  // Waits until the child has ended or the limit has passed; true when it
  // has ended (it is not reaped here).
  bool wait_until_exit(std::chrono::milliseconds limit);
  // The same for a run started for the waiting thread: what the child
  // prints goes to the logs meanwhile, and its bounds are looked at when
  // due. False at once when the run's end cannot be waited for here (no
  // pidfd).
  bool read_until_exit(std::chrono::milliseconds limit);
  // Hands what the waiting thread still does for the run (reading its
  // streams, watching its bounds) to threads of their own: a run that goes
  // on in the background. Nothing when they have it.
  void hand_to_threads();
  // Without waiting: the ended child's state (reaped once), or none while it
  // runs. "cli execution process lock is poisoned" when broken.
  Result<std::optional<CliProcessState>> try_finish();
  // Ends every process of the run (its namespace, or its keeper's tree and
  // its process group).
  Status kill_all();
  // The bound that ended the run, if one did (known once it is reaped).
  RunLimitHit limit_hit() const;
  // From now on each read is sent as it arrives; what was read before is
  // sent first, as pieces.
  void go_live();
  // Waits for both streams to end (once each): the readers joined, or the
  // streams still read here read to their end.
  void join_readers();
  // Sends each stream's logged text as pieces, stdout first (a run that was
  // never live).
  void send_logged_pieces();
  bool stdout_truncated();
  bool stderr_truncated();
  // The first failure to append to a log, if any.
  std::optional<std::string> log_error();

  Guarded<CliProcessState> process{"cli execution process lock is poisoned"};
  int pidfd = -1;
  pid_t pid = -1;
  bool confined = false;
  bool kept = false;  // under a keeper
  std::chrono::steady_clock::time_point started_at = std::chrono::steady_clock::now();
  std::unique_ptr<RunLimitWatch> limit_watch;
  CliOutputStream out, err;
  CliOutputSink sink;
  std::string execution_id;

 private:
  void send_pieces_of(CliOutputStream& stream);
  std::atomic<bool> joined_{false};
};

// Who reads a run's output and watches its bounds from its start: threads
// of their own, or the thread that waits for it (`read_until_exit`, until
// `hand_to_threads`).
enum class CliOutputReading { kReaderThreads, kWaitingThread };

// Starts the child (the log files are the caller's to empty first) and its
// two readers (or leaves its streams to the waiting thread); the run is
// live from the start when `live`. A confined run whose sandbox cannot be
// made fails with "cli sandbox not available: …". A group made ahead that
// the run could not take is removed when the start fails.
Result<std::shared_ptr<CliRun>> start_cli_run(const std::string& execution_id, const CliLaunch& launch,
                                              const std::string& stdout_path, const std::string& stderr_path,
                                              CliOutputSink sink, bool live,
                                              CliOutputReading reading = CliOutputReading::kReaderThreads);

}  // namespace zarvo
