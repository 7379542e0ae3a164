// Pooled clients, the HTTP/1.1 memory and the one POST of an attempt.
#include "llm_transport/transport_client.h"

#include <array>
#include <map>
#include <mutex>

#include "core/lock.h"
#include "helpers/flatten_newlines.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "http_utils/http_stream.h"
#include "http_utils/http_helpers.h"
#include "llm_transport/provider_quirks.h"
#include "logging/host_log.h"
#include "official_support/official_session.h"

namespace zarvo {

struct TransportClient {
  bool http1 = false;
  HttpConnectionPool* pool = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

Result<TransportClient*> build_client(bool http1) {
  auto pool = make_http_connection_pool();
  if (!pool.ok()) return Error{"openai transport client initialization failed"};
  auto client = std::make_unique<TransportClient>();
  client->http1 = http1;
  // Connections and DNS answers are pooled across every request of a client.
  client->pool = *pool;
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

// The longest wait for body bytes before a cancel and the limits are looked
// at again.
constexpr std::chrono::milliseconds kBodyReadWait{250};

int64_t elapsed_since(int64_t start_ms) {
  int64_t elapsed = now_millis() - start_ms;
  return elapsed < 0 ? 0 : elapsed;
}

}  // namespace

// One streamed exchange, driven by the reader.
struct TransportResponse::Transfer {
  std::unique_ptr<HttpStream> stream;
  std::string url;
  std::string pending;
  bool http1 = false;
  std::chrono::milliseconds stall_limit = kDefaultStallLimit;
  std::chrono::milliseconds error_body_time_limit = kDefaultErrorBodyTimeLimit;
  std::function<bool()> cancelled;

  bool cancel_requested() const { return cancelled && cancelled(); }
  bool head_done() const { return stream->head_done(); }
  bool finished() const { return stream->finished(); }
  uint16_t status() const { return static_cast<uint16_t>(stream->status()); }

  void pump(std::chrono::milliseconds wait) {
    stream->pump(wait);
    pending += stream->take_pending();
  }

  bool stalled() const { return Clock::now() - stream->last_activity() > stall_limit; }

  ClientFailure failure(bool in_body) const {
    HttpStreamFailure failed = stream->failure();
    ClientFailure out;
    out.curl_code = failed.code;
    out.message = failed.detail;
    out.timeout = failed.timed_out;
    out.connect = failed.connect_failed;
    out.during_request = !in_body;
    out.during_body = in_body;
    out.decode = failed.bad_encoding;
    out.url = url;
    out.causes.push_back(failed.code_text);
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

void TransportResponse::open_next_connection() { transfer_->stream->open_next_connection(); }

uint16_t TransportResponse::status() const { return transfer_->status(); }
const std::string& TransportResponse::url() const { return transfer_->url; }

BodyChunk TransportResponse::read_chunk(std::chrono::milliseconds wait) {
  Transfer& t = *transfer_;
  BodyChunk chunk;
  if (t.pending.empty() && !t.finished()) t.pump(wait);
  if (!t.pending.empty()) {
    chunk.kind = BodyChunk::Kind::data;
    chunk.bytes.swap(t.pending);
    return chunk;
  }
  if (t.finished()) {
    if (t.stream->succeeded()) {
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
          return fail(
              new_transport_error(TransportFaultKind::parse, transfer_->http1,
                                  "response body larger than " + std::to_string(kModelAnswerLimit) + " bytes refused"));
        text += chunk.bytes;
        break;
      case BodyChunk::Kind::waiting: break;
      case BodyChunk::Kind::end: return text;
      case BodyChunk::Kind::error: return fail(std::move(chunk.error));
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
    // Another thread stored one first; this one (and its pool) stays unused.
    delete *built;
  }
  if (TransportClient* client = cells.cells[http1]) return client;
  return Error{"openai transport client initialization failed"};
}

std::string transport_preference_key(const ResolvedModelSettings& settings) {
  return text_ascii_lower(trim_trailing_slashes(settings.base_url)) +
         "::" + text_ascii_lower(trim_view(settings.model));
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

  HttpExchangeRequest http;
  // The model provider the settings name.
  http.address_source = HttpAddressSource::kConfiguredService;
  http.method = "POST";
  http.url = url;
  for (const auto& [name, value] : openai_request_headers(request)) http.headers.push_back(name + ": " + value);
  // A large body must not wait for "100 Continue".
  http.headers.push_back("Expect:");
  http.body = json_compact_text(request.body);
  http.connect_timeout_ms = 15000;
  if (has_timeout) http.timeout_ms = static_cast<long>(*request.timeout_secs) * 1000;
  HttpStreamOptions options;
  options.pool = (*client)->pool;
  options.http1_only = request.http1;
  options.keep_alive_idle_seconds = 30;
  options.max_connection_age_seconds = 90;
  auto started = HttpStream::start(http, options);
  if (!started.ok())
    return new_transport_error(TransportFaultKind::unknown, request.http1,
                               "openai transport client initialization failed");
  auto transfer = std::make_unique<TransportResponse::Transfer>();
  transfer->stream = std::move(started).value();
  transfer->url = url;
  transfer->http1 = request.http1;
  transfer->stall_limit = request.stall_limit;
  transfer->error_body_time_limit = request.error_body_time_limit;
  transfer->cancelled = request.cancelled;

  transfer->stream->touch();
  std::optional<ClientFailure> failure;
  while (!transfer->head_done()) {
    if (request.cancelled && request.cancelled()) return cancelled_transport_error(request.http1);
    transfer->pump(std::chrono::milliseconds(250));
    if (transfer->stalled() && !transfer->head_done()) failure = transfer->stall_failure(false);
    if (failure) break;
  }
  if (!failure && transfer->finished() && !transfer->stream->succeeded() && transfer->status() == 0)
    failure = transfer->failure(false);

  if (failure) {
    std::string diagnostic = flatten_newlines(http_client_error_diagnostic(*failure), 1200);
    log_trace(request.state,
              "[runtime][transport][openai][" + request.label + "] request-error model=" + request.settings.model +
                  " transport=" + std::string(transport_label(request.http1)) +
                  " stream=" + (stream ? "true" : "false") + " elapsed=" + std::to_string(elapsed_since(start_ms)) +
                  "ms timeout=" + timeout_label + " url=" + url + " diagnostic=" + diagnostic);
    return transport_error_from_client(*failure, request.http1);
  }
  return TransportResponse(std::move(transfer));
}

}  // namespace zarvo
