// The daemon's HTTP listener: one io thread holds every connection (reads,
// writes and deadlines are asynchronous), and the work of each request runs
// on the blocking pool, so a long request never holds up another. Each
// connection carries one request; the reply closes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "assistant_core/daemon_http_framing.h"
#include "core/result.h"

namespace zarvo {

// A request read whole, with who sent it.
struct DaemonRequest {
  // "address:port" of the peer.
  std::string peer;
  bool peer_loopback = false;
  HttpRequest http;
};

// The reply bytes of one request (built with the framing's writer).
using DaemonRequestHandler = std::function<std::string(const DaemonRequest&)>;
// One log line of the listener ("assistant daemon request from …").
using DaemonLogLine = std::function<void(const std::string&)>;

struct DaemonListenerLimits {
  // The head must arrive within this time of the accept…
  std::chrono::milliseconds head_deadline{10000};
  // …the body within this time of the head, and the reply be taken within this.
  std::chrono::milliseconds body_deadline{30000};
  std::chrono::milliseconds write_deadline{30000};
  // A stop waits this long for the requests being served.
  std::chrono::milliseconds stop_grace{5000};
  size_t max_connections = 256;
  uint64_t max_body_bytes_in_flight = 256ull * 1024 * 1024;
};

// The reply to a request refused because too many body bytes are in flight.
std::string daemon_busy_reply();
// The 400 reply to a request that could not be read.
std::string daemon_read_failure_reply(const std::string& error);

class DaemonListener;

// Whether `host` is a loopback address, or a name whose every address is one.
Status check_loopback_host(const std::string& host);

// Binds host:port (port 0: the system picks one) and starts serving. The
// host must be loopback ("assistant daemon only listens on loopback
// addresses: <host>").
Result<std::shared_ptr<DaemonListener>> start_daemon_listener(const std::string& host, int64_t port,
                                                              DaemonRequestHandler handler, DaemonLogLine log,
                                                              DaemonListenerLimits limits = {});

// The port the listener is bound to.
int daemon_listener_port(const DaemonListener& listener);
// Closes the acceptor, gives the requests being served the grace time, closes
// the rest and waits for the io thread. Called from a request of this very
// listener (a stop sent through its own routes), it only closes the acceptor:
// the listener ends once that request has been answered.
void stop_daemon_listener(DaemonListener& listener);
// Whether the calling thread is serving a request of this listener.
bool serving_daemon_request_of(const DaemonListener& listener);

}  // namespace zarvo
