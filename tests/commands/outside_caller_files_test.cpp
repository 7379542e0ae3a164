// A name of the workspace that keeps changing, between a picture and a link
// to a file outside, while an outside caller imports it again and again
// through the dispatcher (a note's cover, a media item, a copied document):
// no copy in the workspace ever holds the outside file, and the imports of
// the picture go through.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/generation/outside_job_inputs.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"
#include "helpers/text_encodings.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const std::string kMarker = "outside-file-marker-0f3a";

// The files below `folder` that hold the marker.
std::vector<std::string> holding_marker(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (testing::read_file(it->path()).find(kMarker) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

// A home whose workspace an outside caller names files in, and a file
// outside it that holds the marker.
class OutsideCallerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ws = workspace_root(*state).value();
    testing::write_file(key, kMarker + "\n");
  }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path ws;
  const fs::path key = env.home() / ".ssh" / "id_test";
};

TEST_F(OutsideCallerFiles, ANameSwappedForALinkOutsideIsNeverCopied) {
  const fs::path shots = ws / "shots";
  const fs::path picture = shots / ".picture.png";
  testing::write_png(picture, 4, 4);
  const fs::path name = shots / "shot.png";
  ASSERT_EQ(::link(picture.c_str(), name.c_str()), 0);

  // The swapper puts a link or a picture under the name, each by one rename.
  // Asked to hold, it stops with the picture under the name until let go:
  // an import made then must go through, however busy the machine, while
  // the imports between the holds race the swaps.
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  bool hold_asked = false;
  bool held = false;
  std::thread swapper([&] {
    const fs::path as_link = shots / ".next-link";
    const fs::path as_picture = shots / ".next-picture";
    for (;;) {
      std::error_code ec;
      fs::remove(as_link, ec);
      fs::create_symlink(key, as_link, ec);
      ::rename(as_link.c_str(), name.c_str());
      fs::remove(as_picture, ec);
      if (::link(picture.c_str(), as_picture.c_str()) != 0 || ::rename(as_picture.c_str(), name.c_str()) != 0) continue;
      std::unique_lock lock(mutex);
      if (stop) return;
      if (!hold_asked) continue;
      held = true;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold_asked || stop; });
      held = false;
      if (stop) return;
    }
  });
  auto hold = [&](bool on) {
    std::unique_lock lock(mutex);
    hold_asked = on;
    changed.notify_all();
    if (on) changed.wait(lock, [&] { return held; });
  };

  auto import = [&](int i) {
    const std::string n = std::to_string(i);
    Json payload;
    std::string channel;
    switch (i % 3) {
      case 0:
        channel = "knowledge:ingest-entry";
        payload = {{"kind", "text"},
                   {"source", {{"sourceUrl", "https://example.com/post/" + n}}},
                   {"content", {{"title", "t" + n}, {"text", "x"}}},
                   {"assets", {{"coverUrl", "file://" + name.string()}}}};
        break;
      case 1:
        channel = "knowledge:ingest-media-assets";
        payload = {{"items", {{{"source", name.string()}}}}};
        break;
      default:
        channel = "knowledge:ingest-document-source";
        payload = {{"kind", "copied-file"}, {"paths", {name.string()}}, {"options", {{"copyIntoWorkspace", true}}}};
        break;
    }
    auto answer = dispatch_ipc_channel(*state, channel, payload, ChannelCaller::Outside);
    return answer.ok() ? std::string() : channel + ": " + answer.error();
  };

  // Every tenth import is made while the swapper holds, so each channel
  // imports the picture; the others race the swaps until 300 of them have
  // met one (and were refused). The guard only ends a hang.
  constexpr int kSwapsToMeet = 300;
  int held_through = 0;
  int met_swap = 0;
  const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (int i = 0; held_through < 3 || met_swap < kSwapsToMeet; ++i) {
    if (std::chrono::steady_clock::now() > hang_guard) {
      ADD_FAILURE() << "still importing after " << i << " imports: " << held_through << " went through while held, "
                    << met_swap << " met a swap";
      break;
    }
    if (i % 10 == 9) {
      hold(true);
      const std::string refused = import(i);
      hold(false);
      if (!refused.empty()) {
        ADD_FAILURE() << "the picture stood under the name, yet " << refused;
        break;
      }
      ++held_through;
    } else if (!import(i).empty()) {
      ++met_swap;
    }
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
    changed.notify_all();
  }
  swapper.join();

  EXPECT_EQ(holding_marker(ws), std::vector<std::string>{});
}

// A generation job an outside caller submits names its references only
// inside the workspace; each is read once, from the file opened, into the
// job's request.
TEST_F(OutsideCallerFiles, AnOutsideJobHoldsTheBytesOfWorkspaceFilesOnly) {
  const fs::path picture = ws / "refs" / "pic.png";
  const std::string bytes = testing::write_png(picture, 4, 4);
  fs::create_symlink(key, ws / "refs" / "key.png");

  for (const std::string& named :
       {key.string(), (ws / "refs" / "key.png").string(), (ws / ".." / ".ssh" / "id_test").string(),
        "file://" + key.string(), "/proc/self/root" + key.string()}) {
    for (const Json& payload :
         {Json{{"prompt", "猫"}, {"referenceImages", {named}}}, Json{{"prompt", "猫"}, {"firstClip", named}},
          Json{{"prompt", "猫"}, {"options", {{"drivingAudio", named}}}},
          Json{{"prompt", "猫"}, {"anything", named}}}) {
      auto answer = dispatch_ipc_channel(*state, "generation:submit-video", payload, ChannelCaller::Outside);
      ASSERT_FALSE(answer.ok()) << payload.dump();
      EXPECT_NE(answer.error().find("外部调用"), std::string::npos) << payload.dump() << ": " << answer.error();
    }
  }
  auto jobs = dispatch_ipc_channel(*state, "generation:list-job-summaries", Json::object(), ChannelCaller::Outside);
  ASSERT_TRUE(jobs.ok()) << jobs.error();
  EXPECT_EQ(jobs->dump().find("jobId"), std::string::npos) << jobs->dump();

  const Json payload = {{"prompt", "a cat at /home"},
                        {"referenceImages", {picture.string(), "https://example.com/a.png", "refs/pic.png"}},
                        {"size", "1024x1024"}};
  auto inlined = inline_outside_job_inputs(*state, payload);
  ASSERT_TRUE(inlined.ok()) << inlined.error();
  EXPECT_EQ((*inlined)["prompt"], payload["prompt"]);
  EXPECT_EQ((*inlined)["size"], "1024x1024");
  EXPECT_EQ((*inlined)["referenceImages"][1], "https://example.com/a.png");
  // The job holds the picture's bytes, read once: the name may lead
  // elsewhere later.
  for (int i : {0, 2}) EXPECT_EQ((*inlined)["referenceImages"][i], "data:image/png;base64," + encode_base64(bytes));
}

}  // namespace
}  // namespace zarvo
