// The OpenAI-protocol transport's HTTP side: two process-wide libcurl clients
// ("default" and one forced to HTTP/1.1) with pooled connections, the memory
// of which endpoints must use HTTP/1.1, and the one POST to
// "<base>/chat/completions" that JSON and streamed requests make per attempt.
//
// A transfer is driven on the calling thread through libcurl's multi
// interface: the send returns once the response head is there, and the body
// is then read chunk by chunk with a bounded wait, so a caller can look for
// cancellation between waits and a silent server cannot hold it forever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>
#include <string>

#include "ai_model_manager/provider_protocol.h"
#include "core/result.h"
#include "json/json_write.h"
#include "llm_transport/answer_limits.h"
#include "llm_transport/transport_error.h"

namespace zarvo {

struct AppState;
struct TransportClient;

// A server that sends nothing (no head, no body bytes) for this long ends the
// request with a time-out, even when no whole-request limit is set.
inline constexpr std::chrono::milliseconds kDefaultStallLimit{std::chrono::minutes(5)};

struct OpenAiTransportRequest {
  std::optional<uint64_t> timeout_secs;  // whole request; absent or 0: none
  std::string label;
  ResolvedModelSettings settings;
  Json body;
  const AppState* state = nullptr;  // for log lines only
  bool http1 = false;
  std::chrono::milliseconds stall_limit = kDefaultStallLimit;
  // Asked between waits for the response head and while a whole body is
  // read; true abandons the request.
  std::function<bool()> cancelled;
  std::chrono::milliseconds error_body_time_limit = kDefaultErrorBodyTimeLimit;
};

struct BodyChunk {
  enum class Kind { data, waiting, end, error };
  Kind kind = Kind::waiting;
  std::string bytes;
  OpenAiTransportError error;
};

// A response whose head has arrived; its body is still to be read.
class TransportResponse {
 public:
  struct Transfer;
  explicit TransportResponse(std::unique_ptr<Transfer> transfer);
  ~TransportResponse();
  TransportResponse(TransportResponse&&) noexcept;
  TransportResponse& operator=(TransportResponse&&) noexcept;

  uint16_t status() const;
  const std::string& url() const;
  // Waits at most `wait` for body bytes: data, still waiting, the end, or
  // the client's error (a stall beyond the request's limit is a time-out).
  BodyChunk read_chunk(std::chrono::milliseconds wait);
  // The whole remaining body, at most kModelAnswerLimit bytes (a longer one
  // fails). Stops at a cancel of the request, at the stall limit and at the
  // request's whole-request limit.
  Result<std::string> read_all_text(OpenAiTransportError* error);
  // The body of an answer outside 2xx: its first kErrorBodyKeep bytes, or
  // what arrived within the request's error-body time limit. Only a cancel
  // of the request fails it; a broken body gives what was read before.
  Result<std::string> read_error_text(OpenAiTransportError* error);
  // Another request to this server follows the answer (a tool round): a
  // server that closes each connection gets the next one opened now.
  void open_next_connection();

 private:
  std::unique_ptr<Transfer> transfer_;
};

// The shared client for the flag (built on first use), or the build error.
Result<TransportClient*> openai_transport_client(bool http1);

bool transport_http1_preferred(const ResolvedModelSettings& settings);
void remember_transport_http1(const ResolvedModelSettings& settings);
// The memory's key: base URL and model, trimmed and lower-cased.
std::string transport_preference_key(const ResolvedModelSettings& settings);

// The body asks for a streamed answer ("stream": true).
bool body_requests_stream(const Json& body);
// "<trimmed base without trailing slashes>/chat/completions".
std::string chat_completions_url(const std::string& base_url);
// The request headers in sending order (name, value); the key trimmed.
std::vector<std::pair<std::string, std::string>> openai_request_headers(const OpenAiTransportRequest& request);

// One POST; answers once the response head has arrived (any status).
std::variant<TransportResponse, OpenAiTransportError> openai_transport_request(const OpenAiTransportRequest& request);

// The diagnostic text of a libcurl failure, in the transport's layout.
struct ClientFailure {
  std::string message;
  int curl_code = 0;
  bool timeout = false;
  bool connect = false;
  bool during_request = false;
  bool during_body = false;
  bool decode = false;
  std::optional<uint16_t> status;
  std::string url;
  std::vector<std::string> causes;
};
std::string http_client_error_diagnostic(const ClientFailure& failure);
OpenAiTransportError transport_error_from_client(const ClientFailure& failure, bool http1);

}  // namespace zarvo
