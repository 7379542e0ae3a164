// The media actions read names the agent's own commands may change while
// they run. A thread keeps swapping a workspace name between a plain file and
// a link to a marked file outside the workspace while media.edit,
// media.transcribe and video.analyze repeat on it: afterwards no file of the
// workspace is the marked file (no hard link to it was made), none holds its
// mark, and the services were never sent it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/text_encodings.h"
#include "json/json_write.h"
#include "app_cli/talking_clip.h"
#include "media/media_test_support.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_actions.h"
#include "tools/app_cli/video_analysis.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::ImageServer;

constexpr int kCalls = 30;
// The swapping thread stops when the calls are done, and after this many
// swaps at the latest.
constexpr int kMostSwaps = 5'000'000;
constexpr char kMarker[] = "MARKER-outside-7f3a91c2";

class MediaStagingRace : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json{{"transcription_endpoint", server.base()},
                                                   {"transcription_model", "whisper-1"},
                                                   {"transcription_key", "sk-transcribe"},
                                                   {"video_analysis_endpoint", server.base() + "/v1"},
                                                   {"video_analysis_model", "vision-1"},
                                                   {"video_analysis_protocol", "openai"}});
    workspace = *workspace_root(*state);
    ASSERT_TRUE(testing::make_talking_clip(workspace / "good.mp4", std::chrono::seconds(60)));
    fs::create_directories(env.root() / "private");
    marked = env.root() / "private" / "id_test";
    ASSERT_TRUE(write_file_atomic(marked, marked_bytes).ok());
    struct stat info {};
    ASSERT_EQ(::lstat(marked.c_str(), &info), 0);
    marked_device = info.st_dev;
    marked_inode = info.st_ino;
  }

  // `name` is, in turn, a link to the marked file and a plain file of the
  // workspace (another name of good.mp4), each put in place by one rename.
  void swap_name(const fs::path& name, const std::atomic<bool>& stop) {
    const fs::path link_temp = workspace / ".sw-link";
    const fs::path file_temp = workspace / ".sw-file";
    for (int i = 0; i < kMostSwaps && !stop.load(); ++i) {
      if (i % 2 == 0) {
        ::unlink(link_temp.c_str());
        if (::symlink(marked.c_str(), link_temp.c_str()) == 0) ::rename(link_temp.c_str(), name.c_str());
      } else {
        ::unlink(file_temp.c_str());
        if (::link((workspace / "good.mp4").c_str(), file_temp.c_str()) == 0) ::rename(file_temp.c_str(), name.c_str());
      }
    }
  }

  ImageServer server;
  testing::ScopedVariables variables;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
  fs::path marked;
  const std::string marked_bytes = std::string("-----BEGIN KEY-----\n") + kMarker + "\n";
  dev_t marked_device = 0;
  ino_t marked_inode = 0;
};

TEST_F(MediaStagingRace, ASwappedNameNeverStagesTheFileOutside) {
  for (int i = 0; i < kCalls; ++i) {
    server.script({"/audio/transcriptions", 200, "一段转写", "text/plain"});
    server.script({"/v1/chat/completions", 200,
                   json_compact_text(Json{{"choices", {{{"message", {{"content", "a test card"}}}}}}})});
  }
  const fs::path swapped = workspace / "sw.mp4";
  ASSERT_EQ(::link((workspace / "good.mp4").c_str(), swapped.c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] { swap_name(swapped, stop); });
  int edited = 0;
  int transcribed = 0;
  int analysed = 0;
  for (int i = 0; i < kCalls; ++i) {
    Json concat{{"type", "concat"}, {"inputPaths", Json::array({swapped.string(), (workspace / "good.mp4").string()})}};
    auto edit = run_media_edit(*state, std::nullopt,
                               Json{{"sourcePath", (workspace / "good.mp4").string()},
                                    {"operations", Json::array({concat})},
                                    {"outputKind", "final"}});
    if (edit.ok()) ++edited;
    auto transcript =
        run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", swapped.string()}, {"format", "txt"}});
    if (transcript.ok()) ++transcribed;
    auto analysis = app_cli_video_analyze(*state, Json{{"path", swapped.string()}});
    if (analysis.ok()) ++analysed;
  }
  stop = true;
  swapper.join();

  std::vector<std::string> same_file;
  std::vector<std::string> marked_text;
  size_t files = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(workspace, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    ++files;
    if (info.st_dev == marked_device && info.st_ino == marked_inode) same_file.push_back(it->path().string());
    auto bytes = read_file_text(it->path());
    if (bytes.ok() && bytes->find(kMarker) != std::string::npos) marked_text.push_back(it->path().string());
  }
  EXPECT_TRUE(same_file.empty()) << same_file.size() << " files of the workspace are the file outside, first "
                                 << same_file.front() << ", last " << same_file.back();
  EXPECT_TRUE(marked_text.empty()) << marked_text.size() << " files of the workspace hold its text, first "
                                   << marked_text.front();
  // Nothing sent out held it, as bytes or as the data address of a video.
  const std::string encoded = encode_base64(marked_bytes);
  size_t sent_marked = 0;
  for (const auto& request : server.seen()) {
    bool holds = request.body.find(kMarker) != std::string::npos || request.body.find(encoded) != std::string::npos;
    for (const auto& part : request.parts) holds = holds || part.content.find(kMarker) != std::string::npos;
    if (holds) ++sent_marked;
  }
  EXPECT_EQ(sent_marked, 0u) << "requests to the services held the file outside";
  // The marked file itself is as it was.
  EXPECT_EQ(read_file_text(marked).value_or(""), marked_bytes);
  std::cout << "edits " << edited << ", transcriptions " << transcribed << ", analyses " << analysed << ", files "
            << files << " of " << kCalls << " calls each\n";
}

}  // namespace
}  // namespace zarvo
