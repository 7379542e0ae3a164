// Reading the timeline document and summarising an editor project.
#include "manuscripts/timeline_document.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "manuscripts/editor_tracks.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"

namespace zarvo {

namespace {

Json empty_track(const char* name, const char* kind) {
  return Json{{"OTIO_SCHEMA", "Track.1"}, {"children", Json::array()}, {"kind", kind}, {"name", name}};
}

std::string lower_copy(std::string_view text) { return text_ascii_lower(text); }

Json clip_entry(const Json& child, size_t index, int64_t cursor, const std::string& track_name,
                const std::string& track_kind) {
  Json meta = Json::object();
  if (child.is_object() && child.contains("metadata")) meta = child["metadata"];
  const Json empty = Json::object();
  const Json& m = meta.is_object() ? meta : empty;
  const Json* media_asset = find_pointer(child, "/media_references/DEFAULT_MEDIA/metadata/assetId");
  const Json* mime = find_pointer(child, "/media_references/DEFAULT_MEDIA/metadata/mimeType");
  const Json* target = find_pointer(child, "/media_references/DEFAULT_MEDIA/target_url");

  std::string asset_id;
  if (auto text = text_member(m, "assetId")) {
    asset_id = *text;
  } else if (media_asset != nullptr && media_asset->is_string()) {
    asset_id = media_asset->get<std::string>();
  }
  std::string media_kind;
  if (auto kind = text_member(m, "assetKind")) {
    media_kind = *kind;
  } else if (mime != nullptr && mime->is_string()) {
    const std::string& text = mime->get_ref<const std::string&>();
    media_kind = text.starts_with("audio/") ? "audio" : text.starts_with("video/") ? "video" : "image";
  } else {
    media_kind = "video";
  }
  bool image = lower_copy(media_kind) == "image";
  int64_t minimum = image ? 500 : 1000;
  int64_t stored = json_int64_member(m, "durationMs").value_or(image ? 500 : 4000);
  int64_t effective = std::max(stored, minimum);

  std::string clip_id;
  auto stored_id = text_member(m, "clipId");
  if (stored_id && !is_blank(*stored_id)) {
    clip_id = trim_text(*stored_id);
  } else {
    std::string base = asset_id;
    if (base.empty()) {
      auto name = text_member(child, "name");
      base = name && !name->empty() ? *name : "clip";
    }
    clip_id = track_name + ":" + base + ":" + std::to_string(index);
  }
  auto name = text_member(child, "name");
  int64_t end = saturating_add(cursor, effective);
  return Json{{"assetId", asset_id},
              {"assetKind", member_or(m, "assetKind", nullptr)},
              {"clipId", clip_id},
              {"durationMs", member_or(m, "durationMs", effective)},
              {"enabled", member_or(m, "enabled", true)},
              {"endMs", end},
              {"endSeconds", static_cast<double>(end) / 1000.0},
              {"mediaPath", target ? *target : Json(nullptr)},
              {"mimeType", mime ? *mime : Json(nullptr)},
              {"name", name ? Json(*name) : Json(asset_id)},
              {"order", member_or(m, "order", static_cast<int64_t>(index))},
              {"startMs", cursor},
              {"startSeconds", static_cast<double>(cursor) / 1000.0},
              {"subtitleStyle", member_or(m, "subtitleStyle", Json::object())},
              {"textStyle", member_or(m, "textStyle", Json::object())},
              {"track", track_name},
              {"trackKind", track_kind},
              {"transitionStyle", member_or(m, "transitionStyle", Json::object())},
              {"trimInMs", member_or(m, "trimInMs", 0)},
              {"trimOutMs", member_or(m, "trimOutMs", 0)}};
}

const Json* list_member(const Json& object, std::string_view key) {
  const Json* found = find_member(object, key);
  return found != nullptr && found->is_array() ? found : nullptr;
}

}  // namespace

Json default_timeline_document(std::string_view title) {
  return Json{{"OTIO_SCHEMA", "Timeline.1"},
              {"global_start_time", nullptr},
              {"metadata", {{"engine", "ai-editing"}, {"owner", "zarvo"}, {"version", 1}}},
              {"name", std::string(title)},
              {"tracks",
               {{"OTIO_SCHEMA", "Stack.1"},
                {"children", Json::array({empty_track("V1", "Video"), empty_track("A1", "Audio")})}}}};
}

TimelineContents read_timeline_contents(const Json& document) {
  TimelineContents contents;
  const Json* tracks = find_pointer(document, "/tracks/children");
  const Json* refs = find_pointer(document, "/metadata/sourceRefs");
  if (refs != nullptr && refs->is_array()) contents.source_refs.assign(refs->begin(), refs->end());
  if (tracks == nullptr || !tracks->is_array()) return contents;
  contents.tracks.assign(tracks->begin(), tracks->end());
  for (const Json& track : *tracks) {
    std::string name = text_member(track, "name").value_or("");
    std::string kind = text_member(track, "kind").value_or("");
    const Json* children = list_member(track, "children");
    if (children == nullptr) continue;
    int64_t cursor = 0;
    size_t index = 0;
    for (const Json& child : *children) {
      Json entry = clip_entry(child, index, cursor, name, kind);
      cursor = entry["endMs"].get<int64_t>();
      contents.clips.push_back(std::move(entry));
      ++index;
    }
  }
  return contents;
}

std::map<std::string, std::string> track_kind_index(const Json& tracks) {
  std::map<std::string, std::string> index;
  if (!tracks.is_array()) return index;
  for (const Json& track : tracks) {
    if (auto id = text_member(track, "id")) index[*id] = text_member(track, "kind").value_or("video");
  }
  return index;
}

Json build_timeline_summary(const Json& project) {
  const Json empty = Json::array();
  const Json* tracks = list_member(project, "tracks");
  const Json* items = list_member(project, "items");
  if (tracks == nullptr) tracks = &empty;
  if (items == nullptr) items = &empty;

  std::map<std::string, const Json*> table;
  for (const Json& track : *tracks) {
    if (auto id = text_member(track, "id")) table[*id] = &track;
  }
  std::vector<std::pair<std::string, const Json*>> summary_tracks;
  for (const auto& [id, track] : table) {
    auto kind = text_member(*track, "kind");
    if (kind && *kind == "motion") continue;
    summary_tracks.emplace_back(id, track);
  }
  std::stable_sort(summary_tracks.begin(), summary_tracks.end(), [](const auto& a, const auto& b) {
    return json_int64_member(*a.second, "order").value_or(0) < json_int64_member(*b.second, "order").value_or(0);
  });

  std::map<std::string, std::vector<const Json*>> groups;
  for (const Json& item : *items) {
    auto type = text_member(item, "type");
    if (type && *type == "motion") continue;
    groups[text_member(item, "trackId").value_or("V1")].push_back(&item);
  }
  auto assets = index_assets_by_id(project);

  Json clips = Json::array();
  Json names = Json::array();
  for (const auto& [id, track] : summary_tracks) {
    names.push_back(id);
    std::string track_kind = text_member(*track, "kind").value_or("video");
    auto group = groups[id];
    std::stable_sort(group.begin(), group.end(), [](const Json* a, const Json* b) {
      return json_int64_member(*a, "fromMs").value_or(0) < json_int64_member(*b, "fromMs").value_or(0);
    });
    int64_t order = 0;
    for (const Json* item : group) {
      std::string type = text_member(*item, "type").value_or("media");
      const Json* asset = nullptr;
      if (auto asset_id = text_member(*item, "assetId")) {
        auto found = assets.find(*asset_id);
        if (found != assets.end()) asset = &found->second;
      }
      Json name = type == "media" ? (asset ? member_or(*asset, "title", "素材") : Json("素材"))
                                  : member_or(*item, "text", "文本");
      std::string asset_kind = type == "text"       ? "text"
                               : type == "subtitle" ? "subtitle"
                               : asset == nullptr   ? track_kind
                                                    : text_member(*asset, "kind").value_or("video");
      int64_t start = json_int64_member(*item, "fromMs").value_or(0);
      int64_t duration = json_int64_member(*item, "durationMs").value_or(3000);
      int64_t end = saturating_add(start, duration);
      Json style = member_or(*item, "style", Json::object());
      clips.push_back(Json{{"assetId", member_or(*item, "assetId", nullptr)},
                           {"assetKind", asset_kind},
                           {"clipId", member_or(*item, "id", default_package_id("clip"))},
                           {"durationMs", duration},
                           {"enabled", json_bool_member(*item, "enabled").value_or(true)},
                           {"endMs", end},
                           {"endSeconds", static_cast<double>(end) / 1000.0},
                           {"mediaPath", asset ? member_or(*asset, "src", nullptr) : Json(nullptr)},
                           {"mimeType", asset ? member_or(*asset, "mimeType", nullptr) : Json(nullptr)},
                           {"name", std::move(name)},
                           {"order", order++},
                           {"startMs", start},
                           {"startSeconds", static_cast<double>(start) / 1000.0},
                           {"subtitleStyle", style},
                           {"textStyle", style},
                           {"track", id},
                           {"trackKind", track_kind},
                           {"transitionStyle", Json::object()},
                           {"trimInMs", member_or(*item, "trimInMs", 0)},
                           {"trimOutMs", member_or(*item, "trimOutMs", 0)}});
    }
  }
  Json track_ui = Json::object();
  for (const Json& track : *tracks) {
    if (auto id = text_member(track, "id")) track_ui[*id] = member_or(track, "ui", default_track_ui());
  }
  return Json{{"clipCount", clips.size()},      {"clips", std::move(clips)},
              {"sourceRefs", Json::array()},    {"trackCount", summary_tracks.size()},
              {"trackNames", std::move(names)}, {"trackUi", std::move(track_ui)}};
}

}  // namespace zarvo
