// The daemon's listener on asio: accept, read the head with a deadline, judge
// it on the blocking pool, read the body, hand the request to the blocking
// pool, write the reply, close.
#include "assistant_core/daemon_listener.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "core/runtime.h"
#include "json/json_write.h"

namespace zarvo {

namespace {

using asio::ip::tcp;

thread_local const DaemonListener* t_serving_listener = nullptr;

// The daemon's sockets never pass to the child processes the program starts
// (a curl request, the sidecar): a child holding the listening socket would
// keep the port taken after a stop.
void close_on_exec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::string json_reply(uint16_t status, std::string_view reason, const Json& body) {
  return build_http_response(status, reason, {{"Content-Type", "application/json; charset=utf-8"}},
                             json_compact_text(body));
}

// Every connection the limits admit, and the program's own files beside
// them, must fit under the limit of open files: a lower soft limit is raised
// toward the hard one, as far as that allows.
void make_room_for_connections(const DaemonListenerLimits& limits) {
  constexpr rlim_t kOwnFiles = 1024;
  const rlim_t wanted = static_cast<rlim_t>(limits.max_connections) +
                        4 * static_cast<rlim_t>(limits.max_unauthenticated_connections) + kOwnFiles;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted) return;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(files.rlim_max, wanted);
  (void)::setrlimit(RLIMIT_NOFILE, &files);
}

std::string endpoint_text(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  std::string host = address.to_string();
  if (address.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(endpoint.port());
}

}  // namespace

std::string daemon_busy_reply() {
  return json_reply(503, "Service Unavailable", Json{{"error", "assistant daemon busy"}, {"success", false}});
}

std::string daemon_read_failure_reply(const std::string& error) {
  return json_reply(400, "Bad Request", Json{{"error", error}, {"success", false}});
}

class DaemonConnection;

class DaemonListener : public std::enable_shared_from_this<DaemonListener> {
 public:
  DaemonListener(DaemonRequestHandler handler, DaemonLogLine log, DaemonListenerLimits limits,
                 DaemonHeadCheck head_check, DaemonQuickHeadCheck quick_head_check)
      : handler_(std::move(handler)),
        head_check_(std::move(head_check)),
        quick_head_check_(std::move(quick_head_check)),
        log_(std::move(log)),
        limits_(limits) {
    if (limits_.max_unauthenticated_connections == 0) limits_.max_unauthenticated_connections = 1;
  }
  ~DaemonListener() {
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
      else thread_.join();
    }
  }

  Status bind(const std::string& host, int64_t port);
  void run();
  void stop();

  void log(const std::string& line) const {
    if (log_) log_(line);
  }
  void accept_next();
  void connection_closed(DaemonConnection* connection);
  // On the io thread: a new connection takes a slot of the unauthenticated
  // share, pushing out the oldest stalled holder when the share is full.
  void enter_unauthenticated(DaemonConnection* connection);
  // On the io thread: the connection's head was authorized.
  void authorize(DaemonConnection* connection);
  // On the io thread: takes an authorized slot for the connection, or, when
  // every slot is taken (it was let in before they were), leaves it waiting
  // in line, outside the unauthenticated share, until one frees; whether it
  // got one.
  bool take_authorized_slot(DaemonConnection* connection);
  // On the io thread: whether every authorized slot is taken; accepting
  // waits meanwhile. Those not yet authorized have their own share, kept by
  // `enter_unauthenticated`.
  bool slots_full() const { return authorized_count_ >= limits_.max_connections; }
  bool reserve_body(uint64_t bytes, bool open) {
    std::atomic<uint64_t>& in_flight = open ? open_body_in_flight_ : body_in_flight_;
    uint64_t limit = open ? limits_.max_open_body_bytes_in_flight : limits_.max_body_bytes_in_flight;
    uint64_t now = in_flight.load();
    do {
      if (now + bytes > limit) return false;
    } while (!in_flight.compare_exchange_weak(now, now + bytes));
    return true;
  }
  void release_body(uint64_t bytes, bool open) { (open ? open_body_in_flight_ : body_in_flight_).fetch_sub(bytes); }

  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  asio::steady_timer retry_timer_{io_};
  std::thread thread_;
  DaemonRequestHandler handler_;
  DaemonHeadCheck head_check_;
  DaemonQuickHeadCheck quick_head_check_;
  DaemonLogLine log_;
  DaemonListenerLimits limits_;
  int port_ = 0;
  std::string host_;

