// The 13 model routes: their names (the members of the routes object), their
// legacy flat settings keys, and the scope enumeration in table order.
#pragma once

#include <array>
#include <string_view>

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
    {ModelRouteScope::Chat, "chat", "model_name"},
    {ModelRouteScope::Wander, "wander", "model_name_wander"},
    {ModelRouteScope::Team, "team", "model_name_chatroom"},
    {ModelRouteScope::Knowledge, "knowledge", "model_name_knowledge"},
    {ModelRouteScope::Torvane, "torvane", "model_name_torvane"},
    {ModelRouteScope::Transcription, "transcription", "transcription_model"},
    {ModelRouteScope::Embedding, "embedding", "embedding_model"},
    {ModelRouteScope::Image, "image", "image_model"},
    {ModelRouteScope::Video, "video", "video_model"},
    {ModelRouteScope::VisualIndex, "visualIndex", "visual_index_model"},
    {ModelRouteScope::VideoAnalysis, "videoAnalysis", "video_analysis_model"},
    {ModelRouteScope::VoiceTts, "voiceTts", "voice_tts_model"},
    {ModelRouteScope::VoiceClone, "voiceClone", "voice_clone_model"},
}};

constexpr const ModelRouteInfo& route_info(ModelRouteScope scope) { return kModelRoutes[static_cast<size_t>(scope)]; }
constexpr std::string_view route_name(ModelRouteScope scope) { return route_info(scope).name; }
constexpr bool is_chat_family(ModelRouteScope scope) { return static_cast<int>(scope) <= 4; }

}  // namespace zarvo
