// The provider body of a video generation request.
#include "media_runtime/video_generation_body.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "media_providers/image_request_helpers.h"
#include "media_providers/video_task_status.h"

namespace zarvo {

namespace {

// What the body reads from the request itself; the reference pictures and
// the length have their own readers. The count is kept as given.
struct VideoBodyRequest {
  std::optional<std::string> prompt;
  std::optional<std::string> generation_mode;
  std::optional<std::string> driving_audio;
  std::optional<std::string> first_clip;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> resolution;
  bool generate_audio = false;
  Json count;

  static constexpr std::string_view record_name = "VideoBodyRequest";
  static constexpr bool record_defaults = true;
  template <class Self = VideoBodyRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("prompt", &Self::prompt),
                      field("generationMode", &Self::generation_mode),
                      field("drivingAudio", &Self::driving_audio),
                      field("firstClip", &Self::first_clip),
                      field("aspectRatio", &Self::aspect_ratio),
                      field("resolution", &Self::resolution),
                      field("generateAudio", &Self::generate_audio),
                      field("count", &Self::count)};
  }
};

Result<std::optional<std::string>> converted(const std::optional<std::string>& text, const ReferenceFileGate& gate) {
  if (!text) return std::optional<std::string>();
  ZARVO_TRY_ASSIGN(std::string value, normalize_reference_image(*text, gate));
  if (is_blank(value)) return std::optional<std::string>();
  return std::optional<std::string>(value);
}

void set_all(Json& body, std::initializer_list<const char*> keys, const Json& value) {
  for (const char* key : keys) body[key] = value;
}

}  // namespace

Result<Json> build_video_generation_body(std::string_view endpoint, std::string_view model, const Json& request) {
  return build_video_generation_body(endpoint, model, request, ReferenceFileGate{});
}

Result<Json> build_video_generation_body(std::string_view endpoint, std::string_view model, const Json& request,
                                         const ReferenceFileGate& gate) {
  const VideoBodyRequest asked = read_lenient_payload<VideoBodyRequest>(request);
  std::string prompt = asked.prompt.value_or("");
  std::string mode = asked.generation_mode.value_or("text-to-video");
  std::vector<std::string> images;
  for (const auto& reference : collect_reference_images(request, 5)) {
    ZARVO_TRY_ASSIGN(std::string value, normalize_reference_image(reference, gate));
    images.push_back(std::move(value));
  }
  ZARVO_TRY_ASSIGN(std::optional<std::string> audio, converted(asked.driving_audio, gate));
  ZARVO_TRY_ASSIGN(std::optional<std::string> first_clip, converted(asked.first_clip, gate));
  bool portrait = asked.aspect_ratio.value_or("") == "9:16";
  bool hd = asked.resolution.value_or("") == "1080p";
  int64_t duration = video_duration_seconds(request);
  bool generate_audio = asked.generate_audio;
  int64_t count = 1;
  if (const Json* n = &asked.count; n->is_number_integer())
    count = n->is_number_unsigned() ? (n->get<uint64_t>() >= 2 ? 2 : std::max<int64_t>(1, n->get<int64_t>()))
                                    : std::clamp<int64_t>(n->get<int64_t>(), 1, 2);
  bool official = is_official_api_url(endpoint);
  if (mode == "text-to-video" && !images.empty()) mode = "reference-guided";

  Json body = Json::object();
  body["model"] = std::string(model);
  body["prompt"] = prompt;
  body["size"] = portrait ? (hd ? "1024x1792" : "720x1280") : (hd ? "1792x1024" : "1280x720");
  body["seconds"] = duration < 7 ? "4" : duration <= 10 ? "8" : "12";
  body["n"] = count;
  body["generateAudio"] = generate_audio;
  if (official) {
    body["resolution"] = hd ? "1080P" : "720P";
    body["duration"] = duration;
  }
  auto media = [](const char* type, const std::string& url) { return Json{{"type", type}, {"url", url}}; };
  if (mode == "continuation") {
    if (first_clip) {
      body["video_mode"] = "continuation";
      body["media"] = Json::array({media("first_clip", *first_clip)});
      if (!official) set_all(body, {"first_clip_url", "video_url", "video"}, *first_clip);
    }
  } else if (mode == "first-last-frame") {
    if (!images.empty()) {
      body["video_mode"] = "first_last_frame";
      Json list = Json::array({media("first_frame", images[0])});
      if (images.size() > 1) list.push_back(media("last_frame", images[1]));
      if (audio) list.push_back(media("driving_audio", *audio));
      body["media"] = std::move(list);
      if (!official) {
        set_all(body, {"image", "image_url", "reference_image", "img_url"}, images[0]);
        if (images.size() > 1) {
          body["images"] = Json::array({images[0], images[1]});
          set_all(body, {"last_frame", "last_frame_url", "last_image_url"}, images[1]);
        }
      }
      if (audio) set_all(body, {"audio_url", "driving_audio_url"}, *audio);
    }
  } else if (mode == "reference-guided") {
    if (!images.empty()) {
      if (official) {
        Json list = Json::array();
        for (const auto& image : images) list.push_back(media("reference_image", image));
        body["media"] = std::move(list);
      } else {
        set_all(body, {"images", "reference_images", "reference_image_urls", "image_urls"}, images);
        set_all(body, {"image", "image_url", "reference_image", "img_url"}, images[0]);
      }
    }
    if (audio) set_all(body, {"reference_voice", "reference_voice_url", "audio_url"}, *audio);
  } else if (audio) {
    set_all(body, {"audio_url", "driving_audio_url"}, *audio);
  }
  return body;
}

}  // namespace zarvo
