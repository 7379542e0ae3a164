// Provider quirks: family detection and the reasoning switch.
#include "llm_transport/provider_quirks.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"

namespace zarvo {

namespace {

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

std::string remove_all(std::string text, std::string_view needle) { return replace_all(text, needle, ""); }

}  // namespace

std::string provider_key(const std::string& protocol, const std::string& base_url, const std::string& model) {
  std::string base = text_ascii_lower(trim_trailing_slashes(base_url));
  base = remove_all(remove_all(base, "https://"), "http://");
  return text_ascii_lower(trim_text(protocol)) + ":" + base + ":" + text_ascii_lower(trim_text(model));
}

ProviderQuirks detect_provider_quirks(const ResolvedModelSettings& settings) {
  ProviderQuirks quirks;
  quirks.provider_key = provider_key(settings.protocol, settings.base_url, settings.model);
  std::string protocol = text_ascii_lower(trim_text(settings.protocol));
  if (protocol == "gemini" || protocol == "anthropic") {
    quirks.tool_choice_auto = quirks.tool_choice_required = quirks.tool_choice_none = false;
    quirks.thinking_allowed = true;
    quirks.qwen_family = false;
    quirks.allow_stream_fallback = false;
    quirks.thinking_switch = ThinkingSwitch::none;
    quirks.family = protocol == "gemini" ? ProviderFamily::gemini : ProviderFamily::anthropic;
    return quirks;
  }
  std::string haystack = text_ascii_lower(settings.model + " " + settings.base_url);
  if (contains(haystack, "minimax") || contains(haystack, kMinimaxDomainCn) ||
      contains(haystack, kMinimaxDomainGlobal)) {
    quirks.family = ProviderFamily::minimax;
    quirks.qwen_family = false;
  } else {
    quirks.family = ProviderFamily::generic;
    quirks.qwen_family = contains(haystack, "qwen") || contains(haystack, "dashscope");
  }
  bool deepseek = contains(text_ascii_lower(trim_text(settings.model)), "deepseek");
  quirks.tool_choice_auto = quirks.tool_choice_required = quirks.tool_choice_none = !deepseek;
  quirks.thinking_allowed = !deepseek;
  quirks.allow_stream_fallback = true;
  quirks.thinking_switch = deepseek             ? ThinkingSwitch::thinking_object
                           : quirks.qwen_family ? ThinkingSwitch::enable_thinking_flag
                                                : ThinkingSwitch::none;
  return quirks;
}

ThinkingMode resolve_thinking_mode(const ProviderQuirks& quirks, const std::string& runtime_mode,
                                   const std::string& tool_choice) {
  ThinkingMode mode;
  mode.allow_stream_fallback = quirks.allow_stream_fallback && runtime_mode != "wander";
  if (!quirks.thinking_allowed) {
    mode.disable_thinking = true;
  } else if (runtime_mode == "team" || runtime_mode == "torvane" || runtime_mode == "chatroom" ||
             runtime_mode == "image-generation" || runtime_mode == "wander") {
    mode.disable_thinking = true;
  } else {
    mode.disable_thinking = tool_choice == "required" && quirks.qwen_family;
  }
  return mode;
}

void apply_thinking_params(const ProviderQuirks& quirks, Json& body) {
  if (!body.is_object()) return;
  switch (quirks.thinking_switch) {
    case ThinkingSwitch::none: break;
    case ThinkingSwitch::enable_thinking_flag: body["enable_thinking"] = false; break;
    case ThinkingSwitch::thinking_object: body["thinking"] = Json{{"type", "disabled"}}; break;
  }
}

}  // namespace zarvo
