// Reference media: the forms a reference may take, the gate every local file
// passes before it is read, data URLs, media type tables, temporary
// reference files and the video duration reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "helpers/file_utils.h"
#include "helpers/text_encodings.h"
#include "media_providers/reference_media.h"
#include "http_utils/local_server.h"
#include "support/checked_downloads.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class ReferenceMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    inside = env.root() / "workspace";
    fs::create_directories(inside);
    fs::create_directories(env.root() / "elsewhere");
    ASSERT_TRUE(write_text_file(inside / "ref.PNG", "png-bytes").ok());
    ASSERT_TRUE(write_text_file(env.root() / "elsewhere" / "secret.png", "secret").ok());
    // Admits what lies under the workspace, by real path.
    gate = [root = fs::weakly_canonical(inside)](const fs::path& path) -> Result<fs::path> {
      fs::path real = fs::weakly_canonical(path);
      auto rel = real.lexically_relative(root);
      if (rel.empty() || *rel.begin() == "..") return Error{"outside"};
      return real;
    };
  }
  testing::TempEnv env;
  fs::path inside;
  ReferenceFileGate gate;
};

TEST_F(ReferenceMedia, WebAndDataUrlsPassAndLocalFilesBecomeDataUrls) {
  EXPECT_EQ(*normalize_reference_image("  ", gate), "");
  EXPECT_EQ(*normalize_reference_image(" https://a.test/x.png ", gate), "https://a.test/x.png");
  EXPECT_EQ(*normalize_reference_image("data:image/png;base64,AAAA", gate), "data:image/png;base64,AAAA");
  std::string expected = "data:image/png;base64," + encode_base64("png-bytes");
  EXPECT_EQ(*normalize_reference_image((inside / "ref.PNG").string(), gate), expected);
  EXPECT_EQ(*normalize_reference_image("file://" + (inside / "ref.PNG").string(), gate), expected);
  auto missing = normalize_reference_image("file://" + (inside / "gone.png").string(), gate);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "本地图片不存在或无法读取: " + (inside / "gone.png").string());
  std::string raw(200, 'A');
  EXPECT_EQ(*normalize_reference_image(raw, gate), raw);
  EXPECT_FALSE(normalize_reference_image(std::string(128, 'A'), gate).ok());
  EXPECT_FALSE(normalize_reference_image("HTTPS://a.test/x.png", gate).ok());
}

// A reference picture by URL is fetched directly only from the configured
// provider's own origin; any other address is a web address, and a local
// one is refused without a request, as web.fetch refuses it.
TEST_F(ReferenceMedia, APictureByUrlOffTheProvidersOriginIsAWebAddress) {
  LocalServer server;
  std::atomic<int> asked{0};
  server.server().Get("/pic.png", [&asked](const httplib::Request&, httplib::Response& res) {
    ++asked;
    res.set_content("png-bytes", "image/png");
  });
  testing::ScopedCheckedDownloads downloads(false);
  const std::string url = server.url("/pic.png");
  for (const std::string& provider : {std::string(), std::string("https://provider.test")}) {
    auto refused = http_get_bytes(url, provider);
    ASSERT_FALSE(refused.ok()) << provider;
    EXPECT_EQ(refused.error_kind(), ErrorKind::Refused) << refused.error();
  }
  EXPECT_EQ(asked.load(), 0);
  // The provider's own origin is its configured service.
  auto fetched = http_get_bytes(url, server.url(""));
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->bytes, "png-bytes");
  EXPECT_EQ(asked.load(), 1);
}

// A web reference's download lands in a folder of the program's own (0700),
// never under a name of the shared temporary folder another user could plant
// or read; nothing of it stays once the bytes are read.
TEST_F(ReferenceMedia, AWebReferencesPartLiesInAPrivateFolderOfItsOwn) {
  const fs::path tmp = env.root() / "tmp";
  fs::create_directories(tmp);
  const std::optional<std::string> saved =
      std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
  ::setenv("TMPDIR", tmp.c_str(), 1);
  struct Restore {
    const std::optional<std::string>& saved;
    ~Restore() { saved ? (void)::setenv("TMPDIR", saved->c_str(), 1) : (void)::unsetenv("TMPDIR"); }
  } restore{saved};

  // Where the part lay while the answer was half sent: its folder, and that
  // folder's permissions.
  std::optional<fs::path> part_folder;
  fs::perms folder_perms = fs::perms::none;
  LocalServer server;
  server.server().Get("/pic.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/png", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("part-one", 8);
      // The part is made somewhere beneath the temporary folder once the
      // first half came.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!part_folder && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
          if (it->is_regular_file()) {
            part_folder = it->path().parent_path();
            folder_perms = fs::status(*part_folder).permissions();
          }
        if (!part_folder) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      sink.write("part-two", 8);
      sink.done();
      return true;
    });
  });
  testing::ScopedCheckedDownloads downloads(true);
  auto fetched = http_get_bytes(server.url("/pic.png"), "");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(fetched->bytes, "part-onepart-two");
  ASSERT_TRUE(part_folder) << "the part was not seen while it was written";
  EXPECT_NE(*part_folder, tmp) << "the part had a name of the shared temporary folder";
  EXPECT_EQ(part_folder->parent_path(), tmp);
  EXPECT_EQ(folder_perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_TRUE(fs::is_empty(tmp)) << "nothing of the download stays";
}

