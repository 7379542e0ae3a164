// The image provider requests against a scripted service on 127.0.0.1: the
// body and URL each template sends, the edit's second attempt, DashScope's
// candidates and task polling, and the image an answer carries written out.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/text_encodings.h"
#include "media_providers/dashscope_images.h"
#include "media_providers/gemini_images.h"
#include "media_providers/image_form_exchange.h"
#include "media_providers/image_generation.h"
#include "media_providers/openai_images.h"
#include "media_test_support.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::ImageServer;
using testing::ScriptedReply;

const std::string kB64Answer = R"({"data":[{"b64_json":")" + encode_base64("PNGDATA") + R"("}]})";

ImageEndpoint endpoint_of(const ImageServer& server, std::string tmpl, std::string model = "m-1",
                          std::string provider = "openai-compatible") {
  return ImageEndpoint{server.base() + "/v1/", std::string(" sk-test "), std::move(model), std::move(provider),
                       std::move(tmpl)};
}

size_t temp_refs() {
  size_t n = 0;
  std::string prefix = "zarvo-image-ref-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

TEST(ImageProviders, PlainOpenAiGenerationSendsTheModelsOwnFields) {
  ImageServer server;
  server.script({"/v1/images/generations", 200, kB64Answer});
  Json payload{{"prompt", " a cat "}, {"count", 3}, {"aspectRatio", "16:9"}, {"quality", "hd"}};
  auto answer = image_provider_request(endpoint_of(server, " OpenAI-Images ", " DALL-E-3"), payload, {});
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers["Authorization"], "Bearer sk-test");
  EXPECT_EQ(seen[0].json(), (Json{{"model", "DALL-E-3"},
                                  {"prompt", "a cat"},
                                  {"n", 3},
                                  {"size", "1536x1024"},
                                  {"response_format", "b64_json"},
                                  {"quality", "hd"}}));
}

TEST(ImageProviders, GenerationErrorsBecomeTheUsersText) {
  ImageServer server;
  server.script({"/v1/images/generations", 400, R"({"error":{"message":"bad prompt","code":"invalid"}})"});
  auto answer = image_provider_request(endpoint_of(server, "openai-images", "gpt-image-1"), Json{{"prompt", "x"}}, {});
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("Image generation failed: HTTP 400"), std::string::npos) << answer.error();
  EXPECT_NE(answer.error().find("bad prompt"), std::string::npos);
}

TEST(ImageProviders, EditIsSentAgainWithoutResponseFormatAfterAServerErrorAndLeavesNoTemporaryFile) {
  ImageServer server;
  server.script({"/v1/images/edits", 503, R"({"error":"busy"})"});
  server.script({"/v1/images/edits", 200, kB64Answer});
  size_t before = temp_refs();
  Json payload{{"prompt", "edit"},
               {"count", 3},
               {"generationMode", "reference-guided"},
               {"referenceImages", Json::array({"data:image/png;base64," + encode_base64("R1"),
                                                "data:image/jpeg;base64," + encode_base64("R2")})}};
  auto answer = image_provider_request(endpoint_of(server, "openai-images", "dall-e-2"), payload, {});
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  auto field = [](const testing::SeenRequest& r, const std::string& name) -> std::optional<std::string> {
    for (const auto& p : r.parts)
      if (p.name == name) return p.content;
    return std::nullopt;
  };
  EXPECT_EQ(field(seen[0], "n"), "3");
  EXPECT_EQ(field(seen[0], "response_format"), "b64_json");
  EXPECT_FALSE(field(seen[1], "response_format"));
  std::vector<std::string> images;
  for (const auto& p : seen[1].parts)
    if (p.name == "image") images.push_back(p.content_type + ":" + p.content);
  EXPECT_EQ(images, (std::vector<std::string>{"image/png:R1", "image/jpeg:R2"}));
  EXPECT_EQ(temp_refs(), before);
}