  // Held on the io thread, read by a stop from another thread.
  std::mutex mutex_;
  std::condition_variable all_closed_;
  std::set<DaemonConnection*> open_;
  bool accept_paused_ = false;
  // The io thread's own: an accept is waiting (never two at once).
  bool accept_pending_ = false;
  bool stopping_ = false;
  std::atomic<uint64_t> body_in_flight_{0};
  std::atomic<uint64_t> open_body_in_flight_{0};

  // The io thread's own: the connections not yet authorized, oldest first,
  // and how many are authorized.
  std::list<DaemonConnection*> unauthenticated_;
  size_t authorized_count_ = 0;
  // The io thread's own: authorized connections waiting for a slot, in the
  // order they came.
  std::deque<std::shared_ptr<DaemonConnection>> waiting_for_slot_;
};

class DaemonConnection : public std::enable_shared_from_this<DaemonConnection> {
 public:
  DaemonConnection(DaemonListener& owner, tcp::socket socket)
      : owner_(owner), socket_(std::move(socket)), timer_(owner.io_) {}

  void start() {
    close_on_exec(socket_.native_handle());
    std::error_code ec;
    auto remote = socket_.remote_endpoint(ec);
    if (!ec) {
      peer_ = endpoint_text(remote);
      loopback_ = remote.address().is_loopback();
    }
    arm(owner_.limits_.head_deadline);
    read_more();
  }

  // Called on the io thread by a stop after its grace time.
  void abort() {
    {
      std::lock_guard lock(socket_mutex_);
      std::error_code ignored;
      socket_.close(ignored);
    }
    timer_.cancel();
  }

  void closed() {
    if (reserved_) owner_.release_body(reserved_, reserved_open_);
    reserved_ = 0;
  }

  // On the io thread: pushed out of the unauthenticated share.
  void evict() { finish(); }
  // On the io thread: still reading, and nothing came for the stall time.
  bool stalled(std::chrono::steady_clock::time_point now) const {
    return phase_ == Phase::Reading && now - last_progress_ >= owner_.limits_.stalled_after;
  }

  // On the io thread: an authorized slot came free for this waiting one.
  void slot_granted() {
    if (phase_ == Phase::Judging) read_body(false);
  }

  // Kept by the listener while the connection holds an unauthenticated slot.
  std::optional<std::list<DaemonConnection*>::iterator> unauthenticated_slot;
  bool authorized = false;

 private:
  enum class Phase { Reading, Judging, Serving, Writing, Done };

  void arm(std::chrono::milliseconds delay) {
    ++timer_generation_;
    timer_.expires_after(delay);
    timer_.async_wait([self = shared_from_this(), generation = timer_generation_](std::error_code ec) {
      if (ec || generation != self->timer_generation_) return;
      self->deadline_passed();
    });
  }

  void deadline_passed() {
    if (phase_ == Phase::Reading) {
      fail(http_read_timeout_text(read_));
    } else if (phase_ == Phase::Writing) {
      finish();
    }
  }

  void read_more() {
    socket_.async_read_some(asio::buffer(chunk_),
                            [self = shared_from_this()](std::error_code ec, size_t n) { self->on_read(ec, n); });
  }

