// What a failed model call means: its layer and category, whether trying
// again may help, a short message for the user, and the error description
// the chat view shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

enum class AgentErrorLayer { auth, rate_limit, transport, protocol, recovery, tool, persistence, unknown };
constexpr std::array<std::string_view, 8> variant_names(AgentErrorLayer) {
  return {"auth", "rate_limit", "transport", "protocol", "recovery", "tool", "persistence", "unknown"};
}

enum class AgentErrorCategory {
  auth,
  rate_limit,
  partial_body,
  http2_framing,
  timeout,
  transport,
  invalid_request,
  protocol_mismatch,
  recovery_incomplete,
  tool_execution,
  persistence,
  unknown,
};
constexpr std::array<std::string_view, 12> variant_names(AgentErrorCategory) {
  return {"auth",        "rate_limit",      "partial_body",      "http2_framing",       "timeout",
          "transport",   "invalid_request", "protocol_mismatch", "recovery_incomplete", "tool_execution",
          "persistence", "unknown"};
}

struct AgentErrorClassification {
  std::string code;
  std::string message;
  std::string raw;
  std::optional<std::string> provider_key;
  std::optional<std::string> model;
  std::optional<std::string> transport;
  std::optional<std::string> detail;
  std::optional<uint16_t> http_status;
  bool retryable = false;
  AgentErrorLayer layer = AgentErrorLayer::unknown;
  AgentErrorCategory category = AgentErrorCategory::unknown;
};

std::string_view layer_name(AgentErrorLayer layer);
std::string_view category_name(AgentErrorCategory category);

// The first word after a word "http" (any case) that reads as a status.
std::optional<uint16_t> http_status_in_text(std::string_view text);
AgentErrorClassification classify_agent_error(std::string_view error, const std::optional<std::string>& provider_key,
                                              const std::optional<std::string>& model);
// The chat view's error object (fifteen members).
Json chat_error_user_message(std::string_view error, const std::optional<std::string>& provider_key,
                             const std::optional<std::string>& model, const std::optional<std::string>& session_id);

}  // namespace zarvo