TEST(ImageProviders, EditFailuresStillRemoveTheTemporaryFiles) {
  ImageServer server;
  server.script({"/v1/images/edits", 404, "{}"});
  size_t before = temp_refs();
  Json payload{{"generationMode", "image-to-image"},
               {"referenceImages", Json::array({"data:image/png;base64," + encode_base64("R1")})}};
  auto answer = image_provider_request(endpoint_of(server, "openai-images"), payload, {});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().rfind("当前图片源不支持参考图生图：" + server.base() + "/v1/images/edits", 0), 0u);
  EXPECT_EQ(server.seen().size(), 1u);
  // A later reference that cannot be read ends the edit before anything is sent.
  payload["referenceImages"].push_back("/no/such/file.png");
  EXPECT_FALSE(image_provider_request(endpoint_of(server, "openai-images"), payload, {}).ok());
  EXPECT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(temp_refs(), before);
}

TEST(ImageProviders, JimengAndSeedreamSendReferencesAsAJsonList) {
  ImageServer server;
  server.script({"/v1/images/generations", 200, kB64Answer});
  server.script({"/v1/images/generations", 200, kB64Answer});
  Json text_only{{"prompt", "p"},
                 {"resolution", "720p"},
                 {"aspectRatio", "9:16"},
                 {"generationMode", "text-to-image"},
                 {"images", Json::array({"https://a.test/1.png"})}};
  ASSERT_TRUE(image_provider_request(endpoint_of(server, " JIMENG-IMAGES "), text_only, {}).ok());
  Json mixed_case = text_only;
  mixed_case["generationMode"] = "Text-To-Image";
  ASSERT_TRUE(image_provider_request(endpoint_of(server, "ark-seedream-native"), mixed_case, {}).ok());
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  Json jimeng = seen[0].json();
  EXPECT_EQ(jimeng["images"], Json::array());
  EXPECT_EQ(jimeng["ratio"], "9:16");
  EXPECT_EQ(jimeng["resolution"], "1k");
  EXPECT_EQ(seen[1].json()["images"], Json::array({"https://a.test/1.png"}));
  EXPECT_EQ(jimeng_resolution(Json{{"resolution", "4K"}}), "2k");
  EXPECT_EQ(jimeng_resolution(Json::object()), "2k");
  EXPECT_EQ(jimeng_wrapper_url("https://j.test/v1/"), "https://j.test/v1/images/generations");
  EXPECT_EQ(jimeng_wrapper_url("https://j.test/api"), "https://j.test/api/v1/images/generations");
  EXPECT_EQ(jimeng_wrapper_url("https://j.test/images/generations/x"), "https://j.test/images/generations/x");
}

TEST(ImageProviders, UnknownTemplatesFollowTheProviderNameAndMidjourneyUsesItsSecretHeader) {
  ImageServer server;
  server.script({"/v1/images/generations", 200, kB64Answer});
  server.script({"/v1/mj/submit/imagine", 200, R"({"result":"task-1"})"});
  ASSERT_TRUE(image_provider_request(endpoint_of(server, "", "m", "My Gemini"), Json{{"prompt", "p"}}, {}).ok());
  auto mj = endpoint_of(server, "midjourney-proxy");
  mj.api_key = "mj-secret-1";
  auto answer = image_provider_request(mj, Json{{"prompt", " moon "}}, {});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (Json{{"result", "task-1"}}));
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  // The Gemini-compatible road sends the JSON generation with its own fields.
  EXPECT_EQ(seen[0].json()["aspectRatio"], "1:1");
  EXPECT_EQ(seen[1].headers["mj-api-secret"], "mj-secret-1");
  EXPECT_EQ(seen[1].headers.count("Authorization"), 0u);
  EXPECT_EQ(seen[1].json(), (Json{{"prompt", "moon"}}));
}

TEST(ImageProviders, GeminiContentCarriesTheKeyInTheUrlAndReferencesAsParts) {
  ImageServer server;
  server.script({"/models/", 400, R"({"error":{"code":400}})"});
  Json payload{{"prompt", "p"},
               {"generationMode", "reference-guided"},
               {"aspectRatio", "9:16"},
               {"referenceImages",
                Json::array({"data:image/jpeg;base64," + encode_base64("J"), "https://a.test/r", "data:broken"})}};
  auto answer = gemini_generate_content_request(server.base() + "/", std::string("k y/1"), "gem:x", payload, {});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (Json{{"error", {{"code", 400}}}}));
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path.rfind("/models/gem:x:generateContent", 0), 0u) << seen[0].path;
  Json body = seen[0].json();
  Json parts = body["contents"][0]["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]["inlineData"], (Json{{"mimeType", "image/jpeg"}, {"data", encode_base64("J")}}));
  EXPECT_EQ(parts[1]["fileData"]["fileUri"], "https://a.test/r");
  EXPECT_EQ(parts[2], (Json{{"text", "p"}}));
  EXPECT_EQ(body["generationConfig"]["imageConfig"]["aspectRatio"], "9:16");
  EXPECT_EQ(gemini_method_url("https://g.test/", "a/b", std::string("k y"), ":predict"),
            "https://g.test/models/a%2Fb:predict?key=k%20y");
  EXPECT_EQ(gemini_method_url("https://g.test", "m", std::nullopt, ":predict"), "https://g.test/models/m:predict?key=");
}