  void on_read(std::error_code ec, size_t n) {
    if (phase_ != Phase::Reading) return;
    if (ec == asio::error::eof) {
      if (auto whole = finish_http_at_eof(read_); !whole.ok()) return fail(whole.error());
      return complete();
    }
    if (ec) return fail(ec.message());
    last_progress_ = std::chrono::steady_clock::now();
    bool had_head = read_.head_end.has_value();
    auto step = feed_http_bytes(read_, std::string_view(chunk_.data(), n));
    if (!step.ok()) return fail(step.error());
    if (!had_head && read_.head_end) return judge_head();
    if (*step == HttpReadStep::Complete) return complete();
    read_more();
  }

  // The head is in: nothing more is read until it has been judged.
  void judge_head() {
    std::string_view head = std::string_view(read_.buffer).substr(0, *read_.head_end);
    if (auto text = check_http_utf8(head); !text.ok()) return fail(text.error());
    phase_ = Phase::Judging;
    ++timer_generation_;
    timer_.cancel();
    if (!owner_.head_check_) return on_verdict(DaemonHeadVerdict{DaemonHeadAccess::Authorized, {}});
    DaemonRequest request;
    request.peer = peer_;
    request.peer_loopback = loopback_;
    request.http = prepare_http_request(head);
    // A head the quick check decides costs no trip to the pool and back.
    if (owner_.quick_head_check_) {
      std::optional<DaemonHeadVerdict> verdict;
      try {
        verdict = owner_.quick_head_check_(request);
      } catch (const std::exception& e) {
        verdict = internal_error_verdict(e);
      }
      if (verdict) return on_verdict(std::move(*verdict));
    }
    auto listener = owner_.shared_from_this();
    spawn_blocking([listener, self = shared_from_this(), request = std::move(request)]() mutable {
      DaemonHeadVerdict verdict;
      try {
        verdict = listener->head_check_(request);
      } catch (const std::exception& e) {
        verdict = internal_error_verdict(e);
      }
      asio::post(listener->io_,
                 [self, verdict = std::move(verdict)]() mutable { self->on_verdict(std::move(verdict)); });
    });
  }

  void on_verdict(DaemonHeadVerdict verdict) {
    if (phase_ != Phase::Judging) return;
    if (verdict.access == DaemonHeadAccess::Refused) {
      phase_ = Phase::Reading;
      owner_.log("assistant daemon request refused from " + peer_ + ": " + first_line(read_.buffer));
      return reply_now(std::move(verdict.reply));
    }
    bool open = verdict.access == DaemonHeadAccess::Open;
    // Every authorized slot taken: it waits its turn, as in the listen queue.
    if (!open && !owner_.take_authorized_slot(this)) return;
    read_body(open);
  }

  void read_body(bool open) {
    phase_ = Phase::Reading;
    if (read_.announced > 0) {
      if (!owner_.reserve_body(read_.announced, open)) return reply_now(daemon_busy_reply());
      reserved_ = read_.announced;
      reserved_open_ = open;
    }
    arm(owner_.limits_.body_deadline);
    if (read_.body_received() >= read_.announced) return complete();
    read_more();
  }

  static DaemonHeadVerdict internal_error_verdict(const std::exception& e) {
    return DaemonHeadVerdict{DaemonHeadAccess::Refused,
                             json_reply(500, "Internal Server Error", Json{{"error", e.what()}, {"success", false}})};
  }

