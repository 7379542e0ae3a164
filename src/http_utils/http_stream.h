// An in-process exchange read as it arrives: the request value of
// http_exchange.h started on its own libcurl multi handle, then pumped by the
// reader, which takes the body in pieces and judges stalls itself. Streams
// that name one connection pool reuse its connections and DNS answers.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/result.h"
#include "http_utils/http_exchange.h"

namespace zarvo {

// Connections and DNS answers shared by every stream that names the pool;
// it lives for the rest of the process.
struct HttpConnectionPool;
Result<HttpConnectionPool*> make_http_connection_pool();

// What to say about a stream that failed.
struct HttpStreamFailure {
  std::string detail;  // libcurl's text about the failure
  std::string code_text;
  int code = 0;
  bool timed_out = false;
  bool connect_failed = false;
  bool bad_encoding = false;
};

// The connection-level choices of a stream.
struct HttpStreamOptions {
  HttpConnectionPool* pool = nullptr;
  bool http1_only = false;
  // TCP keep-alive probes after this many idle seconds (0: none), and the
  // age past which a pooled connection is not reused.
  long keep_alive_idle_seconds = 0;
  long max_connection_age_seconds = 0;
};

class HttpStream {
 public:
  // Started, not yet waited on; the request need not outlive the call.
  // `on_body`, `on_header`, the cap, a form and a connection gate are not
  // used (the reader takes the pieces and bounds them).
  static Result<std::unique_ptr<HttpStream>> start(const HttpExchangeRequest& request,
                                                   const HttpStreamOptions& options);
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  // One round of work: up to `wait` for socket activity, then progress.
  void pump(std::chrono::milliseconds wait);
  // The final response's head has arrived (or the exchange ended).
  bool head_done() const;
  bool finished() const;
  // Finished without a failure.
  bool succeeded() const;
  // The body bytes that arrived since the last call.
  std::string take_pending();
  bool has_pending() const;
  long status() const;
  // When bytes (head or body) last arrived.
  std::chrono::steady_clock::time_point last_activity() const;
  void touch();
  HttpStreamFailure failure() const;
  // When the server said it closes this connection after the answer and the
  // caller knows another request to it follows (a tool round), the pool's
  // next connection is opened now, to the address this one reached, so that
  // request does not wait for the handshake. A stream of the pool that goes
  // to the same address takes it while it is young and nothing came on it;
  // any other opens its own. Without a pool, or once done, nothing.
  void open_next_connection();

  struct State;

 private:
  explicit HttpStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zarvo
