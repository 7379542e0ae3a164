// The memory index at the end of a program that returns from main (a test
// program, a benchmark): the fingerprint a change left to be written once
// the changes fall quiet is written before the statics its connections use
// are destroyed, and no job writes one after them. Checked in a process of
// its own, which ends right after those statics are gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "memory/memory_files.h"
#include "memory/memory_index.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

#include "held_memory.h"
#include "memory_index_rows.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Where the process of its own leaves a copy of its index at its end.
constexpr char kCopyFolderVariable[] = "ZARVO_TEST_INDEX_AT_EXIT";
constexpr char kStoredFingerprint[] = "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'";

// What the end of the process copies; never destroyed, as it is read while
// statics are destroyed.
struct ExitCopy {
  fs::path index;
  fs::path copy_folder;
  fs::path home;
};
ExitCopy* at_exit_copy = nullptr;

// Registered before the process made any connection, so it runs after every
// static the connections made was destroyed: the index file as it is then
// is copied for the test to read (with files alone: a connection needs those
// statics), and the process ends at once, before a job still waiting could
// write to it.
void copy_index_at_exit() {
  std::error_code failed;
  for (const std::string suffix : {"", "-wal"}) {
    fs::path from = at_exit_copy->index;
    from += suffix;
    std::error_code none;
    if (fs::exists(from, none))
      fs::copy_file(from, at_exit_copy->copy_folder / ("index.sqlite" + suffix), fs::copy_options::overwrite_existing,
                    failed);
    if (failed) break;
  }
  std::error_code ignored;
  fs::remove_all(at_exit_copy->home, ignored);
  std::_Exit(failed ? 1 : 0);
}

// Fifty memories, the eighth one changed when `changed`.
std::vector<UserMemoryRecord> held_memories(bool changed) {
  std::vector<UserMemoryRecord> out;
  for (int i = 0; i < 50; ++i) {
    UserMemoryRecord m;
    m.id = "m" + std::to_string(i);
    m.content = i == 7 && changed ? "改过的记忆" : "记忆 " + std::to_string(i);
    m.type = "general";
    m.created_at = 1000;
    out.push_back(std::move(m));
  }
  return out;
}

// In the process of its own: a change leaves its fingerprint to be written,
// and the program returns from main at once.
[[noreturn]] void end_with_a_pending_fingerprint() {
  std::atexit(copy_index_at_exit);
  // Left to the end of the process, as a program's statics are.
  auto* env = new testing::TempEnv;
  AppState& state = *testing::make_test_app_state(*env, Json::object()).release();
  (void)edit_store(state, [](AppStore& store) {
    int n = 0;
    for (const auto& memory : held_memories(false))
      testing::append_held_memory(store, memory, "h" + std::to_string(n++));
    return false;
  });
  if (!sync_memory_index(state).ok()) std::_Exit(1);
  (void)edit_store(state, [](AppStore& store) {
    store_list<UserMemoryRecord>(store)[7] = held_memories(true)[7];
    return false;
  });
  if (!wait_for_store_writers_idle(std::chrono::seconds(30))) std::_Exit(1);
  if (!update_memory_index(state, {"m7"}).ok()) std::_Exit(1);
  const fs::path index = memory_dir(state).value() / "index.sqlite";
  // The change's fingerprint is still to be written when the program ends.
  if (testing::sql_rows(index, kStoredFingerprint) ==
      std::vector<std::string>{memory_snapshot_fingerprint(held_memories(true))})
    std::_Exit(2);
  at_exit_copy = new ExitCopy{index, std::getenv(kCopyFolderVariable), env->root()};
  std::exit(0);
}

TEST(MemoryIndexAtExit, APendingFingerprintIsWrittenBeforeTheStaticsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process of its own runs this test again: it finds the folder made here.
  if (!std::getenv(kCopyFolderVariable)) {
    const fs::path made = fs::temp_directory_path() / ("zarvo-index-at-exit-" + std::to_string(::getpid()));
    fs::create_directories(made);
    ::setenv(kCopyFolderVariable, made.c_str(), 1);
  }
  const fs::path copy_folder = std::getenv(kCopyFolderVariable);
  EXPECT_EXIT(end_with_a_pending_fingerprint(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing::sql_rows(copy_folder / "index.sqlite", kStoredFingerprint),
            std::vector<std::string>{memory_snapshot_fingerprint(held_memories(true))});
  ::unsetenv(kCopyFolderVariable);
  fs::remove_all(copy_folder);
}

}  // namespace
}  // namespace zarvo