  static std::string first_line(std::string_view buffer) {
    std::string_view line = buffer.substr(0, buffer.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(line);
  }

  void fail(const std::string& error) {
    owner_.log("assistant daemon request read failed from " + peer_ + ": " + error);
    reply_now(daemon_read_failure_reply(error));
  }

  void complete() {
    if (auto text = check_http_utf8(read_.buffer); !text.ok()) return fail(text.error());
    phase_ = Phase::Serving;
    ++timer_generation_;
    timer_.cancel();
    DaemonRequest request;
    request.peer = peer_;
    request.peer_loopback = loopback_;
    request.http = prepare_http_request(read_.buffer);
    read_.buffer.clear();
    read_.buffer.shrink_to_fit();
    owner_.log("assistant daemon request from " + peer_ + ": " + request.http.request_line);
    auto listener = owner_.shared_from_this();
    spawn_blocking([listener, self = shared_from_this(), request = std::move(request)]() mutable {
      std::string reply;
      t_serving_listener = listener.get();
      try {
        reply = listener->handler_(request);
      } catch (const std::exception& e) {
        reply = json_reply(500, "Internal Server Error", Json{{"error", e.what()}, {"success", false}});
      }
      t_serving_listener = nullptr;
      size_t sent = self->send_at_once(reply);
      asio::post(listener->io_,
                 [self, reply = std::move(reply), sent]() mutable { self->reply_rest(std::move(reply), sent); });
    });
  }

  // On the pool thread, while the connection is being served (nothing else
  // uses the socket then, but a stop's abort may close it): as much of the
  // reply as the socket takes without waiting. When it took all, the write
  // side is shut at once, so the client has its answer without waiting for
  // the io thread; that thread closes the connection afterwards.
  size_t send_at_once(const std::string& reply) {
    std::lock_guard lock(socket_mutex_);
    if (!socket_.is_open()) return reply.size();
    const int fd = socket_.native_handle();
    size_t sent = 0;
    while (sent < reply.size()) {
      ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return sent;
      // The client is gone: nothing more to write.
      return reply.size();
    }
    ::shutdown(fd, SHUT_WR);
    return sent;
  }

  // Back on the io thread: what the pool thread could not write goes out
  // under the reply deadline; then the connection closes.
  void reply_rest(std::string reply, size_t sent) {
    if (phase_ == Phase::Writing || phase_ == Phase::Done) return;
    if (sent >= reply.size()) return finish();
    phase_ = Phase::Writing;
    reply_ = std::move(reply);
    arm(owner_.limits_.write_deadline);
    asio::async_write(socket_, asio::buffer(reply_.data() + sent, reply_.size() - sent),
                      [self = shared_from_this()](std::error_code, size_t) { self->finish(); });
  }

  void reply_now(std::string bytes) {
    if (phase_ == Phase::Writing || phase_ == Phase::Done) return;
    phase_ = Phase::Writing;
    reply_ = std::move(bytes);
    arm(owner_.limits_.write_deadline);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this()](std::error_code, size_t) { self->finish(); });
  }

  void finish() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    ++timer_generation_;
    timer_.cancel();
    {
      std::lock_guard lock(socket_mutex_);
      std::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_both, ignored);
      socket_.close(ignored);
    }
    owner_.connection_closed(this);
  }

  DaemonListener& owner_;
  // Held by whoever writes or closes the socket from another thread than
  // the io thread's own asynchronous work.
  std::mutex socket_mutex_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  uint64_t timer_generation_ = 0;
  Phase phase_ = Phase::Reading;
  HttpReadState read_;
  std::array<char, 4096> chunk_{};
  std::string peer_ = "unknown";
  bool loopback_ = false;
  uint64_t reserved_ = 0;
  bool reserved_open_ = false;
  std::chrono::steady_clock::time_point last_progress_ = std::chrono::steady_clock::now();
  std::string reply_;
};

void DaemonListener::accept_next() {
  if (accept_pending_) return;
  accept_pending_ = true;
  acceptor_.async_accept([self = shared_from_this()](std::error_code ec, tcp::socket socket) {
    self->accept_pending_ = false;
    if (!self->acceptor_.is_open()) return;
    if (ec == asio::error::operation_aborted) {
      // Withdrawn while every slot was taken; there has been room since.
      bool paused;
      {
        std::lock_guard lock(self->mutex_);
        paused = self->accept_paused_ || self->stopping_;
      }
      if (!paused) self->accept_next();
      return;
    }
    if (ec) {
      self->log("assistant daemon listener error: " + ec.message());
      self->retry_timer_.expires_after(std::chrono::milliseconds(500));
      self->retry_timer_.async_wait([self](std::error_code wait_ec) {
        if (!wait_ec) self->accept_next();
      });
      return;
    }
    auto connection = std::make_shared<DaemonConnection>(*self, std::move(socket));
    {
      std::lock_guard lock(self->mutex_);
      self->open_.insert(connection.get());
    }
    self->enter_unauthenticated(connection.get());
    bool pause = self->slots_full();
    {
      std::lock_guard lock(self->mutex_);
      self->accept_paused_ = pause;
    }
    connection->start();
    // While every slot is taken, new clients wait in the listen queue.
    if (!pause) self->accept_next();
  });
}

