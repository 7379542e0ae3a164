// A run of N pictures asks its provider for N pictures in all, whatever the
// provider template: the scripted service counts the pictures each request
// asks for and answers every request with one picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "helpers/text_encodings.h"
#include "json/json_write.h"
#include "media_providers/image_generation_run.h"
#include "media_test_support.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The pictures one request body asks for: its own count field, else one.
int64_t pictures_asked(const Json& body) {
  for (const Json* holder : {&body, body.contains("parameters") ? &body["parameters"] : nullptr}) {
    if (!holder || !holder->is_object()) continue;
    for (const char* key : {"n", "max_images", "sampleCount"})
      if (auto it = holder->find(key); it != holder->end() && it->is_number_integer()) return it->get<int64_t>();
  }
  return 1;
}

TEST(ImageCount, NPicturesAreNAskedForUnderEveryTemplate) {
  const std::string answer =
      json_compact_text(Json{{"data", Json::array({{{"b64_json", encode_base64(testing::png_bytes(4, 4, 7))}}})}});
  for (const char* tmpl : {"openai-images", "gemini-openai-images", "gemini-imagen-native", "gemini-generate-content",
                           "dashscope-wan-native", "ark-seedream-native", "jimeng-images"}) {
    for (int count : {1, 2, 3}) {
      SCOPED_TRACE(std::string(tmpl) + " x" + std::to_string(count));
      testing::TempEnv env;
      testing::ImageServer server;
      for (int i = 0; i < 8; ++i) server.script({"", 200, answer});
      auto state = testing::make_test_app_state(env, Json{{"image_endpoint", server.base() + "/v1"},
                                                          {"image_api_key", "sk-test"},
                                                          {"image_model", "m-1"},
                                                          {"image_provider_template", tmpl}});
      auto run = generate_images(*state, Json{{"prompt", "风筝"}, {"count", count}});
      ASSERT_TRUE(run.ok()) << run.error();
      int64_t asked = 0;
      for (const auto& seen : server.seen()) asked += pictures_asked(seen.json());
      EXPECT_EQ(asked, count);
      ASSERT_EQ(run->assets.size(), static_cast<size_t>(count));
      std::set<std::string> files;
      for (const auto& asset : run->assets) {
        ASSERT_TRUE(asset.absolute_path);
        EXPECT_TRUE(fs::is_regular_file(*asset.absolute_path)) << *asset.absolute_path;
        files.insert(*asset.absolute_path);
      }
      EXPECT_EQ(files.size(), static_cast<size_t>(count));
    }
  }
}

}  // namespace
}  // namespace zarvo
