// Tests of video thumbnails against a fake ffmpeg program found on PATH.
#include "media/video_thumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_state/workspace.h"
#include "helpers/content_tools.h"
#include "helpers/siphash13.h"
#include "fake_program.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The name the thumbnail of the file at `video` takes (a file the link
// leads to counts as none: the app never looks at a name's target).
std::string thumbnail_name_of(const fs::path& video) {
  struct stat info {};
  const bool plain = ::lstat(video.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  return video_thumbnail_file_name(video, plain ? &info : nullptr);
}
using testing::TempEnv;
using testing::read_file;
using testing::write_file;

// A fake ffmpeg first on PATH.
class FakeFfmpeg : public testing::FakeProgram {
 public:
  FakeFfmpeg(const TempEnv& env, const std::string& body) : FakeProgram(env, "ffmpeg", body) {}
};

// Writes "jpeg" and then its arguments, one a line, to its last argument:
// ffmpeg runs confined and sees no file of the test but what it is handed.
constexpr const char* kWritesFrame =
    "for last in \"$@\"; do :; done\n"
    "{ printf jpeg; for a in \"$@\"; do printf '\\n%s' \"$a\"; done; } > \"$last\"\n";

// What the fake wrote: "jpeg" and the run's arguments.
std::string frame_of(const std::string& written) { return written.substr(0, written.find('\n')); }

TEST(SipHash13, MatchesReferenceValues) {
  // SipHash-1-3 with zero keys, as a reference implementation gives it.
  struct Case {
    std::string bytes;
    uint64_t value;
  };
  std::string fed = "/videos/a.mp4\xff";
  for (int i = 0; i < 8; ++i) fed.push_back(i == 0 ? 123 : 0);
  for (const Case& c : {Case{"abc", 13851880170939887858ULL}, Case{fed, 1770488151354618545ULL},
                        Case{"12345678", 3785724242978802311ULL}}) {
    SipHash13 hash;
    hash.write(c.bytes);
    EXPECT_EQ(hash.finish(), c.value) << c.bytes;
  }
  SipHash13 split;
  split.write("/videos/a.mp4\xff");
  split.write_u64_le(123);
  EXPECT_EQ(split.finish(), 1770488151354618545ULL);
}

TEST(SipHash13, AFeedInPiecesOfAnyLengthGivesTheValueOfOneFeed) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  for (size_t total : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 300u}) {
    const std::string_view all(bytes.data(), total);
    SipHash13 whole;
    whole.write(all);
    for (size_t piece = 1; piece <= 17; ++piece) {
      SipHash13 fed;
      for (size_t at = 0; at < all.size(); at += piece) fed.write(all.substr(at, piece));
      EXPECT_EQ(fed.finish(), whole.finish()) << total << " bytes in pieces of " << piece;
    }
    // Uneven pieces, as lines and their separators are fed.
    SipHash13 uneven;
    for (size_t at = 0, piece = 1; at < all.size(); at += piece, piece = piece % 13 + 1)
      uneven.write(all.substr(at, piece));
    EXPECT_EQ(uneven.finish(), whole.finish()) << total;
  }
}