void DaemonListener::enter_unauthenticated(DaemonConnection* connection) {
  const size_t share = limits_.max_unauthenticated_connections;
  if (unauthenticated_.size() >= share) {
    DaemonConnection* pushed_out = nullptr;
    auto now = std::chrono::steady_clock::now();
    for (DaemonConnection* holder : unauthenticated_) {
      if (holder->stalled(now)) {
        pushed_out = holder;
        break;
      }
    }
    if (!pushed_out && unauthenticated_.size() >= 4 * share) pushed_out = unauthenticated_.front();
    // Its close takes it off the list.
    if (pushed_out) pushed_out->evict();
  }
  connection->unauthenticated_slot = unauthenticated_.insert(unauthenticated_.end(), connection);
}

void DaemonListener::authorize(DaemonConnection* connection) {
  if (connection->authorized) return;
  if (connection->unauthenticated_slot) {
    unauthenticated_.erase(*connection->unauthenticated_slot);
    connection->unauthenticated_slot.reset();
  }
  connection->authorized = true;
  ++authorized_count_;
  if (!slots_full()) return;
  // The accept already waiting is withdrawn, so the next client waits in the
  // listen queue until a connection closes.
  {
    std::lock_guard lock(mutex_);
    if (accept_paused_ || stopping_) return;
    accept_paused_ = true;
  }
  std::error_code ignored;
  acceptor_.cancel(ignored);
}

bool DaemonListener::take_authorized_slot(DaemonConnection* connection) {
  if (connection->authorized || authorized_count_ < limits_.max_connections) {
    authorize(connection);
    return true;
  }
  if (connection->unauthenticated_slot) {
    unauthenticated_.erase(*connection->unauthenticated_slot);
    connection->unauthenticated_slot.reset();
  }
  waiting_for_slot_.push_back(connection->shared_from_this());
  return false;
}

void DaemonListener::connection_closed(DaemonConnection* connection) {
  connection->closed();
  std::erase_if(waiting_for_slot_, [&](const auto& waiting) { return waiting.get() == connection; });
  if (connection->unauthenticated_slot) {
    unauthenticated_.erase(*connection->unauthenticated_slot);
    connection->unauthenticated_slot.reset();
  }
  if (connection->authorized) {
    connection->authorized = false;
    --authorized_count_;
  }
  // The slot goes to the first authorized connection waiting for one.
  while (!waiting_for_slot_.empty() && authorized_count_ < limits_.max_connections) {
    std::shared_ptr<DaemonConnection> next = std::move(waiting_for_slot_.front());
    waiting_for_slot_.pop_front();
    authorize(next.get());
    asio::post(io_, [next] { next->slot_granted(); });
  }
  bool resume = false;
  bool ended = false;
  {
    std::lock_guard lock(mutex_);
    open_.erase(connection);
    if (accept_paused_ && !stopping_ && !slots_full()) {
      accept_paused_ = false;
      resume = true;
    }
    ended = stopping_ && open_.empty();
  }
  if (ended) {
    all_closed_.notify_all();
    work_.reset();
  }
  if (resume) accept_next();
}

