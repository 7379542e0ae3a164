// The 13 model routes: their names (the members of the routes object), their
// legacy flat settings keys, and the scope enumeration in table order.
#pragma once

#include <array>
#include <string_view>

#include "app_state/settings_keys.h"

namespace zarvo {

enum class ModelRouteScope {
  Chat,
  Wander,
  Team,
  Knowledge,
  Torvane,
  Transcription,
  Embedding,
  Image,
  Video,
  VisualIndex,
  VideoAnalysis,
  VoiceTts,
  VoiceClone,
};

struct ModelRouteInfo {
  ModelRouteScope scope;
  std::string_view name;
  std::string_view legacy_key;
};

inline constexpr std::array<ModelRouteInfo, 13> kModelRoutes{{
    {ModelRouteScope::Chat, "chat", settings_key::kModelName},
    {ModelRouteScope::Wander, "wander", settings_key::kModelNameWander},
    {ModelRouteScope::Team, "team", settings_key::kModelNameChatroom},
    {ModelRouteScope::Knowledge, "knowledge", settings_key::kModelNameKnowledge},
    {ModelRouteScope::Torvane, "torvane", settings_key::kModelNameTorvane},
    {ModelRouteScope::Transcription, "transcription", settings_key::kTranscriptionModel},
    {ModelRouteScope::Embedding, "embedding", settings_key::kEmbeddingModel},
    {ModelRouteScope::Image, "image", settings_key::kImageModel},
    {ModelRouteScope::Video, "video", settings_key::kVideoModel},
    {ModelRouteScope::VisualIndex, "visualIndex", settings_key::kVisualIndexModel},
    {ModelRouteScope::VideoAnalysis, "videoAnalysis", settings_key::kVideoAnalysisModel},
    {ModelRouteScope::VoiceTts, "voiceTts", settings_key::kVoiceTtsModel},
    {ModelRouteScope::VoiceClone, "voiceClone", settings_key::kVoiceCloneModel},
}};

constexpr const ModelRouteInfo& route_info(ModelRouteScope scope) { return kModelRoutes[static_cast<size_t>(scope)]; }
constexpr std::string_view route_name(ModelRouteScope scope) { return route_info(scope).name; }
constexpr bool is_chat_family(ModelRouteScope scope) { return static_cast<int>(scope) <= 4; }

}  // namespace zarvo