TEST(VideoThumbnail, RunsFfmpegOnceAndThenUsesTheCache) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  FakeFfmpeg ffmpeg(env, kWritesFrame);
  fs::path video = *workspace_root(*state) / "concat:clip.mp4";
  write_file(video, "not really a video");

  ::testing::internal::CaptureStderr();
  auto url = ensure_video_thumbnail(*state, video.string());
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(url.has_value());
  auto media = workspace_media_dir(*state);
  ASSERT_TRUE(media.ok());
  fs::path thumbnail = *media / "thumbnails" / thumbnail_name_of(video);
  // The run's line names the program it starts.
  auto program = content_program_path(ContentProgram::kFfmpeg);
  ASSERT_TRUE(program.ok()) << program.error();
  EXPECT_NE(log.find("[video-thumbnail] run ffmpeg=" + program->string() + " source=" + video.string() +
                     " output=" + thumbnail.string() + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(thumbnail.filename().string().size(), 20u);
  const std::string written = read_file(thumbnail);
  EXPECT_EQ(frame_of(written), "jpeg");
  EXPECT_NE(url->find(thumbnail.filename().string()), std::string::npos);
  // ffmpeg reads the opened video as a self-contained media file, and writes
  // a file made beside the thumbnail, both through descriptors.
  const std::string args =
      "jpeg\n-nostdin\n-v\nerror\n-y\n-ss\n00:00:00.5\n-protocol_whitelist\nfile\n"
      "-format_whitelist\n" +
      std::string(kSelfContainedMediaFormats) +
      "\n-i\nfile:/proc/self/fd/3\n-frames:v\n1\n-vf\nscale='min(640,iw)':-2,format=yuvj420p\n"
      "-q:v\n3\n-f\nmjpeg\n/proc/self/fd/4";
  EXPECT_EQ(written, args);
  EXPECT_EQ(std::distance(fs::directory_iterator(thumbnail.parent_path()), fs::directory_iterator()), 1);

  // The second call finds the image and starts no process.
  write_file(thumbnail, "kept");
  auto again = ensure_video_thumbnail(*state, video.string());
  EXPECT_EQ(again, url);
  EXPECT_EQ(read_file(thumbnail), "kept");

  // A changed video gets a new name and a new run.
  std::ofstream(video, std::ios::app) << "more";
  auto changed = ensure_video_thumbnail(*state, video.string());
  ASSERT_TRUE(changed.has_value());
  EXPECT_NE(*changed, *url);
  EXPECT_EQ(frame_of(read_file(*media / "thumbnails" / thumbnail_name_of(video))), "jpeg");
}

// A video the file confinement does not admit (outside the workspace, or a
// link there to a file elsewhere) gets no thumbnail: nothing runs on it.
TEST(VideoThumbnail, AVideoOutsideTheWorkspaceIsNotRead) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  FakeFfmpeg ffmpeg(env, kWritesFrame);
  const fs::path outside = env.root() / "private.mp4";
  write_file(outside, "private");
  const fs::path link = *workspace_root(*state) / "link.mp4";
  fs::create_symlink(outside, link);
  for (const fs::path& stored : {outside, link}) {
    EXPECT_FALSE(ensure_video_thumbnail(*state, stored.string()).has_value()) << stored;
    EXPECT_FALSE(fs::exists(*workspace_media_dir(*state) / "thumbnails" / thumbnail_name_of(stored)));
  }
}

// The thumbnails folder is the agent's to change: a link it left at a
// thumbnail's name is replaced by the thumbnail, never written through.
TEST(VideoThumbnail, ALinkAtTheThumbnailsNameIsReplacedNotWrittenThrough) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  FakeFfmpeg ffmpeg(env, kWritesFrame);
  fs::path video = *workspace_root(*state) / "clip.mp4";
  write_file(video, "not really a video");
  const fs::path thumbnail = *workspace_media_dir(*state) / "thumbnails" / thumbnail_name_of(video);
  fs::create_directories(thumbnail.parent_path());
  const fs::path outside = env.home() / ".config" / "autostart" / "made.desktop";
  fs::create_directories(outside.parent_path());
  fs::create_symlink(outside, thumbnail);

  ASSERT_TRUE(ensure_video_thumbnail(*state, video.string()).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(thumbnail)));
  EXPECT_EQ(frame_of(read_file(thumbnail)), "jpeg");
}

TEST(VideoThumbnail, SkipsWhatIsNoExistingVideo) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  FakeFfmpeg ffmpeg(env, kWritesFrame);
  write_file(env.root() / "a.png", "png");
  write_file(env.root() / "a.mp3", "mp3");
  for (fs::path stored : {env.root() / "a.png", env.root() / "a.mp3", env.root() / "missing.mp4"}) {
    EXPECT_FALSE(ensure_video_thumbnail(*state, stored.string()).has_value()) << stored;
  }
  EXPECT_EQ(ffmpeg.calls(), "");
}

TEST(VideoThumbnail, FailedRunsLeaveNoImage) {
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"non-zero exit", std::string(kWritesFrame) + "echo '  broken input  ' >&2\nexit 3\n"},
      {"no output", "exit 0\n"},
      // A hung ffmpeg is killed with its group when the limit passes.
      {"hung", std::string(kWritesFrame) + "sleep 30\n"},
  };
  for (const Case& c : cases) {
    TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    FakeFfmpeg ffmpeg(env, c.body);
    fs::path video = *workspace_root(*state) / "clip.mov";
    write_file(video, "v");
    VideoThumbnailOptions options;
    options.time_limit = std::chrono::milliseconds(300);
    EXPECT_FALSE(ensure_video_thumbnail(*state, video.string(), options).has_value()) << c.name;
    auto media = workspace_media_dir(*state);
    ASSERT_TRUE(media.ok());
    EXPECT_FALSE(fs::exists(*media / "thumbnails" / thumbnail_name_of(video))) << c.name;
  }
}

}  // namespace
}  // namespace zarvo