Status DaemonListener::bind(const std::string& host, int64_t port) {
  if (port < 0 || port > 65535) return Error{"invalid socket address: " + host + ":" + std::to_string(port)};
  tcp::resolver resolver(io_);
  std::error_code ec;
  auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
  if (ec) return Error{ec.message()};
  std::string last_error = "no address to bind";
  for (const auto& entry : results) {
    std::error_code step;
    acceptor_.open(entry.endpoint().protocol(), step);
    if (!step) close_on_exec(acceptor_.native_handle());
    if (!step) acceptor_.set_option(tcp::acceptor::reuse_address(true), step);
    if (!step) acceptor_.bind(entry.endpoint(), step);
    if (!step) acceptor_.listen(kDaemonListenBacklog, step);
    if (!step) {
      port_ = acceptor_.local_endpoint(step).port();
      host_ = host;
      return {};
    }
    last_error = step.message();
    std::error_code ignored;
    acceptor_.close(ignored);
  }
  return Error{last_error};
}

void DaemonListener::run() {
  accept_next();
  thread_ = std::thread([self = shared_from_this()] { self->io_.run(); });
}

void DaemonListener::stop() {
  bool from_own_request = t_serving_listener == this;
  asio::post(io_, [this] {
    if (acceptor_.is_open()) {
      std::error_code ignored;
      acceptor_.close(ignored);
      retry_timer_.cancel();
      log("assistant daemon stopped");
    }
    // Those waiting for a slot were never served: they go at once.
    std::deque<std::shared_ptr<DaemonConnection>> waiting;
    waiting.swap(waiting_for_slot_);
    for (const auto& connection : waiting) connection->evict();
    bool ended;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ended = open_.empty();
    }
    if (ended) {
      all_closed_.notify_all();
      work_.reset();
    }
  });
  // A stop sent through this listener's own routes cannot wait for itself:
  // its request is answered, then the io thread runs out of work and ends.
  if (from_own_request) return;
  {
    std::unique_lock lock(mutex_);
    all_closed_.wait_for(lock, limits_.stop_grace, [this] { return stopping_ && open_.empty(); });
  }
  asio::post(io_, [this] {
    std::set<DaemonConnection*> left;
    {
      std::lock_guard lock(mutex_);
      left = open_;
    }
    for (DaemonConnection* connection : left) connection->abort();
    work_.reset();
    io_.stop();
  });
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

Status check_loopback_host(const std::string& host) {
  std::string refusal = "assistant daemon only listens on loopback addresses: " + host;
  std::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (!ec) return address.is_loopback() ? Status{} : Status{Error{refusal}};
  asio::io_context io;
  tcp::resolver resolver(io);
  auto results = resolver.resolve(host, "0", ec);
  if (ec || results.empty()) return Error{refusal};
  for (const auto& entry : results) {
    if (!entry.endpoint().address().is_loopback()) return Error{refusal};
  }
  return {};
}

Result<std::shared_ptr<DaemonListener>> start_daemon_listener(const std::string& host, int64_t port,
                                                              DaemonRequestHandler handler, DaemonLogLine log,
                                                              DaemonListenerLimits limits, DaemonHeadCheck head_check,
                                                              DaemonQuickHeadCheck quick_head_check) {
  if (auto loopback = check_loopback_host(host); !loopback.ok()) return Error{loopback.error()};
  auto listener = std::make_shared<DaemonListener>(std::move(handler), std::move(log), limits, std::move(head_check),
                                                   std::move(quick_head_check));
  if (auto bound = listener->bind(host, port); !bound.ok()) return Error{bound.error()};
  make_room_for_connections(limits);
  listener->log("assistant daemon listening on http://" + host + ":" + std::to_string(listener->port_));
  try {
    listener->run();
  } catch (const std::system_error& e) {
    return Error{std::string("assistant daemon listener thread could not start: ") + e.what()};
  }
  return listener;
}

int daemon_listener_port(const DaemonListener& listener) { return listener.port_; }

void stop_daemon_listener(DaemonListener& listener) { listener.stop(); }

bool serving_daemon_request_of(const DaemonListener& listener) { return t_serving_listener == &listener; }

}  // namespace zarvo
