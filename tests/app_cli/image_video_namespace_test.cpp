// The image and video namespaces over the recording chain: the verbs, the
// image history by MIME type, the provider summary without keys, and the
// analysis options laid over the payload.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"

namespace zarvo::testing {
namespace {

class ImageVideoNamespaces : public RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "media:list")
      return Json{{"assets",
                   {{{"id", "1"}, {"mimeType", "IMAGE/PNG"}},
                    {{"id", "2"}, {"mimeType", "video/mp4"}},
                    {{"id", "3"}},
                    {{"id", "42"}, {"mimeType", "image/jpeg"}}}}};
    if (channel == "db:get-settings") return settings;
    return RecordingNamespace::answer(channel, payload);
  }
  Json settings = Json::object();
};

TEST_F(ImageVideoNamespaces, ImageVerbs) {
  EXPECT_EQ(run("image").value(), app_cli_help("image"));
  auto listed = run("image history");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value()["assets"].size(), 2u);
  EXPECT_EQ(listed.value()["assets"][0]["id"], "1");
  EXPECT_EQ(run("image history get 42").value()["asset"]["id"], "42");
  EXPECT_EQ(run("image history get --asset-id 42").value()["success"], true);
  EXPECT_EQ(run("image history get --id nope").value(), (Json{{"asset", nullptr}, {"success", false}}));
  const RefusalCase refusals[] = {
      {"image history get", nullptr, "image history get requires --id"},
      {"image Providers", nullptr, "unsupported image action: Providers"},
      {"image history delete", nullptr, "unsupported image history action: delete"},
      {"image history list --", nullptr, "invalid empty option"},
      {"video Analyze", nullptr, "unsupported video action: Analyze"},
      {"video nope --", nullptr, "invalid empty option"},
  };
  expect_refused(refusals);

  EXPECT_EQ(run("image models").value(), (Json{{"hasImageApiKey", false},
                                               {"hasVisualIndexApiKey", false},
                                               {"imageEndpoint", nullptr},
                                               {"imageModel", nullptr},
                                               {"imageProvider", nullptr},
                                               {"imageProviderTemplate", nullptr},
                                               {"visualIndexEnabled", true},
                                               {"visualIndexEndpoint", nullptr},
                                               {"visualIndexModel", nullptr},
                                               {"visualIndexProvider", nullptr}}));
  settings = {{"image_api_key", "sk-secret"}, {"image_model", "m"}, {"visual_index_api_key", "  "}};
  Json summary = run("image providers").value();
  EXPECT_EQ(summary["hasImageApiKey"], true);
  EXPECT_EQ(summary["hasVisualIndexApiKey"], false);
  EXPECT_EQ(summary.dump().find("sk-secret"), std::string::npos);
}

TEST_F(ImageVideoNamespaces, VideoVerbs) {
  EXPECT_EQ(run("video").value(), app_cli_help("video"));
  // The options win over the payload's path; the refusal names the path
  // the options gave.
  auto r = run("video analyze --path clips/a.mp4 --mode smart_edit", Json{{"path", "other.mp4"}, {"instruction", "x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("clips/a.mp4"), std::string::npos);
  EXPECT_EQ(r.error().find("other.mp4"), std::string::npos);
  r = run("video analyze", "a text");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("video.analyze requires payload.path or payload.toolPath"), std::string::npos);
  sent.clear();
  ASSERT_TRUE(run("video generate --path video/x").ok());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("generation:submit-video ", 0), 0u);
}

}  // namespace
}  // namespace zarvo::testing
