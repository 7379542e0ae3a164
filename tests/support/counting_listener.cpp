#include "support/counting_listener.h"

#include "support/loopback_server.h"

namespace zarvo::testing {

CountingListener::CountingListener() {
  server_.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(heard_lock_);
      heard_ += req.target + "\n";
    }
    ++hits_;
    res.set_content("listener-ok", "text/plain");
  });
  port_ = serve_on_loopback(server_, thread_);
}

CountingListener::~CountingListener() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string CountingListener::heard() const {
  std::lock_guard lock(heard_lock_);
  return heard_;
}

std::string CountingListener::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace zarvo::testing
