// The reference media of video requests: how each reference is described
// without its text, and which local files are inlined.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "media_runtime/media_bytes_fetch.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/video_reference_inputs.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(VideoReferences, DescriptionsNameTheKindAndFactsOnly) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const auto describe_media_reference = [&](const std::optional<std::string>& reference) {
    return zarvo::describe_media_reference(reference, job_reference_gate(*state, Json::object()));
  };
  Json remote = describe_media_reference(std::string("  https://user@cdn.example.com:8443/a/b.png?x=1 "));
  EXPECT_EQ(remote["kind"], "remote_url");
  EXPECT_EQ(remote["host"], "cdn.example.com:8443");
  EXPECT_EQ(remote["valueHash"].get<std::string>().size(), 16u);
  Json data = describe_media_reference(std::string("data:image/png;base64,AAAAAA=="));
  EXPECT_EQ(data["mimeType"], "image/png");
  EXPECT_EQ(data["encodedChars"], 8);
  EXPECT_EQ(data["estimatedBytes"], 4);
  EXPECT_EQ(describe_media_reference(std::string("data:;base64,AA"))["mimeType"], "application/octet-stream");
  EXPECT_EQ(describe_media_reference(std::string("data:nocomma"))["kind"], "other");
  EXPECT_EQ(describe_media_reference(std::string("HTTPS://x"))["kind"], "other");
  EXPECT_EQ(describe_media_reference(std::string("file:///tmp/a.png"))["kind"], "file_url");
  EXPECT_EQ(describe_media_reference(std::string("/tmp/a.png"))["kind"], "local_path");
  EXPECT_EQ(describe_media_reference(std::string("C:\\a.png"))["kind"], "other");
  EXPECT_EQ(describe_media_reference(std::nullopt), (Json{{"kind", "missing"}}));
  EXPECT_EQ(describe_media_reference(std::string("   ")), (Json{{"kind", "missing"}}));
}

TEST(VideoReferences, OnlyAdmittedLocalFilesAreInlined) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path inside = workspace_root(*state).value() / "refs" / "a.png";
  testing::write_png(inside, 4, 4);
  fs::path outside = env.root() / "private" / "b.png";
  testing::write_png(outside, 4, 4);
  Json request{{"referenceImages", {inside.string(), outside.string(), "https://x/y.png"}}};
  ASSERT_TRUE(inline_reference_list(request, "referenceImages", job_reference_gate(*state, Json::object())).ok());
  EXPECT_TRUE(request["referenceImages"][0].get<std::string>().starts_with("data:image/png;base64,"));
  EXPECT_EQ(request["referenceImages"][1], outside.string());
  EXPECT_EQ(request["referenceImages"][2], "https://x/y.png");
  fs::path empty = workspace_root(*state).value() / "refs" / "empty.png";
  testing::write_file(empty, "");
  Json field{{"firstClip", empty.string()}};
  EXPECT_EQ(inline_reference_field(field, "firstClip", job_reference_gate(*state, Json::object())).error(),
            "video reference is empty: " + empty.string());
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(VideoArtifactSources, OnlyRegularFilesOfTheWorkspaceAreRead) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path media = workspace_media_dir(*state).value();
  fs::path target = media / "generated" / "out.mp4";
  fs::path inside = media / "incoming" / "clip.mp4";
  testing::write_file(inside, "video bytes");
  ASSERT_TRUE(fetch_media_bytes(*state, "file://" + inside.string(), target).ok());
  EXPECT_EQ(testing::read_file(target), "video bytes");
  fs::path secret = env.root() / "secret.mp4";
  testing::write_file(secret, "not yours");
  fs::path link = media / "incoming" / "link.mp4";
  fs::create_symlink(secret, link);
  for (const std::string& source : {std::string("/etc/passwd"), link.string(), secret.string()}) {
    auto refused = fetch_media_bytes(*state, source, media / "generated" / "other.mp4");
    ASSERT_FALSE(refused.ok()) << source;
    EXPECT_TRUE(refused.error().starts_with("video artifact source is not readable: ")) << refused.error();
  }
  EXPECT_FALSE(fs::exists(media / "generated" / "other.mp4"));
}

}  // namespace
}  // namespace zarvo
