// The headless shell's request lines, read in turn by the jobs that serve
// them. From the process's standard input they are read in large pieces
// straight from its descriptor (nothing else reads it); from any other
// stream, line by line.
//
// Where the input can be watched (a pipe, a socket, a terminal), the jobs
// wait for it together in one watch that wakes one of them per arrival:
// the job that reads a line runs its call and another job, already waiting,
// reads the next, so a call's line starts no thread and wakes none besides
// the one its arrival wakes. Elsewhere (a regular file) one job reads at a
// time and hands the reading on to a new job when it keeps its thread for a
// call.
#pragma once

#include <cstddef>
#include <istream>
#include <mutex>
#include <string>

#include "helpers/owned_fd.h"

namespace zarvo {

class RequestLines {
 public:
  explicit RequestLines(std::istream& in);
  RequestLines(const RequestLines&) = delete;
  RequestLines& operator=(const RequestLines&) = delete;

  // The next line (its break left out; the last one may lack it); false at
  // the end of the input. Any number of jobs may wait here at once.
  bool next(std::string& line);

  // Whether the jobs wait for the input together.
  bool waits_together() const { return watch_.fd >= 0; }
  // Whether a job that keeps its thread for a call must start another to
  // read on: no other job waits for the input, or a whole line read with
  // the last piece waits for a job to take it.
  bool needs_another_reader();
  // Whether a job back from a call reads on: fewer than two others wait.
  bool reads_on();

 private:
  bool next_alone(std::string& line);
  // Under the lock: the next whole line of the buffer (at the end, what is
  // left); false when there is none.
  bool take_line(std::string& line);
  // Under the lock: one read of what the input holds now; false when the
  // input is non-blocking and holds nothing yet.
  bool read_piece();
  // Waits until the input or the end is ready (without the lock).
  void wait_ready();

  std::istream& in_;
  const bool from_descriptor_;
  std::mutex mutex_;
  std::string buffer_;
  size_t start_ = 0;
  bool ended_ = false;
  // Jobs waiting in the watch (or about to).
  size_t waiting_ = 0;
  // The watch of the input (one-shot: armed again after each read, so one
  // waiter wakes per arrival) and the end's wake, which wakes them all.
  OwnedFd watch_;
  OwnedFd end_wake_;
};

}  // namespace zarvo
