// Serving a test's HTTP server on 127.0.0.1.
#include "support/loopback_server.h"

#include <httplib.h>

#include <chrono>

namespace zarvo::testing {

int serve_on_loopback(httplib::Server& server, std::thread& thread) {
  const int port = server.bind_to_any_port("127.0.0.1");
  server.set_idle_interval(0, 50000);  // stop() is seen within 50 ms
  thread = std::thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

}  // namespace zarvo::testing
