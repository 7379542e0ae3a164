// The staged inputs of media jobs after a kill: a process that ends in the
// middle of a job, with a copy staged in a job folder of the caller's
// choosing, leaves it for the next start's clean-up, which removes it (and
// the note that led there) and keeps the job's output; the folder of a job
// running now is left alone, and a linked "edits" folder is not followed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_staging.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(MediaStaging, AStartClearsTheCopiesAKilledJobStagedWhereverItsFolderLies) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path workspace = workspace_root(*state).value();
  const fs::path chosen = workspace / "cuts" / "media-edit-job-1798000000000";
  const fs::path running = workspace_media_dir(*state).value() / "edits" / "media-edit-job-1798000000001";
  for (const fs::path& folder : {chosen, running}) fs::create_directories(folder);

  // The killed run: its job staged a copy and made an output, and the
  // process ended there, running nothing of its own end.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* staging =
        new MediaJobStaging(held_workspace_root(*state)->folder(chosen.lexically_relative(workspace)).value());
    bool written = write_file_atomic(chosen / "input-1-talk.mp4", "a staged copy").ok() &&
                   write_file_atomic(chosen / "00-mute-1798000000002.mp4", "output").ok();
    staging->keep("input-1-talk.mp4");
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_FALSE(fs::is_empty(app_data_dir() / "media-staging"));

  // A job of this process runs meanwhile.
  MediaJobStaging live(held_workspace_root(*state)->folder(running.lexically_relative(workspace)).value());
  ASSERT_TRUE(write_file_atomic(running / "input-1-talk.mp4", "read by a running ffmpeg").ok());
  live.keep("input-1-talk.mp4");

  EXPECT_EQ(remove_stale_media_staging(*state), 1u);
  EXPECT_FALSE(fs::exists(chosen / "input-1-talk.mp4"));
  EXPECT_TRUE(fs::is_regular_file(chosen / "00-mute-1798000000002.mp4"));
  EXPECT_TRUE(fs::is_regular_file(running / "input-1-talk.mp4"));
  // The killed run's note went; the running job's stays until its end.
  size_t notes = 0;
  for (const auto& entry : fs::directory_iterator(app_data_dir() / "media-staging")) notes += entry.is_regular_file();
  EXPECT_EQ(notes, 1u);
  live.remove_staged();
  EXPECT_FALSE(fs::exists(running / "input-1-talk.mp4"));
}

// The media folder's "edits" made a link to a folder outside: the start's
// clean-up does not follow it.
TEST(MediaStaging, AStartReachesNothingThroughALinkedEditsFolder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path outside = env.root() / "outside";
  fs::create_directories(outside / "media-edit-job-1798000000000");
  ASSERT_TRUE(write_file_atomic(outside / "media-edit-job-1798000000000" / "input-1-talk.mp4", "not ours").ok());
  const fs::path media = workspace_media_dir(*state).value();
  fs::create_directories(media);
  fs::create_directory_symlink(outside, media / "edits");
  EXPECT_EQ(remove_stale_media_staging(*state), 0u);
  EXPECT_TRUE(fs::is_regular_file(outside / "media-edit-job-1798000000000" / "input-1-talk.mp4"));
}

TEST(MediaStaging, StagedInputNames) {
  for (const char* name : {"input-1-talk.mp4", "input-12-a", "input-3--x"})
    EXPECT_TRUE(is_staged_input_name(name)) << name;
  for (const char* name : {"input-1-", "input--talk.mp4", "input-x-talk.mp4", "00-input-1-a.mp4", "input-1talk", ""})
    EXPECT_FALSE(is_staged_input_name(name)) << name;
}

}  // namespace
}  // namespace zarvo
