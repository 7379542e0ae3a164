// The pumped exchange on its own multi handle.
#include "http_utils/http_stream.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/cancel_scope.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_easy.h"
#include "http_utils/http_exchange_setup.h"

namespace zarvo {

namespace {

using Clock = std::chrono::steady_clock;

// A connection opened ahead to the address the last stream reached, for a
// server that closes each connection after its answer (see
// `open_next_connection`).
struct WarmSocket {
  int fd = -1;
  sockaddr_storage address{};
  socklen_t length = 0;
  Clock::time_point opened;
};

// Past this age a connection opened ahead is closed unused: a server may
// drop a connection that says nothing for long.
constexpr auto kWarmSocketAge = std::chrono::seconds(10);
// How long a stream waits for a connection opened ahead that is still
// being made before it makes its own.
constexpr auto kWarmSocketConnectWait = std::chrono::milliseconds(100);

}  // namespace

struct HttpConnectionPool {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex warm_mutex;
  WarmSocket warm;
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HttpConnectionPool*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<HttpConnectionPool*>(user)->locks[data].unlock();
}

bool connect_failure(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
         code == CURLE_SSL_CONNECT_ERROR;
}

bool same_address(const sockaddr* address, socklen_t length, const WarmSocket& warm) {
  if (warm.fd < 0 || address->sa_family != warm.address.ss_family) return false;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    const auto* b = reinterpret_cast<const sockaddr_in*>(&warm.address);
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    const auto* b = reinterpret_cast<const sockaddr_in6*>(&warm.address);
    return a->sin6_port == b->sin6_port && a->sin6_scope_id == b->sin6_scope_id &&
           std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
  }
  return false;
}

// Connected by now (or within the short wait), with no failure and nothing
// from the server on it: a peer that closed it, refused it or spoke first
// makes it useless for a new request.
bool warm_socket_usable(int fd) {
  const auto deadline = Clock::now() + kWarmSocketConnectWait;
  pollfd ready{fd, POLLOUT | POLLIN | POLLRDHUP, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int n = ::poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    break;
  }
  if (ready.revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP | POLLNVAL)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return (ready.revents & POLLOUT) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// The pool's connection opened ahead when it goes to `address` and can still
// be used, else -1 (one that is old or broken is closed on the way).
int take_warm_socket(HttpConnectionPool& pool, const sockaddr* address, socklen_t length) {
  WarmSocket warm;
  {
    std::lock_guard lock(pool.warm_mutex);
    if (pool.warm.fd < 0) return -1;
    const bool old = Clock::now() - pool.warm.opened > kWarmSocketAge;
    if (!old && !same_address(address, length, pool.warm)) return -1;
    std::swap(warm, pool.warm);
    if (old) {
      ::close(warm.fd);
      return -1;
    }
  }
  if (warm_socket_usable(warm.fd)) return warm.fd;
  ::close(warm.fd);
  return -1;
}

}  // namespace

Result<HttpConnectionPool*> make_http_connection_pool() {
  ZARVO_TRY_STATUS(curl_global_ready());
  auto pool = std::make_unique<HttpConnectionPool>();
  pool->share = curl_share_init();
  if (!pool->share) return Error{"HTTP connection pool could not be created"};
  curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get());
  curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return pool.release();
}

struct HttpStream::State {
  explicit State(CurlEasy handle) : easy(std::move(handle)) {}
  ~State() {
    if (multi) {
      curl_multi_remove_handle(multi, easy.handle());
      curl_multi_cleanup(multi);
    }
  }

  CurlEasy easy;
  CURLM* multi = nullptr;
  HttpConnectionPool* pool = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::string body;
  std::string pending;
  bool head_done = false;
  bool finished = false;
  // The answer said "Connection: close", and whether the next connection
  // was opened ahead already.
  bool server_closes = false;
  bool next_opened = false;
  // The connection opened ahead that this stream took, which libcurl is
  // told is connected (a libcurl that connects it again all the same finds
  // its connect done and goes on).
  int taken_warm_fd = -1;
  CURLcode result = CURLE_OK;
  Clock::time_point last_activity = Clock::now();

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    self->pending.append(data, size * count);
    self->last_activity = Clock::now();
    self->head_done = true;
    return size * count;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<State*>(user);
    self->last_activity = Clock::now();
    std::string_view line(data, size * count);
    if (says_connection_close(line)) self->server_closes = true;
    // Interim 1xx answers are followed by the real head.
    if ((line == "\r\n" || line == "\n") && self->easy.response_code() >= 200) self->head_done = true;
    return size * count;
  }

  static bool says_connection_close(std::string_view line) {
    const std::string lower = text_ascii_lower(line);
    constexpr std::string_view kName = "connection:";
    return lower.starts_with(kName) && lower.find("close", kName.size()) != std::string::npos;
  }

  // Every socket of the stream's pooled connections: the one opened ahead
  // when it goes where libcurl is about to connect, else a new one.
  static curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* self = static_cast<State*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && self->pool) {
      const int warm = take_warm_socket(*self->pool, &address->addr, static_cast<socklen_t>(address->addrlen));
      if (warm >= 0) {
        self->taken_warm_fd = warm;
        return warm;
      }
    }
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
  }

  static int on_socket_options(void* user, curl_socket_t fd, curlsocktype) {
    auto* self = static_cast<State*>(user);
    if (fd != self->taken_warm_fd) return CURL_SOCKOPT_OK;
    self->taken_warm_fd = -1;
    return CURL_SOCKOPT_ALREADY_CONNECTED;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<State*>(user);
    return (self->cancel && self->cancel->load()) || cancel_requested() ? 1 : 0;
  }

  void collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        finished = true;
        result = message->data.result;
        head_done = true;
      }
    }
  }
};

