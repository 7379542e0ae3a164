// A test's git server on 127.0.0.1.
#include "support/served_repository.h"

#include <httplib.h>

#include "support/loopback_server.h"
#include "support/test_git.h"

namespace zarvo::testing {

ServedRepository::ServedRepository(const std::filesystem::path& work, const std::filesystem::path& root,
                                   const std::string& name)
    : server_(std::make_unique<httplib::Server>()), name_(name) {
  make_served_repository(work, root / name);
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_mount_point("/", root.string());
  port_ = serve_on_loopback(*server_, thread_);
}

ServedRepository::~ServedRepository() { stop(); }

std::string ServedRepository::at() const { return "127.0.0.1:" + std::to_string(port_) + "/" + name_; }

void ServedRepository::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zarvo::testing
