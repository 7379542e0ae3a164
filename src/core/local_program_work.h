// Whether the work this thread does was started by a local program (a
// caller of the assistant daemon, or a message its channels relay) rather
// than by the person at the window. The dispatcher holds a mark around every
// body an outside caller asked for, the daemon around a chat turn it was
// sent, and a chat turn around its whole run, so the commands of a turn a
// local program started know it, a turn nested on its thread too. Work
// handed to another thread carries the mark itself (a subagent's child, an
// approved command's follow-up).
#pragma once

namespace zarvo {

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

}  // namespace zarvo
