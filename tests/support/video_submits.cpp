#include "support/video_submits.h"

#include "support/loopback_server.h"

namespace zarvo::testing {

VideoSubmits::VideoSubmits() {
  server_.Post("/zarvo/v1/videos/generations/async", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(guard_);
      bodies_.push_back(req.body);
    }
    res.set_content(R"({"task_id":"vt-1"})", "application/json");
  });
  server_.Post("/zarvo/v1/videos/generations/tasks/query", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"status":"failed","error":"test task ends"})", "application/json");
  });
  port_ = serve_on_loopback(server_, thread_);
}

VideoSubmits::~VideoSubmits() { stop(); }

std::string VideoSubmits::endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/zarvo/v1"; }

std::vector<std::string> VideoSubmits::bodies() const {
  std::lock_guard lock(guard_);
  return bodies_;
}

void VideoSubmits::stop() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

}  // namespace zarvo::testing
