// The failure of an OpenAI-protocol request and its class. The class decides
// whether a request is retried and whether it moves to the HTTP/1.1 client.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

enum class TransportFaultKind {
  connect,
  timeout,
  partial_body,
  http2_framing,
  empty_reply,
  status,
  parse,
  cancelled,
  unknown
};
constexpr std::array<std::string_view, 9> variant_names(TransportFaultKind) {
  return {"connect", "timeout", "partial_body", "http2_framing", "empty_reply",
          "status",  "parse",   "cancelled",    "unknown"};
}
std::string_view fault_kind_label(TransportFaultKind kind);

struct OpenAiTransportError {
  std::string message;
  std::optional<std::string> raw;
  std::optional<uint16_t> status;
  bool http1 = false;
  TransportFaultKind kind = TransportFaultKind::unknown;
};

// "default" or "http1.1".
std::string_view transport_label(bool http1);

// The message, with the raw answer or the status when the error has a status.
std::string transport_error_text(const OpenAiTransportError& error);
OpenAiTransportError new_transport_error(TransportFaultKind kind, bool http1, std::string message);
// A request abandoned because its session asked to stop.
OpenAiTransportError cancelled_transport_error(bool http1);
// The failure as a Result error: its display text, and the Cancelled kind for
// a cancelled request, so callers need not read the text to tell.
Error transport_failure(const OpenAiTransportError& error);
// The class of a failure text, by the first marker found.
TransportFaultKind transport_fault_kind(std::string_view text);
// Retried within one transport run: 429, 5xx, and the connection-level kinds.
bool transport_error_retryable(const OpenAiTransportError& error);
// Kinds after which a run on the default client is repeated on HTTP/1.1.
bool transport_error_upgrades(const OpenAiTransportError& error);

}  // namespace zarvo
