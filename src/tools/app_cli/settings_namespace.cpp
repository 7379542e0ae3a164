#include "tools/app_cli/settings_namespace.h"

#include "helpers/json_members.h"
#include "helpers/secret_setting_keys.h"
#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

bool has_text(const Json& settings, const char* key) {
  const Json value = member_or(settings, key, nullptr);
  return value.is_string() && !is_blank(value.get_ref<const std::string&>());
}

}  // namespace

bool is_hidden_setting_key(std::string_view key) {
  return ends_with(key, "_key") || starts_with(key, "zarvo_auth_") || key == "ai_sources_json" ||
         key == "mcp_servers_json" || is_secret_setting_key(key);
}

bool is_user_only_setting_key(std::string_view key) {
  // The command runtime's keys are the dispatcher's to refuse, with the
  // text every caller gets for what only the user decides.
  return is_hidden_setting_key(key) || ends_with(key, "_endpoint") || ends_with(key, "_base_url") ||
         key == "workspace_dir";
}

Result<Json> app_cli_settings_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                     const Json& payload) {
  if (words.empty()) return app_cli_help("settings");
  const std::string& verb = words[0];
  if (verb == "summary") {
    ZARVO_TRY_ASSIGN(Json settings, invoke_workflow_channel(ctx, "db:get-settings", Json::object()));
    return Json{{"apiEndpoint", member_or(settings, "api_endpoint", nullptr)},
                {"defaultAiSourceId", member_or(settings, "default_ai_source_id", nullptr)},
                {"hasApiKey", has_text(settings, "api_key")},
                {"hasEmbeddingKey", has_text(settings, "embedding_key")},
                {"hasMcpConfig", has_text(settings, "mcp_servers_json")},
                {"modelName", member_or(settings, "model_name", nullptr)}};
  }
  if (verb == "get") {
    ZARVO_TRY_ASSIGN(Json settings, invoke_workflow_channel(ctx, "db:get-settings", Json::object()));
    if (!settings.is_object()) return settings;
    Json kept = Json::object();
    for (auto it = settings.begin(); it != settings.end(); ++it)
      if (!is_hidden_setting_key(it.key())) kept[it.key()] = it.value();
    return kept;
  }
  if (verb == "set") {
    if (payload.is_object()) {
      ZARVO_TRY_ASSIGN(Json stored, invoke_workflow_channel(ctx, "db:get-settings", Json::object()));
      for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (!is_user_only_setting_key(it.key())) continue;
        const bool same = stored.is_object() && stored.contains(it.key()) && stored[it.key()] == it.value();
        if (!same) return Error{"settings set cannot change " + it.key() + "; the user changes it in Settings"};
      }
    }
    return invoke_workflow_channel(ctx, "db:save-settings", payload);
  }
  return Error{"unsupported settings action: " + verb};
}

}  // namespace zarvo
