// Provider-specific adjustments of OpenAI-protocol requests: which endpoint
// and model a request goes to (the provider key), which tool-choice values
// the provider accepts, and how its reasoning ("thinking") is switched off.
// Pure functions of the model settings.
#pragma once

#include <string>

#include "ai_model_manager/provider_protocol.h"
#include "json/json_write.h"

namespace zarvo {

enum class ThinkingSwitch { none, enable_thinking_flag, thinking_object };
enum class ProviderFamily { generic, minimax, anthropic, gemini };

struct ProviderQuirks {
  std::string provider_key;
  bool tool_choice_auto = true;
  bool tool_choice_required = true;
  bool tool_choice_none = true;
  bool thinking_allowed = true;
  bool qwen_family = false;
  bool allow_stream_fallback = true;
  ThinkingSwitch thinking_switch = ThinkingSwitch::none;
  ProviderFamily family = ProviderFamily::generic;
};

struct ThinkingMode {
  bool disable_thinking = false;
  bool allow_stream_fallback = false;
};

// Host names the family tests look for.
inline constexpr const char* kMinimaxDomainCn = "minimaxi.com";
inline constexpr const char* kMinimaxDomainGlobal = "minimax.io";

// "protocol:base:model", lower-cased, without schemes or trailing slashes.
std::string provider_key(const std::string& protocol, const std::string& base_url, const std::string& model);
ProviderQuirks detect_provider_quirks(const ResolvedModelSettings& settings);
// `tool_choice` is "auto", "required" or "none".
ThinkingMode resolve_thinking_mode(const ProviderQuirks& quirks, const std::string& runtime_mode,
                                   const std::string& tool_choice);
void apply_thinking_params(const ProviderQuirks& quirks, Json& body);

}  // namespace zarvo
