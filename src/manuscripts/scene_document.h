// The scene document handed to the outside renderer ("remotion.scene.json"):
// its render settings, the blank document built from timeline clips, the
// document derived from an editor project with its transitions, and the
// first scene's source taken from the base media.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

Json default_render_settings(std::string_view title, std::string_view render_mode);
std::string render_output_slug(std::string_view title);
Json merge_render_settings(const Json* stored, std::string_view title, std::string_view render_mode);

Json build_initial_scene_document(std::string_view title, const Json& clips);
Json normalize_scene_transitions(const Json& transitions, const std::set<std::string>& clip_ids);
Json build_editor_scene_document(const Json& project);
void fill_scene_source_from_base_media(Json& document);

}  // namespace zarvo
