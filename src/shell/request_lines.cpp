// The headless shell's request lines.
#include "shell/request_lines.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>

namespace zarvo {

namespace {

constexpr uint32_t kInputEvent = 0;
constexpr uint32_t kEndEvent = 1;

}  // namespace

RequestLines::RequestLines(std::istream& in) : in_(in), from_descriptor_(&in == &std::cin) {
  if (!from_descriptor_) return;
  OwnedFd watch(::epoll_create1(EPOLL_CLOEXEC));
  OwnedFd end_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (watch.fd < 0 || end_wake.fd < 0) return;
  epoll_event input{};
  input.events = EPOLLIN | EPOLLONESHOT;
  input.data.u32 = kInputEvent;
  // A regular file cannot be watched: its jobs read it one at a time.
  if (::epoll_ctl(watch.fd, EPOLL_CTL_ADD, STDIN_FILENO, &input) != 0) return;
  // Level-triggered: once told, the end wakes every waiter.
  epoll_event end{};
  end.events = EPOLLIN;
  end.data.u32 = kEndEvent;
  if (::epoll_ctl(watch.fd, EPOLL_CTL_ADD, end_wake.fd, &end) != 0) return;
  std::swap(watch_.fd, watch.fd);
  std::swap(end_wake_.fd, end_wake.fd);
}

bool RequestLines::take_line(std::string& line) {
  const size_t end = buffer_.find('\n', start_);
  if (end != std::string::npos) {
    line.assign(buffer_, start_, end - start_);
    start_ = end + 1;
    return true;
  }
  buffer_.erase(0, start_);
  start_ = 0;
  if (!ended_ || buffer_.empty()) return false;
  line.swap(buffer_);
  buffer_.clear();
  return true;
}

bool RequestLines::read_piece() {
  char chunk[65536];
  const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (got > 0) {
    buffer_.append(chunk, static_cast<size_t>(got));
    return true;
  }
  ended_ = true;
  if (end_wake_.fd >= 0) {
    const uint64_t one = 1;
    (void)!::write(end_wake_.fd, &one, sizeof one);
  }
  return true;
}

void RequestLines::wait_ready() {
  epoll_event ready[2];
  while (::epoll_wait(watch_.fd, ready, 2, -1) < 0 && errno == EINTR) {
  }
}

bool RequestLines::next_alone(std::string& line) {
  std::lock_guard lock(mutex_);
  if (!from_descriptor_) return static_cast<bool>(std::getline(in_, line));
  while (true) {
    if (take_line(line)) return true;
    if (ended_) return false;
    // An input its starter left non-blocking is waited for, not spun on.
    if (!read_piece()) {
      pollfd readable{STDIN_FILENO, POLLIN, 0};
      (void)::poll(&readable, 1, -1);
    }
  }
}

bool RequestLines::next(std::string& line) {
  if (!waits_together()) return next_alone(line);
  std::unique_lock lock(mutex_);
  while (true) {
    if (take_line(line)) return true;
    if (ended_) return false;
    ++waiting_;
    lock.unlock();
    wait_ready();
    lock.lock();
    --waiting_;
    if (ended_) continue;
    // Woken for the input (only the end wakes more than one waiter): what
    // it holds is read, then the watch is armed for the next waiter. A
    // reader whose piece another took finds nothing and waits again.
    (void)read_piece();
    if (!ended_) {
      epoll_event input{};
      input.events = EPOLLIN | EPOLLONESHOT;
      input.data.u32 = kInputEvent;
      (void)::epoll_ctl(watch_.fd, EPOLL_CTL_MOD, STDIN_FILENO, &input);
    }
  }
}

bool RequestLines::needs_another_reader() {
  std::lock_guard lock(mutex_);
  return waiting_ == 0 || buffer_.find('\n', start_) != std::string::npos;
}

bool RequestLines::reads_on() {
  std::lock_guard lock(mutex_);
  return waiting_ < 2;
}

}  // namespace zarvo
