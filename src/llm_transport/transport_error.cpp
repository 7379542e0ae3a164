// Transport failure texts and classes.
#include "llm_transport/transport_error.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::string_view fault_kind_label(TransportFaultKind kind) { return variant_names(kind)[static_cast<size_t>(kind)]; }

std::string_view transport_label(bool http1) { return http1 ? "http1.1" : "default"; }

std::string transport_error_text(const OpenAiTransportError& error) {
  if (!error.status) return error.message;
  if (error.raw && !is_blank(*error.raw)) return error.message + "\nRaw response: " + trim_text(*error.raw);
  return error.message + " (HTTP " + std::to_string(*error.status) + ")";
}

OpenAiTransportError new_transport_error(TransportFaultKind kind, bool http1, std::string message) {
  OpenAiTransportError error;
  error.message = std::move(message);
  error.http1 = http1;
  error.kind = kind;
  return error;
}

OpenAiTransportError cancelled_transport_error(bool http1) {
  return new_transport_error(TransportFaultKind::cancelled, http1, "chat generation cancelled");
}

Error transport_failure(const OpenAiTransportError& error) {
  ErrorKind kind = ErrorKind::OutsideService;
  if (error.kind == TransportFaultKind::cancelled) kind = ErrorKind::Cancelled;
  if (error.kind == TransportFaultKind::timeout) kind = ErrorKind::TimedOut;
  return Error{transport_error_text(error), kind};
}

TransportFaultKind transport_fault_kind(std::string_view text) {
  std::string lower = text_ascii_lower(trim_view(text));
  auto has_any = [&](std::initializer_list<std::string_view> needles) {
    for (auto needle : needles)
      if (lower.find(needle) != std::string::npos) return true;
    return false;
  };
  if (has_any({"cancelled"})) return TransportFaultKind::cancelled;
  if (has_any({"timed out", "timeout"})) return TransportFaultKind::timeout;
  if (has_any({"http2 framing", "http/2 framing", "http2 stream", "http/2 stream"}))
    return TransportFaultKind::http2_framing;
  if (has_any({"partial file", "unexpected eof", "error decoding response body",
               "end of file before message length reached", "connection closed before message completed"}))
    return TransportFaultKind::partial_body;
  if (has_any({"empty reply", "connection reset", "broken pipe"})) return TransportFaultKind::empty_reply;
  if (has_any({"connect"})) return TransportFaultKind::connect;
  if (has_any({"parse", "invalid json"})) return TransportFaultKind::parse;
  return TransportFaultKind::unknown;
}

bool transport_error_retryable(const OpenAiTransportError& error) {
  if (error.status && (*error.status == 429 || (*error.status >= 500 && *error.status <= 599))) return true;
  switch (error.kind) {
    case TransportFaultKind::connect:
    case TransportFaultKind::timeout:
    case TransportFaultKind::partial_body:
    case TransportFaultKind::http2_framing:
    case TransportFaultKind::empty_reply:
    case TransportFaultKind::unknown: return true;
    default: return false;
  }
}

bool transport_error_upgrades(const OpenAiTransportError& error) {
  return error.kind == TransportFaultKind::partial_body || error.kind == TransportFaultKind::http2_framing ||
         error.kind == TransportFaultKind::empty_reply;
}

}  // namespace zarvo
