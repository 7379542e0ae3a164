// Picking a workflow call's generated images or videos out of its result.
#include "agent/generated_media_of_result.h"

#include "agent/turn_run_state.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// "image", "video" or empty: the result's own kind first, else the call's.
std::string generated_kind(const Json& arguments, const Json& result) {
  const Json* kind = nullptr;
  if (result.is_object() && result.contains("kind") && result["kind"].is_string()) {
    kind = &result["kind"];
  } else if (result.is_object() && result.contains("data") && result["data"].is_object() &&
             result["data"].contains("kind") && result["data"]["kind"].is_string()) {
    kind = &result["data"]["kind"];
  }
  if (kind && kind->get_ref<const std::string&>() == "generated-images") return "image";
  if (kind && kind->get_ref<const std::string&>() == "generated-videos") return "video";
  const std::string action = tool_args_action(arguments);
  if (action == "imagegenerate") return "image";
  if (action == "videogenerate") return "video";
  if (arguments.is_object() && arguments.contains("command") && arguments["command"].is_string()) {
    const std::string command = text_ascii_lower(trim_view(arguments["command"].get_ref<const std::string&>()));
    if (command.starts_with("image generate")) return "image";
    if (command.starts_with("video generate")) return "video";
  }
  return {};
}

const Json* asset_array(const Json& result) {
  if (!result.is_object()) return nullptr;
  if (result.contains("assets") && result["assets"].is_array()) return &result["assets"];
  if (result.contains("data") && result["data"].is_object() && result["data"].contains("assets") &&
      result["data"]["assets"].is_array())
    return &result["data"]["assets"];
  return nullptr;
}

}  // namespace

GeneratedMedia generated_media_of_tool_result(const std::string& tool_name, const Json& arguments, const Json& result) {
  GeneratedMedia media;
  if (tool_name != "workflow") return media;
  const std::string kind = generated_kind(arguments, result);
  const Json* assets = asset_array(result);
  if (kind.empty() || !assets) return media;
  std::vector<MediaItem>& list = kind == "image" ? media.images : media.videos;
  for (const Json& asset : *assets)
    if (std::optional<MediaItem> item = generated_media_item(asset, kind)) list.push_back(std::move(*item));
  return media;
}

}  // namespace zarvo
