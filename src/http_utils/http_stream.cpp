// The pumped exchange on its own multi handle.
#include "http_utils/http_stream.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "core/cancel_scope.h"
#include "http_utils/curl_easy.h"
#include "http_utils/http_exchange_setup.h"

namespace zarvo {

struct HttpConnectionPool {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

namespace {

using Clock = std::chrono::steady_clock;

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
  const std::atomic<bool>* cancel = nullptr;
  std::string body;
  std::string pending;
  bool head_done = false;
  bool finished = false;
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
    // Interim 1xx answers are followed by the real head.
    if ((line == "\r\n" || line == "\n") && self->easy.response_code() >= 200) self->head_done = true;
    return size * count;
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
  ZARVO_TRY_ASSIGN(CurlEasy easy, CurlEasy::create(kInitFailure));
  auto state = std::make_unique<State>(std::move(easy));
  state->cancel = request.cancel;
  state->multi = curl_multi_init();
  if (!state->multi) return Error{kInitFailure};
  // The gate would outlive the request, which the stream does not keep.
  if (request.may_connect) return Error{"a stream takes no connection gate"};
  CURL* h = state->easy.handle();
  set_up_request(state->easy, request);
  if (options.pool) curl_easy_setopt(h, CURLOPT_SHARE, options.pool->share);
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
