// Whether the work this thread does was started by a local program (a
// caller of the assistant daemon, or a message its channels relay) rather
// than by the person at the window. The dispatcher holds a mark around every
// body an outside caller asked for, the daemon around a chat turn it was
// sent, and a chat turn around its whole run. The mark is read only where
// work enters (a channel's body, a turn's start); from there the origin is
// a field of the work: a turn hands it to each tool call and each command
// explicitly, and what a turn leaves for later stores it (a media
// follow-up, a query held for its approval, a subagent's child, an approved
// command's follow-up), so a turn started later on another thread runs as
// the work it belongs to.
#pragma once

namespace zarvo {

// The member under which stored work (a runtime task's or a command's
// metadata) says that a local program started it.
inline constexpr const char* kStartedByLocalProgram = "startedByLocalProgram";

class LocalProgramWork {
 public:
  // False keeps what the thread had: a mark only widens.
  explicit LocalProgramWork(bool local_program);
  ~LocalProgramWork();
  LocalProgramWork(const LocalProgramWork&) = delete;
  LocalProgramWork& operator=(const LocalProgramWork&) = delete;

 private:
  bool previous_;
};

bool doing_local_program_work();

// Who started a piece of work: the person at the window, or a local program.
// It has no default, so every start of a turn names it: a new road that
// starts one cannot leave it out.
class WorkOrigin {
 public:
  static constexpr WorkOrigin user() { return WorkOrigin(false); }
  static constexpr WorkOrigin local_program() { return WorkOrigin(true); }
  // From a stored mark or a field of the work.
  static constexpr WorkOrigin of(bool local_program) { return WorkOrigin(local_program); }
  // Where work enters on a thread (a channel's body, a turn it nests in):
  // the thread's mark.
  static WorkOrigin of_this_thread() { return WorkOrigin(doing_local_program_work()); }
  constexpr bool is_local_program() const { return local_program_; }

 private:
  explicit constexpr WorkOrigin(bool local_program) : local_program_(local_program) {}
  bool local_program_;
};

}  // namespace zarvo