TEST(ImageProviders, ImagenSizeFollowsResolutionThenQuality) {
  EXPECT_EQ(gemini_image_size("4K"), "2K");
  EXPECT_EQ(gemini_image_size("1080p"), "1K");
  EXPECT_FALSE(gemini_image_size("8K"));
  ImageServer server;
  for (int i = 0; i < 3; ++i) server.script({"/models/", 200, "{}"});
  ASSERT_TRUE(
      imagen_predict_request(server.base(), std::nullopt, "imagen-3", Json{{"resolution", "8K"}, {"quality", "high"}})
          .ok());
  ASSERT_TRUE(
      imagen_predict_request(server.base(), std::nullopt, "imagen-3", Json{{"resolution", "8K"}, {"quality", "low"}})
          .ok());
  ASSERT_TRUE(imagen_predict_request(server.base(), std::nullopt, "imagen-3", Json{{"count", 2}}).ok());
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].json()["parameters"]["imageSize"], "2K");
  EXPECT_EQ(seen[1].json()["parameters"]["imageSize"], "1K");
  EXPECT_EQ(seen[2].json()["parameters"], (Json{{"sampleCount", 2}, {"imageSize", "2K"}, {"aspectRatio", "1:1"}}));
}

TEST(ImageProviders, DashScopeCandidatesAndBases) {
  EXPECT_EQ(dashscope_api_base("https://ds.test:8443/compatible-mode/v1/"), "https://ds.test:8443");
  EXPECT_EQ(dashscope_api_base("https://ds.test/prefix/api/v1"), "https://ds.test/prefix");
  // A service URL gives scheme, host and port; its path prefix is dropped.
  EXPECT_EQ(dashscope_api_base("https://ds.test:8443/x/api/v1/services/aigc/text2image/image-synthesis"),
            "https://ds.test:8443");
  EXPECT_EQ(dashscope_api_base("https://ds.test/x/api/v1/tasks/abc"), "https://ds.test");
  auto wan = dashscope_candidate_urls("https://ds.test", "Wan2.6-t2i", false);
  EXPECT_EQ(wan, (std::vector<std::string>{"https://ds.test/api/v1/services/aigc/image-generation/generation",
                                           "https://ds.test/api/v1/services/aigc/multimodal-generation/generation"}));
  std::string service = "https://ds.test/api/v1/services/aigc/text2image/image-synthesis";
  auto own = dashscope_candidate_urls(service, "wanx", false);
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0], service);
  EXPECT_EQ(dashscope_candidate_urls("https://ds.test", "wanx", true).size(), 4u);
  auto bodies = dashscope_bodies("x/image-generation/y", "m", "p", {}, 2, "1024*1024");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["parameters"],
            (Json{{"size", "1024*1024"}, {"enable_interleave", true}, {"max_images", 2}, {"n", nullptr}}));
  auto image2image = dashscope_bodies("x/image2image/y", "m", "p", {"a", "b", "c"}, 1, "s");
  EXPECT_EQ(image2image[0]["input"]["images"], Json::array({"a", "b"}));
  EXPECT_EQ(dashscope_bodies("x/multimodal-generation/y", "m", "p", {}, 1, "s").size(), 2u);
  EXPECT_EQ(dashscope_size(std::string("800x600"), "1:1"), "800*600");
  EXPECT_EQ(dashscope_size(std::nullopt, "16:9"), "2048*1152");
}

