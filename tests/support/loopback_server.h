// Serving a test's HTTP server on 127.0.0.1: a free port, its own thread,
// and an idle interval short enough that stop() is noticed at once.
#pragma once

#include <thread>

namespace httplib {
class Server;
}

namespace zarvo::testing {

// Binds `server` to 127.0.0.1 on a free port and serves it on `thread` until
// `server.stop()`; returns once it serves, with the port.
int serve_on_loopback(httplib::Server& server, std::thread& thread);

}  // namespace zarvo::testing
