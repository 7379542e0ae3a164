// Memory adds raced on a disk nearly full: two threads adding memories while
// a third switches between two spaces, all on one CPU, so a thread is often
// put aside between a step and the next. An add answered failed is never
// listed, written in a space's files, counted for the next maintenance pass
// or read by the next start; an add answered done is all of these.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "memory/memory_files.h"
#include "scheduler/scheduler_loops.h"
#include "startup/prepare_app_startup.h"
#include "json/json_write.h"
#include "support/small_disk.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

// How an add of the race was answered.
struct RacedAdd {
  std::string content;
  bool done = false;
  // The space it was made in, when done; else why not.
  std::string space_id;
  std::string error;
};

constexpr int kRounds = 60;
constexpr int kAddsPerThread = 3;

TEST(FullDisk, MemoryAddsRacedWithSwitchesOnANearlyFullDisk) {
  if (!testing::on_small_disk()) GTEST_SKIP() << "fills the disk: run on a small one";
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  auto send = [&](std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  };
  const std::string first = (*send("spaces:list", Json::object()))["activeSpaceId"];
  ASSERT_TRUE(send("memory:add", Json{{"content", "kept-memory-of-the-first"}}).ok());
  auto first_folder = memory_dir(*state);
  ASSERT_TRUE(first_folder.ok()) << first_folder.error();
  auto made = send("spaces:create", Json{{"name", "另一个空间"}});
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string second = (*made)["space"]["id"];
  ASSERT_TRUE(send("memory:add", Json{{"content", "kept-memory-of-the-second"}}).ok());
  auto second_folder = memory_dir(*state);
  ASSERT_TRUE(second_folder.ok()) << second_folder.error();
  ASSERT_TRUE(send("spaces:switch", Json(first)).ok());
  // A store larger than the room left: only its journal's appends fit.
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store_settings(store)["kept-padding"] = std::string(256u << 10, 'p');
    return true;
  }));
  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(60)).ok());
  const fs::path folders[] = {*first_folder, *second_folder};

  std::vector<RacedAdd> adds;
  // The space entered (its folder `folder`) lists, holds in its files and
  // counts for its next pass every add answered done there and none
  // answered failed (besides the one made before the race).
  auto expect_space = [&](const std::string& space, const fs::path& folder, const std::string& when) {
    const std::string listed =
        send("memory:list", Json::object()).value().dump() + send("memory:history", Json::object()).value().dump();
    std::string files;
    for (const char* name : {"catalog.json", "history.json", "MEMORY.md"}) files += testing::read_file(folder / name);
    int64_t done_here = 1;
    for (const RacedAdd& add : adds) {
      if (add.done && add.space_id != space) continue;
      const bool found = listed.find(add.content) != std::string::npos;
      EXPECT_EQ(found, add.done) << when << ", " << space << ": " << add.content << " " << add.error;
      EXPECT_EQ(files.find(add.content) != std::string::npos, add.done) << when << ", files: " << add.content;
      done_here += add.done ? 1 : 0;
    }
    EXPECT_EQ(send("memory:maintenance-status", Json::object()).value().value("pendingMutations", int64_t{-1}),
              done_here)
        << when << ", " << space;
  };
  // Into the other space and back, each checked once entered (its files
  // written as it was left), then the first space's files as it is left.
  auto expect_both = [&](const std::string& when) {
    auto away = send("spaces:switch", Json(second));
    ASSERT_TRUE(away.ok()) << when << ": " << away.error();
    expect_space(second, folders[1], when);
    auto back = send("spaces:switch", Json(first));
    ASSERT_TRUE(back.ok()) << when << ": " << back.error();
    expect_space(first, folders[0], when);
    auto again = send("spaces:switch", Json(second));
    ASSERT_TRUE(again.ok()) << when << ": " << again.error();
    std::string files;
    for (const char* name : {"catalog.json", "history.json", "MEMORY.md"})
      files += testing::read_file(folders[0] / name);
    for (const RacedAdd& add : adds)
      if (!add.done) {
        EXPECT_EQ(files.find(add.content), std::string::npos) << when << ": " << add.content;
      }
    ASSERT_TRUE(send("spaces:switch", Json(first)).ok()) << when;
  };

  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    const size_t before = adds.size();
    std::mutex answers_lock;
    {
      // 48 to 176 KiB left: room for some adds' memory files, not for the
      // whole store a save falls back to once its journal cannot grow.
      testing::DiskRoomLeft nearly_full(env.root(), (48u + 32u * static_cast<uint64_t>(round % 5)) << 10);
      std::atomic<int> adding{2};
      auto adder = [&](int thread) {
        for (int i = 0; i < kAddsPerThread; ++i) {
          RacedAdd add{"raced-" + std::to_string(round) + "-" + std::to_string(thread) + "-" + std::to_string(i)};
          auto answer = send("memory:add", Json{{"content", add.content}});
          add.done = answer.ok();
          if (add.done) add.space_id = (*answer).value("spaceId", "");
          else add.error = answer.error();
          std::lock_guard guard(answers_lock);
          adds.push_back(std::move(add));
        }
        --adding;
      };
      std::thread one(adder, 0);
      std::thread two(adder, 1);
      std::thread switching([&] {
        for (bool to_second = true; adding.load() > 0; to_second = !to_second)
          (void)send("spaces:switch", Json(to_second ? second : first));
      });
      one.join();
      two.join();
      switching.join();
    }
    // Room again, in the first space.
    ASSERT_TRUE(send("spaces:switch", Json(first)).ok()) << round;
    bool refused = false;
    for (size_t i = before; i < adds.size(); ++i) refused = refused || !adds[i].done;
    if (refused) expect_both("round " + std::to_string(round));
  }

  // The next start reads the same.
  stop_scheduler_loops(*state);
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60)));
  state.reset();
  ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60)));
  PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  state = make_app_state(again.store_path, std::move(again.store), again.workspace_root);
  expect_both("after a restart");
}

// The test before pinned to one CPU on a disk of its own: a 64 MiB tmpfs.
TEST(FullDisk, MemoryAddsRacedWithSwitchesOnANearlyFullDiskOnASmallDisk) {
  testing::expect_passes_on_small_disk("FullDisk.MemoryAddsRacedWithSwitchesOnANearlyFullDisk", 64u << 20,
                                       testing::SmallDiskCpus::one);
}

}  // namespace
}  // namespace zarvo