TEST(ImageProviders, DashScopePollsTheTaskUntilItEnds) {
  ImageServer server;
  server.script({"/api/v1/services/aigc/image-generation/generation", 200, R"({"output":{"task_id":"t/1 x"}})"});
  server.script({"/api/v1/tasks/", 200, R"({"output":{"task_status":"RUNNING"}})"});
  server.script({"/api/v1/tasks/", 200, R"({"output":{"task_status":"SUCCEEDED","results":[{"url":"u"}]}})"});
  DashScopePolling fast{5, std::chrono::milliseconds(20)};
  auto answer = dashscope_image_generate(server.base() + "/compatible-mode/v1", std::string("k"), "wanx",
                                         Json{{"prompt", "p"}, {"count", 7}}, {}, fast);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["output"]["task_status"], "SUCCEEDED");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].json()["parameters"]["max_images"], 4);
  EXPECT_EQ(seen[1].method, "GET");

  ImageServer failing;
  failing.script({"/api/v1/services/aigc/image-generation/generation", 200, R"({"task_id":"t2"})"});
  failing.script({"/api/v1/tasks/t2", 200, R"({"output":{"task_status":"Failed","message":"  quota  "}})"});
  auto failed = dashscope_image_generate(failing.base(), std::nullopt, "wanx", Json::object(), {}, fast);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "DashScope task failed: quota");

  ImageServer slow;
  slow.script({"/api/v1/services/aigc/image-generation/generation", 200, R"({"task_id":"t3"})"});
  for (int i = 0; i < 5; ++i) slow.script({"/api/v1/tasks/", 200, R"({"output":{"task_status":"PENDING"}})"});
  auto timed_out = dashscope_image_generate(slow.base(), std::nullopt, "wanx", Json::object(), {}, fast);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "DashScope task timeout after 100ms");
}

TEST(ImageProviders, DashScopeFailsWhenNoCandidateAnswers) {
  auto answer = dashscope_image_generate("http://127.0.0.1:9", std::nullopt, "wanx", Json::object(), {},
                                         DashScopePolling{1, std::chrono::milliseconds(1)});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "DashScope image generation failed");
}

class GeneratedImage : public ::testing::Test {
 protected:
  testing::TempEnv env;
  fs::path target() { return env.root() / "out.png"; }
  // The folder the picture is written beneath, held as a caller holds it.
  HeldFolder held() { return HeldFolder::open_real(fs::canonical(env.root())).value(); }
  std::string written() { return read_file_text(target()).value_or("<none>"); }
};

TEST_F(GeneratedImage, InlineDataWinsAndIsWrittenAsDelivered) {
  const std::string png = testing::png_bytes(5, 4, 1);
  const std::string jpeg = testing::jpeg_bytes(5, 4, 2);
  std::string lines = encode_base64(png);
  lines.insert(4, "\n");
  ASSERT_TRUE(
      extract_generated_image(held(), "out.png", Json{{"b64_json", lines}, {"url", "https://a.test/x"}}, "").ok());
  EXPECT_EQ(written(), png);
  Json nested{{"b64_json", nullptr},
              {"candidates",
               Json::array({{{"inlineData", {{"mimeType", "image/jpeg"}, {"data", encode_base64(jpeg)}}}}})}};
  ASSERT_TRUE(extract_generated_image(held(), "out.png", nested, "").ok());
  EXPECT_EQ(written(), jpeg);
  auto neither = extract_generated_image(held(), "out.png", Json{{"error", "x"}}, "");
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error(), "image generation response contained neither b64_json nor url");
  EXPECT_FALSE(extract_generated_image(held(), "missing/x.png", Json{{"b64_json", encode_base64(png)}}, "").ok());
}

// A link at the picture's name (to a file of the person's) is replaced by the
// picture, never written through.
TEST_F(GeneratedImage, ALinkAtThePicturesNameIsReplacedNotWrittenThrough) {
  const fs::path person = env.home() / "notes.txt";
  testing::write_file(person, "the person's own notes");
  fs::create_symlink(person, target());
  const std::string png = testing::png_bytes(3, 3);
  ASSERT_TRUE(extract_generated_image(held(), "out.png", Json{{"b64_json", encode_base64(png)}}, "").ok());
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(target())));
  EXPECT_EQ(written(), png);
  EXPECT_EQ(read_file_text(person).value_or(""), "the person's own notes");
}

