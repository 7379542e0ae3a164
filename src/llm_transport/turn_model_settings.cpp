// The model settings a turn resolves, and the companions of the provider turn.
#include "llm_transport/turn_model_settings.h"

#include <set>
#include <unordered_map>

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"

namespace zarvo {

namespace {

bool config_names_something(const Json& config) {
  if (!config.is_object()) return false;
  const char* mode_key = config.contains("runtimeMode") ? "runtimeMode" : "runtime_mode";
  if (json_non_empty_string(config, mode_key)) return true;
  for (const char* key :
       {"modelName", "model_name", "model", "sourceId", "source_id", "baseURL", "baseUrl", "base_url", "apiKey",
        "api_key", "presetId", "preset_id", "protocol", "reasoningEffort", "reasoning_effort"}) {
    if (json_non_empty_string(config, key)) return true;
  }
  return false;
}

bool chat_like_mode(const std::string& mode) {
  std::string trimmed = trim_text(mode);
  return trimmed.empty() || trimmed == "chat" || trimmed == "team" || trimmed == "default" || trimmed == "chatroom" ||
         trimmed == "advisor-discussion";
}

const char* scope_model_key(ModelRouteScope scope) {
  switch (scope) {
    case ModelRouteScope::Wander: return settings_key::kModelNameWander;
    case ModelRouteScope::Team: return settings_key::kModelNameChatroom;
    case ModelRouteScope::Knowledge: return settings_key::kModelNameKnowledge;
    case ModelRouteScope::Torvane: return settings_key::kModelNameTorvane;
    default: return settings_key::kModelName;
  }
}

void mark_tool_read(Json& attachment) {
  attachment["deliveryMode"] = "tool-read";
  attachment["multimodalFallbackReason"] = "provider-rejected-direct-media-input";
}

}  // namespace

Json effective_turn_config(const std::optional<Json>& config, const std::string& runtime_mode) {
  Json effective;
  if (config && config_names_something(*config)) {
    effective = *config;
  } else if (chat_like_mode(runtime_mode)) {
    effective = config ? *config : Json::object();
  } else {
    effective = Json::object();
  }
  if (effective.is_object() && !effective.contains("runtimeMode") && !effective.contains("runtime_mode"))
    effective["runtimeMode"] = runtime_mode;
  return effective;
}

Json without_named_model_address(const Json& config) {
  if (!config.is_object()) return config;
  Json kept = config;
  for (const char* key :
       {"baseURL", "baseUrl", "base_url", "apiKey", "api_key", "protocol", "presetId", "preset_id", "endpoint"})
    kept.erase(key);
  return kept;
}

namespace {

// Every model name the person's settings configure.
std::set<std::string> configured_model_names(const Json& settings) {
  std::set<std::string> names;
  auto add = [&](const Json& value) {
    if (value.is_string() && !is_blank(value.get_ref<const std::string&>()))
      names.insert(trim_text(value.get_ref<const std::string&>()));
  };
  for (const Json& source : read_ai_sources(settings)) {
    if (!source.is_object()) continue;
    for (const char* key : {"model", "modelName"})
      if (auto it = source.find(key); it != source.end()) add(*it);
    if (auto models = source.find("models"); models != source.end() && models->is_array())
      for (const Json& model : *models) add(model.is_object() ? model.value("id", Json()) : model);
  }
  const Json routes = read_model_routes(settings);
  if (routes.is_object())
    for (const auto& [name, route] : routes.items())
      if (route.is_object())
        for (const char* key : {"model", "modelName"})
          if (auto it = route.find(key); it != route.end()) add(*it);
  if (settings.is_object())
    for (const auto& [key, value] : settings.items())
      if (key.starts_with("model_name")) add(value);
  return names;
}

}  // namespace

Json local_program_model_choice(const Json& settings, const Json& config) {
  Json kept = without_named_model_address(config);
  if (!kept.is_object()) return kept;
  const std::set<std::string> configured = configured_model_names(settings);
  for (const char* key : {"modelName", "model_name", "model"}) {
    auto it = kept.find(key);
    if (it == kept.end()) continue;
    if (!it->is_string() || !configured.contains(trim_text(it->get_ref<const std::string&>()))) kept.erase(key);
  }
  return kept;
}

std::optional<ResolvedModelSettings> model_settings_named_by_config(const Json& settings, const Json* config) {
  if (!config || !config->is_object()) return std::nullopt;
  auto base = first_payload_text(config, {"baseURL", "baseUrl", "base_url"});
  if (!base) return std::nullopt;
  ResolvedModelSettings out;
  out.base_url = trim_trailing_slashes(*base);
  auto model = first_payload_text(config, {"modelName", "model_name", "model"});
  if (!model) model = json_non_empty_string(settings, settings_key::kModelName);
  if (out.base_url.empty() || !model) return std::nullopt;
  out.model = *model;
  // The config's own key, or none: a stored key never goes to an address a
  // caller named.
  out.api_key = first_payload_text(config, {"apiKey", "api_key"});
  out.protocol = detect_provider_protocol(out.base_url, first_payload_text(config, {"presetId", "preset_id"}),
                                          first_payload_text(config, {"protocol"}));
  if (auto effort = first_payload_text(config, {"reasoningEffort", "reasoning_effort"})) {
    std::string lowered = text_ascii_lower(*effort);
    if (lowered == "low" || lowered == "medium" || lowered == "high" || lowered == "minimal")
      out.reasoning_effort = lowered;
  }
  return out;
}

std::optional<ResolvedModelSettings> resolve_mode_model_settings(const Json& settings, const Json* config) {
  // A config that names its own address runs there.
  if (config && first_payload_text(config, {"baseURL", "baseUrl", "base_url"}))
    return model_settings_named_by_config(settings, config);
  if (auto routed = resolve_route_model_settings(settings, config)) return routed;
  std::string mode = "chat";
  if (config && config->is_object()) {
    for (const char* key : {"runtimeMode", "runtime_mode"}) {
      auto it = config->find(key);
      if (it != config->end() && it->is_string()) {
        mode = it->get<std::string>();
        break;
      }
    }
  }
  ModelRouteScope scope = route_scope_from_name(mode);
  auto model = json_non_empty_string(settings, scope_model_key(scope));
  if (!model) model = json_non_empty_string(settings, settings_key::kModelName);
  auto endpoint = json_non_empty_string(settings, settings_key::kApiEndpoint);
  if (!endpoint || !model) return std::nullopt;
  ResolvedModelSettings out;
  out.protocol = detect_provider_protocol(*endpoint, std::nullopt, std::nullopt);
  out.base_url = *endpoint;
  out.model = *model;
  out.api_key = json_non_empty_string(settings, settings_key::kApiKey);
  auto effort = json_non_empty_string(settings, settings_key::kReasoningEffort);
  if (!effort) effort = json_non_empty_string(settings, "reasoningEffort");
  if (effort) {
    std::string lowered = text_ascii_lower(*effort);
    if (lowered == "low" || lowered == "medium" || lowered == "high" || lowered == "minimal")
      out.reasoning_effort = lowered;
  }
  return out;
}

bool requests_direct_media_input(const Json* attachments) {
  if (!attachments) return false;
  if (attachments->is_array()) {
    for (const Json& element : *attachments)
      if (requests_direct_media_input(&element)) return true;
    return false;
  }
  if (json_non_empty_string(*attachments, "deliveryMode") != std::optional<std::string>("direct-input")) return false;
  auto kind = json_non_empty_string(*attachments, "kind");
  if (kind && (*kind == "image" || *kind == "audio" || *kind == "video")) return true;
  auto it = attachments->find("requiresMultimodal");
  if (it != attachments->end() && it->is_boolean()) return it->get<bool>();
  return false;
}

Json multimodal_fallback_attachments(const Json& attachments) {
  Json copy = attachments;
  if (copy.is_object()) {
    mark_tool_read(copy);
  } else if (copy.is_array()) {
    for (Json& element : copy)
      if (element.is_object()) mark_tool_read(element);
  }
  return copy;
}

bool is_multimodal_rejection(const std::string& error) {
  std::string lower = text_ascii_lower(error);
  for (const char* marker :
       {"multimodal", "multi-modal", "vision", "image input", "input_image", "image_url", "video input", "audio input",
        "media type", "unsupported content", "does not support image", "does not support video",
        "does not support audio", "only supports text"}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

std::string model_settings_cache_key(const std::string& prefix, const Json& settings) {
  std::string key = prefix;
  for (const char* name :
       {settings_key::kApiEndpoint, settings_key::kApiKey, settings_key::kModelName, settings_key::kModelNameWander,
        settings_key::kAiModelRoutes, settings_key::kDefaultAiSourceId, settings_key::kAiSources,
        settings_key::kAuthSession, settings_key::kReasoningEffort, "reasoningEffort"}) {
    key += "::" + json_non_empty_string(settings, name).value_or("");
  }
  return key;
}

std::string agent_profile_for_context(const std::optional<std::string>& context_type) {
  static const std::unordered_map<std::string, std::string> kProfiles = [] {
    std::unordered_map<std::string, std::string> table;
    for (const char* type : {"note",
                             "video",
                             "x-post",
                             "x-page",
                             "youtube",
                             "document",
                             "xhs-note",
                             "knowledge",
                             "xhs-video",
                             "xhs-blogger",
                             "tiktok-page",
                             "reddit-post",
                             "reddit-page",
                             "copied-file",
                             "link-article",
                             "zhihu-answer",
                             "xhs-comments",
                             "douyin-video",
                             "redbook-note",
                             "tiktok-video",
                             "zhihu-article",
                             "youtube_video",
                             "youtube-video",
                             "bilibili-page",
                             "kuaishou-page",
                             "wechat-article",
                             "bilibili-video",
                             "kuaishou-video",
                             "instagram-post",
                             "instagram-page",
                             "tracked-folder",
                             "obsidian-vault",
                             "bilibili-search",
                             "document-source",
                             "xiaohongshu_note",
                             "bilibili-profile",
                             "xiaohongshu_video"})
      table[type] = "knowledge";
    for (const char* type : {"debug", "debugger", "diagnostics"}) table[type] = "diagnostics";
    table["wander"] = "wander";
    table["torvane"] = "torvane";
    for (const char* type :
         {"video-draft", "audio-draft", "video-editor", "video_editor", "audio-editor", "audio_editor"})
      table[type] = "team";
    for (const char* type : {"generation-agent", "image-generation", "image_generation"})
      table[type] = "image-generation";
    for (const char* type : {"video-generation", "video_generation", "product-video", "product_video",
                             "product-video-agent", "product_video_agent"})
      table[type] = "video-generation";
    table["advisor-discussion"] = "advisor-discussion";
    for (const char* type : {"brand-initialization", "brand_initialization"}) table[type] = "brand-initialization";
    table["background-maintenance"] = "background-maintenance";
    return table;
  }();
  std::string type = text_ascii_lower(trim_text(context_type.value_or("")));
  auto it = kProfiles.find(type);
  return it == kProfiles.end() ? "team" : it->second;
}

}  // namespace zarvo
