// A space deleted while the store cannot be written (no file grows, or the
// data folder is on a full disk of its own) is either deleted or kept, and
// answered so:
// deleted, it is gone from the list, its folder with it, and from the next
// start; kept (answered failed), the space, its folder and its memories are
// all there, once there is room and after a restart too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "memory/memory_files.h"
#include "scheduler/scheduler_loops.h"
#include "startup/prepare_app_startup.h"
#include "json/json_write.h"
#include "support/no_file_grows.h"
#include "support/small_disk.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

// A workspace folder off the small disk, beside the folder it is mounted
// on, removed at the end.
struct WorkspaceElsewhere {
  WorkspaceElsewhere() {
    std::string pattern = (fs::temp_directory_path().parent_path() / "zarvo-workspace-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder = pattern;
  }
  ~WorkspaceElsewhere() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  WorkspaceElsewhere(const WorkspaceElsewhere&) = delete;
  WorkspaceElsewhere& operator=(const WorkspaceElsewhere&) = delete;
  fs::path folder;
};

TEST(FullDisk, ASpaceDeletedOnAFullDiskIsDeletedOrKeptAsAnswered) {
  struct Full {
    const char* name;
    // Given, the disk has this many bytes left; otherwise no file grows.
    std::optional<uint64_t> disk_room;
  };
  const std::vector<Full> fulls = {{"no file grows", std::nullopt},
                                   {"a full disk", 0},
                                   {"4 KiB left on the disk", 4u << 10},
                                   {"16 KiB left on the disk", 16u << 10}};
  for (const Full& full : fulls) {
    if (full.disk_room && !testing::on_small_disk()) continue;
    for (const bool active : {true, false}) {
      const std::string when = std::string(full.name) + (active ? ", the active space" : ", another space");
      testing::TempEnv env;
      // On a full disk the spaces lie on another one (beside the small
      // disk's folder), so removing a folder gives the store no room.
      std::optional<WorkspaceElsewhere> elsewhere;
      Json settings = Json::object();
      if (full.disk_room) {
        elsewhere.emplace();
        ASSERT_FALSE(elsewhere->folder.empty()) << when;
        settings["workspace_dir"] = elsewhere->folder.string();
      }
      std::unique_ptr<AppState> state = testing::make_test_app_state(env, settings);
      auto send = [&](std::string_view channel, const Json& payload) {
        return dispatch_ipc_channel(*state, channel, payload);
      };
      const std::string first = (*send("spaces:list", Json::object()))["activeSpaceId"];
      auto made = send("spaces:create", Json{{"name", "要删除的空间"}});
      ASSERT_TRUE(made.ok()) << when << ": " << made.error();
      const std::string doomed = (*made)["space"]["id"];
      ASSERT_TRUE(send("memory:add", Json{{"content", "memory-of-the-deleted-space"}}).ok()) << when;
      auto folder = memory_dir(*state);
      ASSERT_TRUE(folder.ok()) << when << ": " << folder.error();
      const fs::path root = folder->parent_path();
      if (!active) {
        ASSERT_TRUE(send("spaces:switch", Json(first)).ok()) << when;
      }
      ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60))) << when;

      std::optional<Result<Json>> answer;
      {
        std::optional<testing::DiskRoomLeft> nearly_full;
        std::optional<testing::NoFileGrows> no_growth;
        if (full.disk_room) nearly_full.emplace(env.root(), *full.disk_room);
        else no_growth.emplace();
        answer.emplace(send("spaces:delete", Json(doomed)));
      }
      const bool deleted = answer->ok();
      if (deleted) {
        EXPECT_EQ((*answer)->value("success", false), true) << when << ": " << (*answer)->dump();
      }
      // The space, its folder and (entered) its memories, as answered.
      auto expect_as_answered = [&](const std::string& at) {
        const Json listed = (*send("spaces:list", Json::object()));
        bool listed_space = false;
        for (const Json& space : listed["spaces"]) listed_space = listed_space || space.value("id", "") == doomed;
        EXPECT_EQ(listed_space, !deleted) << at << ": " << listed.dump();
        EXPECT_EQ(fs::exists(root), !deleted) << at;
        if (deleted) {
          EXPECT_EQ(listed["activeSpaceId"], first) << at;
          return;
        }
        EXPECT_NE(testing::read_file(*folder / "catalog.json").find("memory-of-the-deleted-space"), std::string::npos)
            << at;
        EXPECT_EQ(listed["activeSpaceId"], active ? doomed : first) << at;
        auto entered = send("spaces:switch", Json(doomed));
        ASSERT_TRUE(entered.ok()) << at << ": " << entered.error();
        EXPECT_NE(send("memory:list", Json::object()).value().dump().find("memory-of-the-deleted-space"),
                  std::string::npos)
            << at;
        if (!active) {
          ASSERT_TRUE(send("spaces:switch", Json(first)).ok()) << at;
        }
      };
      expect_as_answered(when + ", once there is room");
      if (HasFatalFailure()) return;
      stop_scheduler_loops(*state);
      ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(60))) << when;
      state.reset();
      ASSERT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(60))) << when;
      PreparedStartup again = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
      state = make_app_state(again.store_path, std::move(again.store), again.workspace_root);
      expect_as_answered(when + ", after a restart");
      if (HasFatalFailure()) return;
      stop_scheduler_loops(*state);
    }
  }
}

// The test before on a disk of its own that fills up: a 64 MiB tmpfs.
TEST(FullDisk, ASpaceDeletedOnAFullDiskIsDeletedOrKeptAsAnsweredOnASmallDisk) {
  testing::expect_passes_on_small_disk("FullDisk.ASpaceDeletedOnAFullDiskIsDeletedOrKeptAsAnswered", 64u << 20);
}

}  // namespace
}  // namespace zarvo