TEST_F(GeneratedImage, OnlyAPictureIsWrittenATextPosingAsOneFails) {
  for (const std::string& picture : {testing::png_bytes(3, 3), testing::jpeg_bytes(3, 3)}) {
    fs::remove(target());
    ASSERT_TRUE(extract_generated_image(held(), "out.png", Json{{"b64_json", encode_base64(picture)}}, "").ok());
    EXPECT_EQ(written(), picture);
  }
  ImageServer server;
  server.script({"/files/a.png", 200, "<html>rate limited</html>", "image/png"});
  const std::string text = "Sorry, I cannot draw that. Here is a description instead.";
  const std::string refused = "图片服务返回的内容不是 PNG、JPEG、WebP 或 GIF 图片（";
  struct Case {
    Json item;
    size_t bytes;
  };
  for (const Case& c : std::vector<Case>{
           {Json{{"b64_json", encode_base64(text)}}, text.size()},
           {Json{{"inlineData", {{"mimeType", "image/png"}, {"data", encode_base64(text)}}}}, text.size()},
           {Json{{"b64_json", ""}}, 0},
           {Json{{"b64_json", encode_base64(std::string("\x89PNG", 4))}}, 4},
           {Json{{"url", server.base() + "/files/a.png"}}, 25},
       }) {
    fs::remove(target());
    auto got = extract_generated_image(held(), "out.png", c.item, server.base());
    ASSERT_FALSE(got.ok()) << c.item.dump();
    EXPECT_EQ(got.error(), refused + std::to_string(c.bytes) + " 字节）") << c.item.dump();
    EXPECT_FALSE(fs::exists(target())) << c.item.dump();
  }
}

TEST_F(GeneratedImage, AResultUrlIsFetchedDirectlyOnlyOnTheProvidersOwnOrigin) {
  ImageServer server;
  const std::string picture = testing::png_bytes(4, 4, 3);
  server.script({"/files/a.png", 200, picture, "image/png"});
  server.script({"/files/b.png", 404, "gone"});
  ASSERT_TRUE(
      extract_generated_image(held(), "out.png", Json(server.base() + "/files/a.png"), server.base() + "/v1").ok());
  EXPECT_EQ(written(), picture);
  auto missing =
      extract_generated_image(held(), "out.png", Json{{"url", server.base() + "/files/b.png"}}, server.base());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "HTTP GET failed status=404 url=" + server.base() + "/files/b.png body=gone");
  // Another origin goes only through the checked download, which refuses
  // local addresses: nothing is fetched.
  auto other =
      extract_generated_image(held(), "out.png", Json{{"url", server.base() + "/files/a.png"}}, "https://p.test");
  EXPECT_FALSE(other.ok());
  EXPECT_EQ(server.seen().size(), 2u);
}

TEST(ImageFormExchange, PreviewsAndInvalidJson) {
  EXPECT_EQ(body_preview(std::string(3000, 'a')), std::string(3000, 'a'));
  EXPECT_EQ(body_preview(std::string(3001, 'a')), std::string(3000, 'a') + "...<truncated:1>");
  EXPECT_EQ(escape_preview("a\nb\rc"), "a\\nb\\rc");
  ImageServer server;
  server.script({"/edit", 502, "<html>\nbad\n</html>", "text/html"});
  server.script({"/empty", 500, "   ", "application/json"});
  fs::path file = fs::temp_directory_path() / ("zarvo-form-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(write_text_file(file, "F").ok());
  auto bad =
      form_json_request(server.base() + "/edit", std::string("   "), {{"a", "1"}}, {{"image", file}, {"image", file}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "上游返回了非 JSON 响应：status=502 body=<html>\nbad\n</html>");
  auto empty = form_json_request(server.base() + "/empty", std::nullopt, {{"a", "1"}}, {});
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->status, 500);
  EXPECT_EQ(empty->body, Json::object());
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].headers.count("Authorization"), 0u);
  ASSERT_EQ(seen[0].parts.size(), 3u);
  EXPECT_EQ(seen[0].parts[1].filename, file.filename().string());
  EXPECT_EQ(seen[0].parts[2].name, "image");
  EXPECT_FALSE(form_json_request(server.base() + "/x", std::nullopt, {}, {{"image", "/no/such.png"}}).ok());
  EXPECT_EQ(server.seen().size(), 2u);
  fs::remove(file);
}

}  // namespace
}  // namespace zarvo
