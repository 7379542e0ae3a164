// A video service on 127.0.0.1 that keeps the body of every submit, answers
// each with a task, and ends that task failed at its first query: for tests
// of what a video job sends, not of what it gets back.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::testing {

class VideoSubmits {
 public:
  VideoSubmits();
  ~VideoSubmits();
  VideoSubmits(const VideoSubmits&) = delete;
  VideoSubmits& operator=(const VideoSubmits&) = delete;

  // The "video_endpoint" setting that reaches it.
  std::string endpoint() const;
  // The submits' bodies so far, in the order they came.
  std::vector<std::string> bodies() const;
  // Stops serving (a request still answered ends first); later calls do nothing.
  void stop();

 private:
  httplib::Server server_;
  std::thread thread_;
  mutable std::mutex guard_;
  std::vector<std::string> bodies_;
  int port_ = 0;
};

}  // namespace zarvo::testing