TEST_F(ReferenceMedia, ALocalFileOutsideTheGateIsNeverRead) {
  fs::path outside = env.root() / "elsewhere" / "secret.png";
  for (const std::string& ref :
       {outside.string(), "file://" + outside.string(), (inside / ".." / "elsewhere" / "secret.png").string()}) {
    auto result = normalize_reference_image(ref, gate);
    ASSERT_FALSE(result.ok()) << ref;
    EXPECT_EQ(result.error().rfind(kReferenceOutsideWorkspace, 0), 0u) << result.error();
  }
  fs::create_symlink(outside, inside / "link.png");
  EXPECT_FALSE(normalize_reference_image((inside / "link.png").string(), gate).ok());
  // Without a gate no local file is read at all.
  EXPECT_FALSE(normalize_reference_image((inside / "ref.PNG").string(), ReferenceFileGate{}).ok());
  EXPECT_FALSE(write_reference_temp_file(outside.string(), "image-ref", gate).ok());
}

TEST_F(ReferenceMedia, DataUrls) {
  auto png = parse_data_url(" data:image/png;base64," + encode_base64("abc") + " ");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->media_type, "image/png");
  EXPECT_EQ(png->bytes, "abc");
  auto plain = parse_data_url("data:text/plain,a%20b");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->bytes, "a%20b");
  auto bare = parse_data_url("data:;base64," + encode_base64("x"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->media_type, "application/octet-stream");
  EXPECT_FALSE(parse_data_url("data:image/png;base64"));
  EXPECT_FALSE(parse_data_url("data:image/png;base64,***"));
}

TEST_F(ReferenceMedia, MediaTypeTables) {
  EXPECT_EQ(mime_type_for_extension("A.JPEG"), "image/jpeg");
  EXPECT_EQ(mime_type_for_extension("clip.MOV"), "video/quicktime");
  EXPECT_EQ(mime_type_for_extension("x.tar"), "application/octet-stream");
  EXPECT_EQ(mime_type_for_extension("png"), "application/octet-stream");
  EXPECT_EQ(extension_for_mime_type("image/png"), "png");
  EXPECT_EQ(extension_for_mime_type("IMAGE/PNG"), "bin");
  EXPECT_EQ(extension_for_mime_type("image/jpg"), "bin");
}

TEST_F(ReferenceMedia, TemporaryReferencesWrittenTogetherNeverShareAFile) {
  std::set<fs::path> paths;
  for (int i = 0; i < 5; ++i) {
    auto path = write_reference_temp_file("data:image/png;base64," + encode_base64("img" + std::to_string(i)),
                                          "image-ref", gate);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path->extension(), ".png");
    EXPECT_EQ(path->filename().string().rfind("zarvo-image-ref-", 0), 0u);
    paths.insert(*path);
  }
  EXPECT_EQ(paths.size(), 5u);
  int i = 0;
  for (const auto& path : paths) {
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);
    ++i;
  }
}

TEST_F(ReferenceMedia, VideoDuration) {
  EXPECT_EQ(video_duration_seconds(Json{{"durationSeconds", 5.5}}), 8);
  EXPECT_EQ(video_duration_seconds(Json{{"duration", "30"}}), 15);
  EXPECT_EQ(video_duration_seconds(Json{{"seconds", -3}}), 1);
  EXPECT_EQ(video_duration_seconds(Json{{"durationSeconds", "abc"}, {"duration", 10}}), 10);
  EXPECT_EQ(video_duration_seconds(Json{{"duration_seconds", " -2 "}}), 1);
  EXPECT_EQ(video_duration_seconds(Json::array()), 8);
}

}  // namespace
}  // namespace zarvo
