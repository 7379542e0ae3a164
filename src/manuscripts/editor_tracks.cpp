// Editor tracks and view-state defaults.
#include "manuscripts/editor_tracks.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::string track_kind_from_id(std::string_view id) {
  std::string_view trimmed = trim_view(id);
  if (trimmed.empty()) return "video";
  switch (trimmed.front()) {
    case 'A':
    case 'a': return "audio";
    case 'C':
    case 'c':
    case 'S':
    case 's': return "subtitle";
    case 'T':
    case 't': return "text";
    case 'M':
    case 'm': return "motion";
    default: return "video";
  }
}

Json default_track_ui() {
  return Json{{"collapsed", false}, {"hidden", false}, {"locked", false},
              {"muted", false},     {"solo", false},   {"volume", 1.0}};
}

Json merge_track_ui(std::string_view id, const Json& stored, std::string_view kind) {
  Json entry = default_track_ui();
  const Json* found = stored.is_object() ? find_member(stored, id) : nullptr;
  if (found == nullptr) found = &entry;
  if (!found->is_object()) return default_track_ui();
  Json merged = default_track_ui();
  for (const auto& [key, value] : found->items()) merged[key] = value;
  if (kind != "audio") {
    merged["muted"] = false;
    merged["solo"] = false;
    merged["volume"] = 1.0;
  }
  return merged;
}

Json default_stage_state() {
  return Json{{"focusedGroupId", nullptr},  {"itemGroups", Json::object()},     {"itemLocks", Json::object()},
              {"itemOrder", Json::array()}, {"itemTransforms", Json::object()}, {"itemVisibility", Json::object()}};
}

Json stage_from_document(const Json& document) {
  Json stage = default_stage_state();
  if (!document.is_object()) return stage;
  for (auto& [key, value] : stage.items()) {
    if (const Json* found = find_member(document, key)) value = *found;
  }
  return stage;
}

Json track_record_from_id(std::string_view id, int64_t order, const Json& stored) {
  std::string kind = track_kind_from_id(id);
  Json ui = merge_track_ui(id, stored, kind);
  return Json{
      {"id", std::string(id)}, {"kind", kind}, {"name", std::string(id)}, {"order", order}, {"ui", std::move(ui)}};
}

}  // namespace zarvo
