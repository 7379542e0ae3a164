// A plain page on 127.0.0.1 that answers "listener-ok" and counts the
// requests it got: what a command that asks for the network reaches once it
// may, so a test can tell whether (and how often) it ran, and what it sent
// in its address.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace zarvo::testing {

class CountingListener {
 public:
  CountingListener();
  ~CountingListener();
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  int hits() const { return hits_.load(); }
  int port() const { return port_; }
  // Every request's target (its path and query), one a line.
  std::string heard() const;
  // "http://127.0.0.1:<port>/".
  std::string url() const;

 private:
  httplib::Server server_;
  std::atomic<int> hits_{0};
  mutable std::mutex heard_lock_;
  std::string heard_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace zarvo::testing
