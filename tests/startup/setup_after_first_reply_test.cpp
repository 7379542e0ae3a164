// The setup hook's background work (the official refreshes, the warm-up,
// the clean-ups) against the fake official service: with a window it waits
// until the window lets it go (the page's first call answered) and none of
// it is lost then; without one it starts at once. The inputs a killed media
// job staged go at the start, its outputs stay.
//
// The start-up refresh job holds the state to its last step, as it may in
// the program, whose state lasts until the process ends: each test waits
// for the job's last request to be answered and stored, and the state is
// then kept, never destroyed under the job (nor the service stopped under
// its request). Its knowledge watcher, which keeps turning, is stopped.
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "app_state/settings_keys.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "media_runtime/media_runtime_loop.h"
#include "official_data/official_data_fixture.h"
#include "shell/app_setup_hook.h"
#include "startup/app_setup.h"

namespace zarvo::testing {
namespace {

class SetupAfterFirstReply : public OfficialDataTest {
 protected:
  void TearDown() override {
    if (!state) return;
    stop_media_runtime(*state);
    // The knowledge watcher's turns resolve the workspace (and would make its
    // folders again): it ends before the home goes, as the kept state's
    // other work is idle by then.
    state->knowledge_watch_stop.stopping->store(true);
    if (state->knowledge_watch_stop.thread.joinable()) state->knowledge_watch_stop.thread.join();
    state->detached_work.wait_idle();
    EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
    // Kept to the end of the process, like the program's own.
    (void)state.release();
  }

  // The refresh of the official data reached the service, and the start-up
  // pricing refresh, the job's last request, came back and was stored.
  bool refreshed() const {
    return !service.requests_to("/users/me").empty() && stored().contains(settings_key::kOfficialPricing);
  }
};

TEST_F(SetupAfterFirstReply, AWindowHoldsTheBackgroundWorkUntilItsFirstReplyAndLosesNone) {
  start(signed_in_settings());
  const size_t signed_in_requests = service.requests().size();
  std::vector<std::function<void()>> held;
  SetupMainWindow window{.use_own_title_bar = [] { return ok_status(); },
                         .after_first_reply = [&](std::function<void()> work) { held.push_back(std::move(work)); }};

  run_app_setup(*state, &window);
  state->detached_work.wait_idle();
  EXPECT_EQ(service.requests().size(), signed_in_requests);
  ASSERT_FALSE(held.empty());

  for (auto& work : held) work();
  EXPECT_TRUE(wait_until([&] { return refreshed(); }));
}

TEST_F(SetupAfterFirstReply, WithoutAWindowTheBackgroundWorkStartsAtOnce) {
  start(signed_in_settings());
  run_app_setup(*state, nullptr);
  EXPECT_TRUE(wait_until([&] { return refreshed(); }));
}

// A run killed in the middle of a media edit and of a transcription left
// their staged inputs (full copies of the clips) beside what the jobs had
// made: the next start removes the copies and keeps the rest, and reaches
// nothing through a link in the jobs' folders.
TEST_F(SetupAfterFirstReply, AStartRemovesTheInputsAKilledMediaJobStagedAndKeepsItsOutputs) {
  namespace fs = std::filesystem;
  start(signed_out_settings());
  const fs::path edit = workspace_media_dir(*state).value() / "edits" / "media-edit-job-1798000000000";
  const fs::path transcript =
      workspace_root(*state).value() / ".zarvo" / "media-transcripts" / "media-transcribe-job-1798000000000-1";
  const fs::path outside = env.root() / "outside";
  for (const fs::path& folder : {edit, transcript, outside}) fs::create_directories(folder);
  const std::vector<fs::path> staged{edit / "input-1-talk.mp4", edit / "input-2-tone.m4a",
                                     transcript / "input-1-talk.mp4"};
  const std::vector<fs::path> kept{edit / "00-mute-1798000000001.mp4", transcript / "audio-1798000000002.wav",
                                   transcript / "transcript.txt", outside / "input-1-talk.mp4"};
  for (const fs::path& file : staged) ASSERT_TRUE(write_file_atomic(file, "a staged copy").ok());
  for (const fs::path& file : kept) ASSERT_TRUE(write_file_atomic(file, "kept").ok());
  fs::create_directory_symlink(outside, edit.parent_path() / "media-edit-job-1798000000009");

  run_app_setup(*state, nullptr);
  EXPECT_TRUE(wait_until([&] {
    for (const fs::path& file : staged)
      if (fs::exists(fs::symlink_status(file))) return false;
    return true;
  }));
  state->detached_work.wait_idle();
  for (const fs::path& file : staged) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::is_regular_file(file)) << file;
  // The start-up refresh job runs on beside the clean-up: the test ends only
  // once its last request is stored, so the process never ends under it.
  EXPECT_TRUE(wait_until([&] { return stored().contains(settings_key::kOfficialPricing); }));
}

}  // namespace
}  // namespace zarvo::testing
