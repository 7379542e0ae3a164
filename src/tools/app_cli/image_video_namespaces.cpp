#include "tools/app_cli/image_video_namespaces.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/image_generate.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/video_analysis.h"
#include "tools/app_cli/video_generate.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

bool is_image_asset(const Json& asset) {
  const Json* mime = find_member(asset, "mimeType");
  return mime && mime->is_string() && starts_with(text_ascii_lower(mime->get<std::string>()), "image/");
}

Json copied_setting(const Json& settings, const char* key) {
  const Json* value = find_member(settings, key);
  return value ? *value : Json(nullptr);
}

bool has_key(const Json& settings, const char* key) { return json_non_empty_string(settings, key).has_value(); }

}  // namespace

Json image_provider_summary(const Json& settings) {
  return Json{{"imageProvider", copied_setting(settings, "image_provider")},
              {"imageProviderTemplate", copied_setting(settings, "image_provider_template")},
              {"imageModel", copied_setting(settings, "image_model")},
              {"imageEndpoint", copied_setting(settings, "image_endpoint")},
              {"hasImageApiKey", has_key(settings, "image_api_key")},
              {"visualIndexEnabled", true},
              {"visualIndexProvider", copied_setting(settings, "visual_index_provider")},
              {"visualIndexModel", copied_setting(settings, "visual_index_model")},
              {"visualIndexEndpoint", copied_setting(settings, "visual_index_endpoint")},
              {"hasVisualIndexApiKey", has_key(settings, "visual_index_api_key")}};
}

Result<Json> app_cli_image_history_list(const InteractiveToolContext& ctx) {
  auto listed = invoke_workflow_channel(ctx, "media:list", Json::object());
  if (!listed.ok()) return listed;
  Json assets = Json::array();
  if (const Json* all = find_member(listed.value(), "assets"); all && all->is_array())
    for (const Json& asset : *all)
      if (is_image_asset(asset)) assets.push_back(asset);
  return Json{{"success", true}, {"assets", assets}};
}

Result<Json> app_cli_image_history_get(const InteractiveToolContext& ctx, const std::string& id) {
  auto listed = app_cli_image_history_list(ctx);
  if (!listed.ok()) return listed;
  if (const Json* asset = find_item_by_id(listed.value()["assets"], id))
    return Json{{"success", true}, {"asset", *asset}};
  return Json{{"success", false}, {"asset", nullptr}};
}

Result<Json> app_cli_image_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload) {
  if (words.empty()) return app_cli_help("image");
  auto options = parse_cli_options(words_after(words, 1));
  if (!options.ok()) return Error{options.error()};
  const std::string& verb = words[0];
  if (verb == "generate") return app_cli_image_generate(ctx, options.value(), payload);
  if (verb == "history") {
    const std::string sub = words.size() > 1 ? words[1] : "list";
    if (sub == "list") return app_cli_image_history_list(ctx);
    if (sub == "get") {
      auto get_options = parse_cli_options(words_after(words, 2));
      if (!get_options.ok()) return Error{get_options.error()};
      std::optional<std::string> id =
          first_scalar_field_as_text(options_object(get_options.value()), {"id", "asset-id"});
      if (!id && !get_options.value().positional.empty()) id = get_options.value().positional[0];
      if (!id) return Error{"image history get requires --id"};
      return app_cli_image_history_get(ctx, *id);
    }
    return Error{"unsupported image history action: " + sub};
  }
  if (verb == "providers" || verb == "models") {
    auto settings = invoke_workflow_channel(ctx, "db:get-settings", Json::object());
    if (!settings.ok()) return settings;
    return image_provider_summary(settings.value());
  }
  return Error{"unsupported image action: " + verb};
}

Result<Json> app_cli_video_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload) {
  if (words.empty()) return app_cli_help("video");
  auto options = parse_cli_options(words_after(words, 1));
  if (!options.ok()) return Error{options.error()};
  const std::string& verb = words[0];
  if (verb == "analyze") {
    Json request = payload;
    if (request.is_object()) {
      const Json given = options_object(options.value());
      if (auto path = first_scalar_field_as_text(given, {"path", "tool-path", "toolPath"})) request["path"] = *path;
      if (auto mode = first_scalar_field_as_text(given, {"mode"})) request["mode"] = *mode;
    }
    return app_cli_video_analyze(ctx.state, request);
  }
  if (verb == "generate") return app_cli_video_generate(ctx, options.value(), payload);
  return Error{"unsupported video action: " + verb};
}

}  // namespace zarvo