Result<std::unique_ptr<HttpStream>> HttpStream::start(const HttpExchangeRequest& request,
                                                      const HttpStreamOptions& options) {
  constexpr const char* kInitFailure = "HTTP client could not be created";
  if (auto reason = unsent_address_reason(request, false)) return Error{*reason};
  ZARVO_TRY_ASSIGN(CurlEasy easy, CurlEasy::create(kInitFailure));
  auto state = std::make_unique<State>(std::move(easy));
  state->cancel = request.cancel;
  state->pool = options.pool;
  state->multi = curl_multi_init();
  if (!state->multi) return Error{kInitFailure};
  // The gate would outlive the request, which the stream does not keep.
  if (request.may_connect) return Error{"a stream takes no connection gate"};
  CURL* h = state->easy.handle();
  set_up_request(state->easy, request);
  if (options.pool) {
    curl_easy_setopt(h, CURLOPT_SHARE, options.pool->share);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &State::on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, state.get());
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &State::on_socket_options);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, state.get());
  }
  if (options.max_connection_age_seconds > 0)
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, options.max_connection_age_seconds);
  if (options.keep_alive_idle_seconds > 0) {
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, options.keep_alive_idle_seconds);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, options.keep_alive_idle_seconds);
  }
  if (options.http1_only) curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &State::on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, state.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &State::on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, state.get());
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &State::on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, state.get());
  curl_multi_add_handle(state->multi, h);
  state->last_activity = Clock::now();
  return std::unique_ptr<HttpStream>(new HttpStream(std::move(state)));
}

HttpStream::HttpStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpStream::~HttpStream() = default;

void HttpStream::pump(std::chrono::milliseconds wait) {
  State& s = *state_;
  int running = 0;
  curl_multi_perform(s.multi, &running);
  s.collect();
  if (s.finished || !s.pending.empty()) return;
  curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  curl_multi_perform(s.multi, &running);
  s.collect();
}

bool HttpStream::head_done() const { return state_->head_done; }
bool HttpStream::finished() const { return state_->finished; }
bool HttpStream::succeeded() const { return state_->finished && state_->result == CURLE_OK; }

std::string HttpStream::take_pending() {
  std::string out;
  out.swap(state_->pending);
  return out;
}

bool HttpStream::has_pending() const { return !state_->pending.empty(); }
long HttpStream::status() const { return state_->easy.response_code(); }
std::chrono::steady_clock::time_point HttpStream::last_activity() const { return state_->last_activity; }
void HttpStream::touch() { state_->last_activity = Clock::now(); }

void HttpStream::open_next_connection() {
  State& s = *state_;
  if (!s.pool || !s.server_closes || s.next_opened) return;
  s.next_opened = true;
  CURL* h = s.easy.handle();
  char* ip = nullptr;
  long port = 0;
  if (curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip || !*ip) return;
  if (curl_easy_getinfo(h, CURLINFO_PRIMARY_PORT, &port) != CURLE_OK || port <= 0 || port > 65535) return;
  WarmSocket warm;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&warm.address); ::inet_pton(AF_INET, ip, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    warm.length = sizeof(sockaddr_in);
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&warm.address);
             ::inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    warm.length = sizeof(sockaddr_in6);
  } else {
    return;
  }
  warm.fd = ::socket(warm.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (warm.fd < 0) return;
  const int one = 1;
  (void)::setsockopt(warm.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(warm.fd, reinterpret_cast<const sockaddr*>(&warm.address), warm.length) != 0 && errno != EINPROGRESS) {
    ::close(warm.fd);
    return;
  }
  warm.opened = Clock::now();
  std::lock_guard lock(s.pool->warm_mutex);
  if (s.pool->warm.fd >= 0) ::close(s.pool->warm.fd);
  s.pool->warm = warm;
}

HttpStreamFailure HttpStream::failure() const {
  const CURLcode result = state_->result;
  HttpStreamFailure out;
  out.detail = state_->easy.failure_detail(result);
  out.code_text = curl_easy_strerror(result);
  out.code = result;
  out.timed_out = result == CURLE_OPERATION_TIMEDOUT;
  out.connect_failed = connect_failure(result);
  out.bad_encoding = result == CURLE_BAD_CONTENT_ENCODING;
  return out;
}

}  // namespace zarvo
