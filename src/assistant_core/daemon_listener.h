// The daemon's HTTP listener: one io thread holds every connection (reads,
// writes and deadlines are asynchronous), and the work of each request runs
// on the blocking pool, so a long request never holds up another. Each
// connection carries one request; the reply closes it.
//
// A request is judged on its head, before any of its body is read or
// counted: one that must present the token and does not is answered at
// once. Until it is authorized a connection holds a slot of the
// unauthenticated share, which holds a burst of clients; a new client that
// finds the share full pushes out the oldest holder that has stalled (sent
// nothing for a moment), so idle or refused clients never take the slots or
// the body budget of those that present the token.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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

// What a request's head earns it.
enum class DaemonHeadAccess {
  // It presented the token (or a webhook's own secret): its body counts
  // against the main budget, and it leaves the unauthenticated share.
  Authorized,
  // It needs no token on its head (the health check, a preflight, a webhook
  // whose secret is in the body): read within the unauthenticated share and
  // its own small budget, then judged whole by the handler.
  Open,
  // Answered at once with `reply`; nothing of its body is read.
  Refused,
};

struct DaemonHeadVerdict {
  DaemonHeadAccess access = DaemonHeadAccess::Refused;
  std::string reply;
};

// Judges a request whose `http.body` is still empty. Runs on the blocking
// pool; none given: every head is authorized.
using DaemonHeadCheck = std::function<DaemonHeadVerdict(const DaemonRequest&)>;
// The part of the judgement that never waits (the token, the route group):
// runs on the listener's own thread before the head check, and gives the
// verdict where it can; none, and the head check decides on the pool.
using DaemonQuickHeadCheck = std::function<std::optional<DaemonHeadVerdict>(const DaemonRequest&)>;
// One log line of the listener ("assistant daemon request from …").
using DaemonLogLine = std::function<void(const std::string&)>;

struct DaemonListenerLimits {
  // The head must arrive within this time of the accept…
  std::chrono::milliseconds head_deadline{3000};
  // …the body within this time of the head (the read time-out of a body),
  // and the reply be taken within this.
  std::chrono::milliseconds body_deadline{10000};
  std::chrono::milliseconds write_deadline{30000};
  // A stop waits this long for the requests being served.
  std::chrono::milliseconds stop_grace{5000};
  // Authorized connections open at once; while they are all taken, new
  // clients wait in the listen queue (`kDaemonListenBacklog` of them).
  size_t max_connections = 256;
  // Connections that have not yet been authorized, each closed when its head
  // is not whole by its deadline. A burst of clients fits (they are all
  // answered); a client beyond the share pushes out the oldest holder that
  // has read nothing new for `stalled_after`, so idle clients never keep
  // token holders out. When none has, it is let in beyond the share, up to
  // four times the share, past which the oldest holder goes whatever it does.
  size_t max_unauthenticated_connections = 1024;
  std::chrono::milliseconds stalled_after{100};
  // Announced body bytes of authorized requests, and of open ones.
  uint64_t max_body_bytes_in_flight = 256ull * 1024 * 1024;
  uint64_t max_open_body_bytes_in_flight = 16ull * 1024 * 1024;
};

// Clients the listen queue holds while the listener takes none (a burst, or
// every authorized slot taken); the system may hold fewer.
inline constexpr int kDaemonListenBacklog = 4096;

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
                                                              DaemonListenerLimits limits = {},
                                                              DaemonHeadCheck head_check = nullptr,
                                                              DaemonQuickHeadCheck quick_head_check = nullptr);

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
