// The three small readers the legacy form translations share: editor action
// names, the video analysis test and the speech payload's aliases.
#include <algorithm>
#include <array>

#include "helpers/text_basics.h"
#include "tools/compat/legacy_forms.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 31> kHyphenatedEditorActions = {
    "clip-add",
    "text-add",
    "track-add",
    "clip-move",
    "focus-clip",
    "focus-item",
    "panel-open",
    "clip-split",
    "marker-add",
    "script-read",
    "ffmpeg-edit",
    "clip-update",
    "clip-delete",
    "project-read",
    "track-delete",
    "subtitle-add",
    "script-update",
    "selection-set",
    "playhead-seek",
    "track-reorder",
    "marker-update",
    "marker-delete",
    "script-confirm",
    "clip-duplicate",
    "timeline-zoom-set",
    "timeline-zoom-read",
    "clip-replace-asset",
    "timeline-scroll-set",
    "clip-toggle-enabled",
    "timeline-scroll-read",
    "clip-insert-at-playhead",
};

constexpr std::array<std::string_view, 5> kVideoSourceKeys = {"toolPath", "path", "sourcePath", "videoPath",
                                                              "attachmentId"};

constexpr std::array<std::string_view, 5> kVideoAnalysisModes = {"summary", "smart_edit", "shot_breakdown",
                                                                 "highlight_clips", "talking_head_cut"};

bool holds_non_blank_text(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>());
}

// Removes and returns the first of `keys` that `object` holds.
std::optional<Json> take_first(Json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it == object.end()) continue;
    Json value = std::move(*it);
    object.erase(it);
    return value;
  }
  return std::nullopt;
}

const Json* first_present(const Json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

bool holds_voice_id(const Json& object) { return object.contains("voiceId") || object.contains("voice_id"); }

}  // namespace

std::string normalize_editor_action(std::string_view action) {
  std::string trimmed = trim_text(action);
  const bool hyphenated = std::find(kHyphenatedEditorActions.begin(), kHyphenatedEditorActions.end(), trimmed) !=
                          kHyphenatedEditorActions.end();
  if (hyphenated) std::replace(trimmed.begin(), trimmed.end(), '-', '_');
  return trimmed;
}

bool is_video_analysis_request(const Json& payload) {
  if (!payload.is_object()) return false;
  if (holds_non_blank_text(payload, "prompt")) return false;
  const bool has_source = std::any_of(kVideoSourceKeys.begin(), kVideoSourceKeys.end(),
                                      [&](std::string_view key) { return holds_non_blank_text(payload, key); });
  if (!has_source) return false;
  auto mode = payload.find("mode");
  if (mode != payload.end() && mode->is_string()) {
    const std::string folded = text_ascii_lower(trim_view(mode->get_ref<const std::string&>()));
    if (std::find(kVideoAnalysisModes.begin(), kVideoAnalysisModes.end(), folded) != kVideoAnalysisModes.end()) {
      return true;
    }
  }
  return payload.contains("instruction");
}

Json normalize_speech_payload(const Json& payload) {
  Json speech = payload.is_object() ? payload : Json::object();
  std::optional<Json> nested = take_first(speech, {"input"});
  if (nested && nested->is_object()) {
    if (const Json* text = first_present(*nested, {"input", "text", "script"})) speech["input"] = *text;
    if (!holds_voice_id(speech)) {
      if (const Json* voice = first_present(*nested, {"voiceId", "voice_id", "voice", "voiceRef", "voice_ref", "id"})) {
        speech["voiceId"] = *voice;
      }
    }
  } else if (nested) {
    speech["input"] = std::move(*nested);
  }
  if (!speech.contains("input")) {
    if (auto text = take_first(speech, {"text", "script"})) speech["input"] = std::move(*text);
  }
  if (!holds_voice_id(speech)) {
    if (auto voice = take_first(speech, {"voice", "voiceRef", "voice_ref", "id"}))
      speech["voiceId"] = std::move(*voice);
  }
  if (!speech.contains("waitForCompletion")) speech["waitForCompletion"] = true;
  return speech;
}

}  // namespace zarvo
