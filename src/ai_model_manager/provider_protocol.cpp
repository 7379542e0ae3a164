// Protocol detection and the local-endpoint test.
#include "ai_model_manager/provider_protocol.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr const char* kAnthropicDomain = "anthropic.com";
constexpr const char* kGoogleApiDomain = "googleapis.com";
constexpr const char* kGeminiHostLabel = "generativelanguage";

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

}  // namespace

std::string detect_provider_protocol(const std::string& base_url, const std::optional<std::string>& preset_id,
                                     const std::optional<std::string>& explicit_protocol) {
  if (explicit_protocol) {
    std::string protocol = trim_text(*explicit_protocol);
    if (!protocol.empty()) return protocol;
  }
  if (preset_id) {
    std::string preset = trim_text(*preset_id);
    if (!preset.empty()) {
      if (contains(preset, "anthropic")) return "anthropic";
      if (contains(preset, "gemini")) return "gemini";
    }
  }
  // The needles are ASCII, so lowering ASCII letters decides the same matches.
  std::string url = text_ascii_lower(base_url);
  if (contains(url, "/anthropic") || contains(url, kAnthropicDomain)) return "anthropic";
  if (contains(url, "/openai") || contains(url, "/compatible-mode")) return "openai";
  if (contains(url, "gemini") || contains(url, kGoogleApiDomain) || contains(url, kGeminiHostLabel)) return "gemini";
  return "openai";
}

bool is_local_endpoint(const std::string& endpoint) {
  std::string text = text_ascii_lower(trim_text(endpoint));
  for (const char* name : {"127.0.0.1", "localhost", "0.0.0.0", "[::1]", "::1"}) {
    if (contains(text, name)) return true;
  }
  return false;
}

}  // namespace zarvo
