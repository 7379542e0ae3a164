// What an interactive agent turn resolves before its loop runs, and the
// companions other subsystems use on their own: the model settings of a
// runtime mode, the direct-media test and the retry without it, the prompt
// cache key and the agent profile of a context.
#pragma once

#include <optional>
#include <string>

#include "ai_model_manager/provider_protocol.h"
#include "json/json_write.h"

namespace zarvo {

// The config a turn resolves its model with (see run_provider_turn in
// agent/provider_turn.h).
Json effective_turn_config(const std::optional<Json>& config, const std::string& runtime_mode);
// A config that names a base URL ("baseURL", "baseUrl" or "base_url") runs
// there with its own model (else the settings' "model_name") and its own
// key or none; the stored sources and keys are not used.
std::optional<ResolvedModelSettings> model_settings_named_by_config(const Json& settings, const Json* config);
// The config as a caller other than the window gives it: the members that
// name an address, a key or a protocol ("baseURL", "apiKey", "protocol",
// "presetId" and their other spellings) dropped, so the turn runs on the
// person's configured routes and names at most a model there.
Json without_named_model_address(const Json& config);
// A local program's config: as above, and a model it names ("modelName",
// "model_name", "model") kept only when it is one of the person's
// configured models (a source's model or listed models, a route's model, a
// model setting); another is dropped and the route's own model runs.
Json local_program_model_choice(const Json& settings, const Json& config);
std::optional<ResolvedModelSettings> resolve_mode_model_settings(const Json& settings, const Json* config);
bool requests_direct_media_input(const Json* attachments);
// The attachments of the retry without direct media input.
Json multimodal_fallback_attachments(const Json& attachments);
bool is_multimodal_rejection(const std::string& error);
// In-memory map key only; never logged or written.
std::string model_settings_cache_key(const std::string& prefix, const Json& settings);
std::string agent_profile_for_context(const std::optional<std::string>& context_type);

}  // namespace zarvo
