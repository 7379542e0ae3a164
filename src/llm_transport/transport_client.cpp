// libcurl clients, the HTTP/1.1 memory and the one POST of an attempt.
#include "llm_transport/transport_client.h"

#include <curl/curl.h>

#include <array>
#include <map>
#include <mutex>

#include "core/lock.h"
#include "helpers/flatten_newlines.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "http_utils/curl_easy.h"
#include "http_utils/http_helpers.h"
#include "llm_transport/provider_quirks.h"
#include "logging/host_log.h"
#include "official_support/official_session.h"

namespace zarvo {

struct TransportClient {
  bool http1 = false;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

namespace {

using Clock = std::chrono::steady_clock;

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<TransportClient*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) { static_cast<TransportClient*>(user)->locks[data].unlock(); }

Result<TransportClient*> build_client(bool http1) {
  ZARVO_TRY_STATUS(curl_global_ready());
  auto client = std::make_unique<TransportClient>();
  client->http1 = http1;
  client->share = curl_share_init();
  if (!client->share) return Error{"openai transport client initialization failed"};
  // Connections and DNS answers are pooled across every request of a client.
  curl_share_setopt(client->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(client->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(client->share, CURLSHOPT_USERDATA, client.get());
  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(client->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return client.release();
}

struct ClientCells {
  std::mutex mutex;
  std::array<TransportClient*, 2> cells{nullptr, nullptr};
};

ClientCells& client_cells() {
  static ClientCells* cells = new ClientCells();  // lives for the whole process
  return *cells;
}

Guarded<std::map<std::string, bool>>& preference_memory() {
  static auto* memory = new Guarded<std::map<std::string, bool>>(broken_lock_text("transport preference"));
  return *memory;
}

bool needs_identity_encoding(const ProviderQuirks& quirks) {
  if (quirks.family == ProviderFamily::minimax) return true;
  const std::string& key = quirks.provider_key;
  std::string official_host = url_origin(kOfficialHostCn).substr(std::string("https://").size());
  std::string global_host = url_origin(kOfficialHostGlobal).substr(std::string("https://").size());
  for (const std::string& needle : {std::string("qwen"), std::string("dashscope"), official_host, global_host}) {
    if (key.find(needle) != std::string::npos) return true;
  }
  return false;
}

bool curl_connect_failure(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
         code == CURLE_SSL_CONNECT_ERROR;
}

// The longest wait for body bytes before a cancel and the limits are looked
// at again.
constexpr std::chrono::milliseconds kBodyReadWait{250};

int64_t elapsed_since(int64_t start_ms) {
  int64_t elapsed = now_millis() - start_ms;
  return elapsed < 0 ? 0 : elapsed;
}

}  // namespace

// One libcurl transfer on its own multi handle, driven by the reader.
struct TransportResponse::Transfer {
  CURLM* multi = nullptr;
  CurlEasy easy;
  std::string url;
  std::string pending;
  bool head_done = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  bool http1 = false;
  Clock::time_point last_activity = Clock::now();
  std::chrono::milliseconds stall_limit = kDefaultStallLimit;
  std::chrono::milliseconds error_body_time_limit = kDefaultErrorBodyTimeLimit;
  std::function<bool()> cancelled;

  bool cancel_requested() const { return cancelled && cancelled(); }

  explicit Transfer(CurlEasy handle) : easy(std::move(handle)) {}

  ~Transfer() {
    if (multi) {
      curl_multi_remove_handle(multi, easy.handle());
      curl_multi_cleanup(multi);
    }
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->pending.append(data, size * count);
    self->last_activity = Clock::now();
    self->head_done = true;
    return size * count;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->last_activity = Clock::now();
    std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
      // Interim 1xx answers are followed by the real head.
      if (self->easy.response_code() >= 200) self->head_done = true;
    }
    return size * count;
  }

  uint16_t status() const { return static_cast<uint16_t>(easy.response_code()); }

  // One round of work: up to `wait` for socket activity, then progress.
  void pump(std::chrono::milliseconds wait) {
    int running = 0;
    curl_multi_perform(multi, &running);
    collect();
    if (finished || !pending.empty()) return;
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    curl_multi_perform(multi, &running);
    collect();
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

  bool stalled() const { return Clock::now() - last_activity > stall_limit; }

  ClientFailure failure(bool in_body) const {
    ClientFailure out;
    out.curl_code = result;
    out.message = easy.failure_detail(result);
    out.timeout = result == CURLE_OPERATION_TIMEDOUT;
    out.connect = curl_connect_failure(result);
    out.during_request = !in_body;
    out.during_body = in_body;
    out.decode = result == CURLE_BAD_CONTENT_ENCODING;
    out.url = url;
    out.causes.push_back(curl_easy_strerror(result));
    return out;
  }

  ClientFailure stall_failure(bool in_body) const {
    ClientFailure out;
    out.message = "operation timed out: no data from the server for " + std::to_string(stall_limit.count()) + " ms";
    out.timeout = true;
    out.during_request = !in_body;
    out.during_body = in_body;
    out.url = url;
    return out;
  }
};

TransportResponse::TransportResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
TransportResponse::~TransportResponse() = default;
TransportResponse::TransportResponse(TransportResponse&&) noexcept = default;
TransportResponse& TransportResponse::operator=(TransportResponse&&) noexcept = default;

uint16_t TransportResponse::status() const { return transfer_->status(); }
const std::string& TransportResponse::url() const { return transfer_->url; }

BodyChunk TransportResponse::read_chunk(std::chrono::milliseconds wait) {
  Transfer& t = *transfer_;
  BodyChunk chunk;
  if (t.pending.empty() && !t.finished) t.pump(wait);
  if (!t.pending.empty()) {
    chunk.kind = BodyChunk::Kind::data;
    chunk.bytes.swap(t.pending);
    return chunk;
  }
  if (t.finished) {
    if (t.result == CURLE_OK) {
      chunk.kind = BodyChunk::Kind::end;
    } else {
      chunk.kind = BodyChunk::Kind::error;
      chunk.error = transport_error_from_client(t.failure(true), t.http1);
    }
    return chunk;
  }
  if (t.stalled()) {
    chunk.kind = BodyChunk::Kind::error;
    chunk.error = transport_error_from_client(t.stall_failure(true), t.http1);
    return chunk;
  }
  chunk.kind = BodyChunk::Kind::waiting;
  return chunk;
}

Result<std::string> TransportResponse::read_all_text(OpenAiTransportError* error) {
  auto fail = [&](OpenAiTransportError failure) -> Result<std::string> {
    std::string message = failure.message;
    if (error) *error = std::move(failure);
    return Error{std::move(message)};
  };
  std::string text;
  for (;;) {
    if (transfer_->cancel_requested()) return fail(cancelled_transport_error(transfer_->http1));
    BodyChunk chunk = read_chunk(kBodyReadWait);
    switch (chunk.kind) {
      case BodyChunk::Kind::data:
        if (chunk.bytes.size() > kModelAnswerLimit - text.size())
          return fail(new_transport_error(TransportFaultKind::parse, transfer_->http1,
                                          "response body larger than " + std::to_string(kModelAnswerLimit) +
                                              " bytes refused"));
        text += chunk.bytes;
        break;
      case BodyChunk::Kind::waiting:
        break;
      case BodyChunk::Kind::end:
        return text;
      case BodyChunk::Kind::error:
        return fail(std::move(chunk.error));
    }
  }
}

Result<std::string> TransportResponse::read_error_text(OpenAiTransportError* error) {
  const Clock::time_point deadline = Clock::now() + transfer_->error_body_time_limit;
  std::string text;
  while (text.size() < kErrorBodyKeep && Clock::now() < deadline) {
    if (transfer_->cancel_requested()) {
      OpenAiTransportError failure = cancelled_transport_error(transfer_->http1);
      if (error) *error = failure;
      return Error{failure.message};
    }
    BodyChunk chunk = read_chunk(kBodyReadWait);
    if (chunk.kind == BodyChunk::Kind::data) {
      text.append(chunk.bytes, 0, kErrorBodyKeep - text.size());
    } else if (chunk.kind != BodyChunk::Kind::waiting) {
      break;
    }
  }
  return text;
}

Result<TransportClient*> openai_transport_client(bool http1) {
  ClientCells& cells = client_cells();
  {
    std::lock_guard lock(cells.mutex);
    if (TransportClient* client = cells.cells[http1]) return client;
  }
  auto built = build_client(http1);
  if (!built.ok()) return built;
  std::lock_guard lock(cells.mutex);
  if (!cells.cells[http1]) {
    cells.cells[http1] = *built;
  } else {
    // Another thread stored one first; this one is dropped.
    curl_share_cleanup((*built)->share);
    delete *built;
  }
  if (TransportClient* client = cells.cells[http1]) return client;
  return Error{"openai transport client initialization failed"};
}

std::string transport_preference_key(const ResolvedModelSettings& settings) {
  return text_ascii_lower(trim_trailing_slashes(settings.base_url)) + "::" +
         text_ascii_lower(trim_view(settings.model));
}

bool transport_http1_preferred(const ResolvedModelSettings& settings) {
  bool fallback = detect_provider_quirks(settings).family == ProviderFamily::minimax;
  std::string key = transport_preference_key(settings);
  auto found = preference_memory().with([&](std::map<std::string, bool>& memory) -> std::optional<bool> {
    auto it = memory.find(key);
    if (it == memory.end()) return std::nullopt;
    return it->second;
  });
  if (!found.ok() || !*found) return fallback;
  return **found;
}

void remember_transport_http1(const ResolvedModelSettings& settings) {
  std::string key = transport_preference_key(settings);
  (void)preference_memory().with([&](std::map<std::string, bool>& memory) { memory[key] = true; });
}

bool body_requests_stream(const Json& body) {
  if (!body.is_object()) return false;
  auto it = body.find("stream");
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

std::string chat_completions_url(const std::string& base_url) {
  return trim_trailing_slashes(base_url) + "/chat/completions";
}

std::vector<std::pair<std::string, std::string>> openai_request_headers(const OpenAiTransportRequest& request) {
  ProviderQuirks quirks = detect_provider_quirks(request.settings);
  bool stream = body_requests_stream(request.body);
  std::vector<std::pair<std::string, std::string>> headers;
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("Accept", stream ? "text/event-stream" : "application/json");
  if (needs_identity_encoding(quirks)) {
    headers.emplace_back("Accept-Encoding", "identity");
    headers.emplace_back("Connection", "keep-alive");
  }
  if (request.settings.api_key) {
    std::string key = trim_text(*request.settings.api_key);
    if (!key.empty()) headers.emplace_back("Authorization", "Bearer " + key);
  }
  return headers;
}

std::string http_client_error_diagnostic(const ClientFailure& failure) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string text = "message=" + failure.message;
  text += std::string(" | flags=timeout:") + flag(failure.timeout) + " connect:" + flag(failure.connect) +
          " request:" + flag(failure.during_request) + " body:" + flag(failure.during_body) +
          " decode:" + flag(failure.decode) + " status:" + flag(failure.status.has_value());
  if (failure.status) text += " | http_status=" + std::to_string(*failure.status);
  if (!failure.url.empty()) text += " | error_url=" + failure.url;
  for (size_t i = 0; i < failure.causes.size(); ++i)
    text += " | source[" + std::to_string(i + 1) + "]=" + failure.causes[i];
  return text;
}

OpenAiTransportError transport_error_from_client(const ClientFailure& failure, bool http1) {
  OpenAiTransportError error;
  error.message = failure.message;
  error.raw = http_client_error_diagnostic(failure);
  error.status = failure.status;
  error.http1 = http1;
  // The diagnostic's flag list always spells "timeout:" and "connect:", so
  // the kind is read from the failure's own texts, not from the flags.
  std::string texts = failure.message;
  for (const auto& cause : failure.causes) texts += " | " + cause;
  error.kind = failure.timeout ? TransportFaultKind::timeout : transport_fault_kind(texts);
  return error;
}

std::variant<TransportResponse, OpenAiTransportError> openai_transport_request(const OpenAiTransportRequest& request) {
  std::string url = chat_completions_url(request.settings.base_url);
  bool stream = body_requests_stream(request.body);
  bool has_timeout = request.timeout_secs && *request.timeout_secs > 0;
  std::string timeout_label = has_timeout ? std::to_string(*request.timeout_secs) : "client-default";
  int64_t start_ms = now_millis();

  auto client = openai_transport_client(request.http1);
  if (!client.ok()) return new_transport_error(TransportFaultKind::unknown, request.http1, client.error());

  constexpr const char* kInitFailure = "openai transport client initialization failed";
  auto handle = CurlEasy::create(kInitFailure);
  if (!handle.ok()) return new_transport_error(TransportFaultKind::unknown, request.http1, handle.error());
  auto transfer = std::make_unique<TransportResponse::Transfer>(std::move(handle).value());
  transfer->url = url;
  transfer->http1 = request.http1;
  transfer->stall_limit = request.stall_limit;
  transfer->error_body_time_limit = request.error_body_time_limit;
  transfer->cancelled = request.cancelled;
  transfer->multi = curl_multi_init();
  if (!transfer->multi) return new_transport_error(TransportFaultKind::unknown, request.http1, kInitFailure);

  for (const auto& [name, value] : openai_request_headers(request)) transfer->easy.add_header(name + ": " + value);
  // A large body must not wait for "100 Continue".
  transfer->easy.add_header("Expect:");
  std::string body_text = json_compact_text(request.body);

  CURL* easy = transfer->easy.handle();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
  curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body_text.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, (*client)->share);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 30L);
  if (request.http1) curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  if (has_timeout) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(*request.timeout_secs));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransportResponse::Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransportResponse::Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_multi_add_handle(transfer->multi, easy);

  transfer->last_activity = Clock::now();
  std::optional<ClientFailure> failure;
  while (!transfer->head_done) {
    if (request.cancelled && request.cancelled())
      return cancelled_transport_error(request.http1);
    transfer->pump(std::chrono::milliseconds(250));
    if (transfer->stalled() && !transfer->head_done) failure = transfer->stall_failure(false);
    if (failure) break;
  }
  if (!failure && transfer->finished && transfer->result != CURLE_OK && transfer->status() == 0)
    failure = transfer->failure(false);

  if (failure) {
    std::string diagnostic = flatten_newlines(http_client_error_diagnostic(*failure), 1200);
    log_trace(request.state, "[runtime][transport][openai][" + request.label + "] request-error model=" +
                                 request.settings.model + " transport=" + std::string(transport_label(request.http1)) +
                                 " stream=" + (stream ? "true" : "false") +
                                 " elapsed=" + std::to_string(elapsed_since(start_ms)) + "ms timeout=" +
                                 timeout_label + " url=" + url + " diagnostic=" + diagnostic);
    return transport_error_from_client(*failure, request.http1);
  }
  return TransportResponse(std::move(transfer));
}

}  // namespace zarvo
