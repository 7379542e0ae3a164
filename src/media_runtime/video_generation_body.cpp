// The provider body of a video generation request.
#include "media_runtime/video_generation_body.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "media_runtime/media_runtime_utils.h"

namespace zarvo {

namespace {

bool on_official_service(std::string_view endpoint) {
  std::string lower = text_ascii_lower(endpoint);
  return lower.find("/zarvo/v1") != std::string::npos;
}

}  // namespace

Result<Json> build_video_generation_body(std::string_view endpoint, std::string_view model, const Json& request) {
  Json references = Json::array();
  if (request.is_object())
    for (const char* key : {"referenceImages", "images"})
      if (request.contains(key) && request[key].is_array())
        for (const auto& item : request[key])
          if (auto text = json_self_text(item); text && references.size() < 5) references.push_back(*text);
  std::string mode = request_text(request, "generationMode").value_or("text-to-video");
  if (mode == "text-to-video" && !references.empty()) mode = "reference-guided";
  bool portrait = request_text(request, "aspectRatio") == "9:16";
  bool full_hd = request_text(request, "resolution") == "1080p";
  int64_t seconds =
      first_integer_field(request, {"durationSeconds", "duration_seconds", "duration", "seconds"}).value_or(8);
  auto count = first_integer_field(request, {"count"});
  Json body{{"model", model},
            {"prompt", request_text(request, "prompt").value_or("")},
            {"size", portrait ? (full_hd ? "1024x1792" : "720x1280") : (full_hd ? "1792x1024" : "1280x720")},
            {"seconds", seconds < 7    ? "4"
                        : seconds < 11 ? "8"
                                       : "12"},
            {"n", count && *count >= 2 ? 2 : 1},
            {"generateAudio", request.is_object() && request.value("generateAudio", false) == true},
            {"generationMode", mode}};
  if (on_official_service(endpoint)) {
    body["resolution"] = full_hd ? "1080P" : "720P";
    body["duration"] = seconds;
  }
  if (!references.empty()) {
    body["image_urls"] = references;
    body["reference_images"] = references;
  }
  if (auto audio = request_text(request, "drivingAudio")) body["driving_audio_url"] = *audio;
  if (auto clip = request_text(request, "firstClip")) body["first_clip_url"] = *clip;
  return body;
}

}  // namespace zarvo
