// The image payload readers and the shared request pieces: defaults, the
// several names of one option, and the edges of sizes, ratios and URLs.
#include <gtest/gtest.h>

#include "media_providers/image_payload_options.h"
#include "media_providers/image_request_helpers.h"

namespace zarvo {
namespace {

TEST(ImagePayload, CountIsAWholeNumberBetweenOneAndFour) {
  struct Case {
    Json count;
    int expected;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {9, 4}, {2.5, 1}, {"2", 1}, {nullptr, 1}};
  for (const auto& c : cases) EXPECT_EQ(read_image_count(Json{{"count", c.count}}), c.expected) << c.count.dump();
  EXPECT_EQ(read_image_count(Json::object()), 1);
}

TEST(ImagePayload, AspectRatioReadsFullWidthColonsAndBlanksAndFallsBackToSquare) {
  EXPECT_EQ(read_aspect_ratio(Json{{"aspectRatio", "16：9"}}), "16:9");
  EXPECT_EQ(read_aspect_ratio(Json{{"aspectRatio", " 16 : 9 "}}), "16:9");
  EXPECT_EQ(read_aspect_ratio(Json{{"aspectRatio", "21:9"}}), "1:1");
  EXPECT_EQ(read_aspect_ratio(Json{{"ratio", "2:3"}}), "1:1");
  EXPECT_EQ(read_aspect_ratio(Json{{"aspectRatio", "  "}, {"aspect_ratio", "9:16"}}), "9:16");
  EXPECT_EQ(read_aspect_ratio(Json{{"aspectRatio", 3}, {"aspect_ratio", "3:4"}}), "3:4");
}

TEST(ImagePayload, QualityAndResolutionNormalise) {
  EXPECT_EQ(read_image_quality(Json{{"quality", "HD"}}), "HD");
  EXPECT_EQ(read_image_quality(Json{{"quality", "hd"}}), "high");
  EXPECT_EQ(read_image_quality(Json{{"quality", "standard"}}), "medium");
  EXPECT_EQ(read_image_quality(Json{{"imageQuality", "low"}}), "low");
  EXPECT_EQ(read_image_quality(Json::object()), "medium");
  for (const char* one_k : {"1k", "1024p", " 1 K "}) EXPECT_EQ(read_resolution(Json{{"resolution", one_k}}), "1K");
  EXPECT_EQ(read_resolution(Json{{"resolution", "720p"}}), "720p");
  EXPECT_EQ(read_resolution(Json{{"resolution", "1024x1024"}}), "2K");
  EXPECT_EQ(read_resolution(Json{{"resolution", "auto"}}), "2K");
  EXPECT_EQ(read_resolution(Json{{"resolution", "8K"}}), "8K");
}

TEST(ImagePayload, APayloadThatIsNoObjectYieldsEveryDefault) {
  for (const Json& payload : {Json::array({1, 2}), Json("text")}) {
    EXPECT_EQ(read_image_prompt(payload), "");
    EXPECT_EQ(read_image_count(payload), 1);
    EXPECT_EQ(read_generation_mode(payload), "text-to-image");
    EXPECT_EQ(read_aspect_ratio(payload), "1:1");
    EXPECT_FALSE(read_explicit_size(payload));
    EXPECT_EQ(read_image_quality(payload), "medium");
    EXPECT_EQ(read_resolution(payload), "2K");
  }
}

TEST(ImageRequestHelpers, ReferencesComeFromTheFirstKeyThatGivesOne) {
  Json payload{{"referenceImages", Json::array()},
               {"images", Json::array({" a ", "", "b", "c", "d", "e"})},
               {"image_urls", Json::array({"z"})}};
  EXPECT_EQ(collect_reference_images(payload, 4), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(collect_reference_images(Json::array(), 4).empty());
  EXPECT_EQ(collect_reference_images(Json{{"images", Json::array({1, 2})}, {"imageUrls", Json::array({"u"})}}, 4),
            (std::vector<std::string>{"u"}));
}

TEST(ImageRequestHelpers, SizesAndRatios) {
  EXPECT_EQ(aspect_ratio_from_size("1152x2048"), "9:16");
  EXPECT_FALSE(aspect_ratio_from_size("1024x1536"));
  EXPECT_FALSE(aspect_ratio_from_size("1024X1024"));
  EXPECT_FALSE(aspect_ratio_from_size("0x1024"));
  EXPECT_FALSE(aspect_ratio_from_size(std::nullopt));
  EXPECT_EQ(image_size_for_aspect("16:9", std::string(" 800x600 ")), "800x600");
  EXPECT_EQ(image_size_for_aspect("2:3", std::nullopt), "1024x1024");
  EXPECT_EQ(image_size_for_aspect("9:16", std::nullopt), "1152x2048");
}

TEST(ImageRequestHelpers, RequestUrls) {
  EXPECT_EQ(images_generations_url(" https://x.test/v1/ "), "https://x.test/v1/images/generations");
  EXPECT_EQ(images_generations_url("https://x.test/v1/images/generations/"), "https://x.test/v1/images/generations");
  EXPECT_EQ(gemini_openai_images_url("https://x.test/images/generations/extra"),
            "https://x.test/images/generations/extra");
  EXPECT_EQ(endpoint_with_path("https://x.test/", "/images/generations"), "https://x.test/images/generations");
  EXPECT_EQ(endpoint_with_path("https://x.test/images/generations/", "/images/generations"),
            "https://x.test/images/generations");
  EXPECT_EQ(endpoint_with_path(" https://x.test/ ", ""), "https://x.test");
  EXPECT_TRUE(is_google_api_endpoint("https://GenerativeLanguage.googleapis.com/v1beta/"));
  EXPECT_FALSE(is_google_api_endpoint("https://example.test/v1beta"));
}

TEST(ImageRequestHelpers, ResultPartAndMediaUrl) {
  Json answer{{"data", Json::array()}, {"output", {{"x", 1}}}};
  EXPECT_EQ(result_payload(answer), (Json{{"x", 1}}));
  EXPECT_TRUE(result_payload(Json{{"result", nullptr}, {"output", 1}}).is_null());
  EXPECT_EQ(find_media_url(Json{{"url", "not a url"}, {"image", "https://a.test/i.png"}}), "https://a.test/i.png");
  EXPECT_EQ(find_media_url(Json(" https://a.test/x ")), "https://a.test/x");
  EXPECT_FALSE(find_media_url(Json("HTTPS://a.test/x")));
  EXPECT_EQ(find_media_url(Json("https://")), "https://");
  EXPECT_EQ(find_media_url(Json{{"b", "https://b.test"}, {"a", {{"deep", Json::array({"https://a.test"})}}}}),
            "https://a.test");
  EXPECT_TRUE(image_edit_file_parts({}).empty());
}

}  // namespace
}  // namespace zarvo
