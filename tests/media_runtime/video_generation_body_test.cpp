// The video generation body for official and other endpoints, and the readers
// of provider task answers.
#include <gtest/gtest.h>

#include "helpers/text_encodings.h"
#include "media_providers/video_task_status.h"
#include "media_runtime/video_generation_body.h"

namespace zarvo {
namespace {

constexpr const char* kOfficial = "https://api.zarvo.cn/zarvo/v1";
constexpr const char* kOther = "https://video.test/v1";

Json body_of(const char* endpoint, const Json& request) {
  auto body = build_video_generation_body(endpoint, "vid-1", request);
  EXPECT_TRUE(body.ok()) << body.error();
  return body.ok() ? *body : Json();
}

TEST(VideoGenerationBody, DefaultsAndTheOfficialKeys) {
  EXPECT_EQ(body_of(kOther, Json::array()), (Json{{"model", "vid-1"},
                                                  {"prompt", ""},
                                                  {"size", "1280x720"},
                                                  {"seconds", "8"},
                                                  {"n", 1},
                                                  {"generateAudio", false}}));
  Json official = body_of(kOfficial, Json{{"aspectRatio", " 9:16 "}, {"resolution", "1080p"}, {"duration", 40}});
  EXPECT_EQ(official["size"], "1024x1792");
  EXPECT_EQ(official["resolution"], "1080P");
  EXPECT_EQ(official["duration"], 15);
  EXPECT_EQ(official["seconds"], "12");
  EXPECT_EQ(body_of(kOther, Json{{"resolution", "1080P"}, {"aspectRatio", "vertical"}})["size"], "1280x720");
  struct Case {
    Json duration;
    const char* seconds;
  } cases[] = {{0, "4"}, {6, "4"}, {7, "8"}, {10, "8"}, {11, "12"}};
  for (const auto& c : cases) EXPECT_EQ(body_of(kOther, Json{{"durationSeconds", c.duration}})["seconds"], c.seconds);
  EXPECT_EQ(body_of(kOther, Json{{"count", 5}})["n"], 2);
  EXPECT_EQ(body_of(kOther, Json{{"count", "2"}})["n"], 1);
  EXPECT_EQ(body_of(kOther, Json{{"count", 2.0}})["n"], 1);
}

TEST(VideoGenerationBody, ModesPlaceTheirReferences) {
  Json guided = body_of(kOther, Json{{"images", Json::array({"https://a.test/1.png", "https://a.test/2.png"})},
                                     {"drivingAudio", "https://a.test/v.mp3"}});
  EXPECT_EQ(guided["reference_image_urls"], Json::array({"https://a.test/1.png", "https://a.test/2.png"}));
  EXPECT_EQ(guided["img_url"], "https://a.test/1.png");
  EXPECT_EQ(guided["reference_voice_url"], "https://a.test/v.mp3");
  EXPECT_FALSE(guided.contains("video_mode"));
  Json official = body_of(kOfficial, Json{{"referenceImages", Json::array({"https://a.test/1.png"})}});
  EXPECT_EQ(official["media"], Json::array({{{"type", "reference_image"}, {"url", "https://a.test/1.png"}}}));
  EXPECT_FALSE(official.contains("image_url"));
  Json frames =
      body_of(kOther, Json{{"generationMode", "first-last-frame"}, {"images", Json::array({"https://a.test/1.png"})}});
  EXPECT_EQ(frames["media"], Json::array({{{"type", "first_frame"}, {"url", "https://a.test/1.png"}}}));
  EXPECT_FALSE(frames.contains("last_frame"));
  Json no_frames =
      body_of(kOther, Json{{"generationMode", "first-last-frame"}, {"drivingAudio", "https://a.test/v.mp3"}});
  EXPECT_FALSE(no_frames.contains("audio_url"));
  Json clip = body_of(kOther, Json{{"generationMode", "continuation"}, {"firstClip", "https://a.test/c.mp4"}});
  EXPECT_EQ(clip["video_mode"], "continuation");
  EXPECT_EQ(clip["first_clip_url"], "https://a.test/c.mp4");
  Json unknown = body_of(kOther, Json{{"generationMode", "Reference-Guided"},
                                      {"images", Json::array({"https://a.test/1.png"})},
                                      {"drivingAudio", "https://a.test/v.mp3"}});
  EXPECT_FALSE(unknown.contains("images"));
  EXPECT_EQ(unknown["driving_audio_url"], "https://a.test/v.mp3");
  // A local reference is sent only when the caller's gate admits it.
  auto refused = build_video_generation_body(kOther, "m", Json{{"images", Json::array({"/etc/hostname"})}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::string(kReferenceOutsideWorkspace) + "/etc/hostname");
}

TEST(VideoTaskStatus, Readers) {
  EXPECT_EQ(task_query_url("https://v.test/api/videos/", "t1", std::nullopt), "https://v.test/api/videos/tasks/t1");
  EXPECT_EQ(task_query_url("https://v.test/api/tasks", "t1", std::nullopt), "https://v.test/api/tasks/t1");
  EXPECT_EQ(task_query_url("https://v.test/api/tasks/t1/status", "t1", std::nullopt),
            "https://v.test/api/tasks/t1/status");
  EXPECT_EQ(task_query_url("https://v.test", "t1", std::string("https://s.test/q")), "https://s.test/q");
  Json mixed{{"status", 2}, {"data", {{"status", "SUCCEEDED"}}}};
  EXPECT_EQ(provider_task_status(mixed), "");
  EXPECT_EQ(provider_task_status_with_source(mixed), (std::pair<std::string, std::string>{"succeeded", "data.status"}));
  Json null_first{{"task_status", nullptr}, {"status", "done"}};
  EXPECT_EQ(provider_task_status(null_first), "");
  EXPECT_EQ(provider_task_status_with_source(null_first)->second, "status");
  EXPECT_TRUE(is_task_status_success(" Completed "));
  EXPECT_FALSE(is_task_status_success("finished"));
  EXPECT_FALSE(provider_error_message(Json{{"message", " "}, {"error", "x"}}));
  EXPECT_EQ(provider_error_message(Json{{"message", nullptr}, {"error", "x"}}), "x");
  EXPECT_EQ(provider_response_preview(Json(std::string(401, 'a'))), std::string(400, 'a') + "...");
  EXPECT_EQ(provider_response_preview(Json(std::string(400, 'a'))), std::string(400, 'a'));
  EXPECT_EQ(provider_response_preview(Json("  ")), "<empty>");
  EXPECT_TRUE(is_official_api_url("https://API.zarvo.com/zarvo/v1/"));
  EXPECT_FALSE(is_official_api_url("https://api.zarvo.cn"));
  EXPECT_FALSE(is_official_api_url("https://video.test/v1"));
}

}  // namespace
}  // namespace zarvo
