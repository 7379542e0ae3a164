// Which request protocol a model source speaks, and whether an endpoint is on
// this machine. Pure functions of texts.
#pragma once

#include <optional>
#include <string>

namespace zarvo {

// The configuration one model request runs with.
struct ResolvedModelSettings {
  std::string protocol;  // "openai", "anthropic" or "gemini" as a rule
  std::string base_url;
  std::string model;
  std::optional<std::string> api_key;
  std::optional<std::string> reasoning_effort;  // "low", "medium", "high", "minimal"
};

// An explicit protocol wins (trimmed, as written); then the preset id; then
// the base URL; "openai" otherwise.
std::string detect_provider_protocol(const std::string& base_url, const std::optional<std::string>& preset_id,
                                     const std::optional<std::string>& explicit_protocol);

// Substring test for loopback names anywhere in the endpoint text.
bool is_local_endpoint(const std::string& endpoint);

}  // namespace zarvo
