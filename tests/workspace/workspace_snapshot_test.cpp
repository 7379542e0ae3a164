// A space's snapshot read from its folders and put into the store: the
// fifteen collections replaced in one step, everything else left alone, and
// the user's runner tasks never discarded.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

// A store with something in every snapshot field and in fields a snapshot
// never touches.
AppStore filled_store() {
  AppStore s;
  s.settings = Json{{"theme", "dark"}};
  s.spaces = {SpaceRecord{"default", "默认空间", "1", "1"}, SpaceRecord{"s2", "Two", "2", "2"}};
  s.active_space_id = "s2";
  s.categories = {SubjectCategory{"c", "C", "0", "0"}};
  s.subjects.emplace_back().id = "subject";
  s.advisors.emplace_back().id = "advisor";
  s.chat_rooms.emplace_back().id = "room";
  s.chatroom_messages.emplace_back().id = "message";
  s.memories.emplace_back().id = "memory";
  s.memory_history.emplace_back();
  s.media_assets.emplace_back().id = "media";
  s.cover_assets.emplace_back().id = "cover";
  s.knowledge_notes.emplace_back().id = "note";
  s.knowledge_authors.emplace_back().id = "author";
  s.youtube_videos.emplace_back().id = "video";
  s.document_sources.emplace_back();
  s.work_items.emplace_back().id = "work";
  s.chat_sessions.emplace_back().id = "session";
  s.archive_profiles.emplace_back().id = "profile";
  s.skills.emplace_back();
  return s;
}

TEST(WorkspaceSnapshot, AnEmptyRootEmptiesTheFifteenFieldsOnly) {
  TempEnv env;
  WorkspaceSnapshot snapshot = load_workspace_snapshot(env.root() / "nothing-here");
  EXPECT_EQ(snapshot.torvane_state, default_torvane_state());
  AppStore store = filled_store();
  AppStore before = store;
  apply_workspace_snapshot(store, std::move(snapshot));

  EXPECT_TRUE(store.categories.empty());
  EXPECT_TRUE(store.subjects.empty());
  EXPECT_TRUE(store.advisors.empty());
  EXPECT_TRUE(store.chat_rooms.empty());
  EXPECT_TRUE(store.chatroom_messages.empty());
  EXPECT_TRUE(store.memories.empty());
  EXPECT_TRUE(store.memory_history.empty());
  EXPECT_TRUE(store.media_assets.empty());
  EXPECT_TRUE(store.cover_assets.empty());
  EXPECT_TRUE(store.knowledge_notes.empty());
  EXPECT_TRUE(store.knowledge_authors.empty());
  EXPECT_TRUE(store.youtube_videos.empty());
  EXPECT_TRUE(store.document_sources.empty());
  EXPECT_TRUE(store.work_items.empty());
  EXPECT_EQ(store.torvane_state, default_torvane_state());

  EXPECT_EQ(store.settings, before.settings);
  EXPECT_EQ(store.spaces, before.spaces);
  EXPECT_EQ(store.active_space_id, "s2");
  EXPECT_EQ(store.chat_sessions, before.chat_sessions);
  EXPECT_EQ(store.archive_profiles, before.archive_profiles);
  EXPECT_EQ(store.skills, before.skills);
}

TEST(WorkspaceSnapshot, ReadsEveryFolderOfTheRoot) {
  TempEnv env;
  fs::path root = env.root() / "space";
  write_file(root / "assets" / "catalog.json", R"({"subjects":[]})");
  write_file(root / "assets" / "categories.json", R"({"categories":[{"id":"from-assets"}]})");
  write_file(root / "subjects" / "catalog.json", R"({"subjects":[]})");
  write_file(root / "subjects" / "categories.json", R"({"categories":[{"id":"from-subjects"}]})");
  write_file(root / "advisors" / "a1" / "config.json", R"({"name":"A"})");
  write_file(root / "chatrooms" / "r1.json", R"({"messages":[{"id":"m"}]})");
  write_file(root / "memory" / "catalog.json",
             R"({"memories":[{"id":"mem","content":"c","type":"fact","tags":[],"createdAt":1}]})");
  write_file(root / "knowledge" / "authors" / "au" / "meta.json", "{}");
  write_file(root / "torvane" / "work-items" / "w.json", R"({"id":"w"})");
  write_file(root / "torvane" / "background-runner.json", R"({"enabled":true})");

  WorkspaceSnapshot s = load_workspace_snapshot(root);
  ASSERT_EQ(s.categories.size(), 1u);
  EXPECT_EQ(s.categories[0].id, "from-assets");  // the "assets" catalog wins
  ASSERT_EQ(s.advisors.size(), 1u);
  EXPECT_EQ(s.advisors[0].id, "a1");
  EXPECT_EQ(s.chat_rooms.size(), 1u);
  EXPECT_EQ(s.chatroom_messages.size(), 1u);
  EXPECT_EQ(s.memories.size(), 1u);
  EXPECT_EQ(s.knowledge_authors.size(), 1u);
  EXPECT_EQ(s.work_items.size(), 1u);
  EXPECT_TRUE(s.torvane_state.enabled);
}

TEST(WorkspaceSnapshot, TheUsersRunnerTasksAreNeverDiscarded) {
  TempEnv env;
  write_file(env.root() / "torvane" / "background-runner.json",
             R"({"enabled":true,"scheduledTasks":{"a":{"id":"from-folder"}}})");
  // A store still holding the initial runner state takes the folder's.
  AppStore fresh;
  apply_workspace_snapshot(fresh, load_workspace_snapshot(env.root()));
  ASSERT_EQ(fresh.torvane_state.scheduled_tasks.size(), 1u);
  EXPECT_EQ(fresh.torvane_state.scheduled_tasks[0].id, "from-folder");

  // A store whose runner state the user changed keeps it, tasks and all.
  AppStore used;
  used.torvane_state.scheduled_tasks.emplace_back().id = "made-by-the-user";
  TorvaneStateRecord kept = used.torvane_state;
  apply_workspace_snapshot(used, load_workspace_snapshot(env.root()));
  EXPECT_EQ(used.torvane_state, kept);
  apply_workspace_snapshot(used, load_workspace_snapshot(env.root() / "empty"));
  EXPECT_EQ(used.torvane_state, kept);
}

TEST(WorkspaceSnapshot, AnImportedStoreReadsItsActiveSpace) {
  TempEnv env;
  AppStore store;
  store.settings = Json{{"workspace_dir", (env.root() / "base").string()}};
  store.active_space_id = "s1";
  write_file(env.root() / "base" / "spaces" / "s1" / "advisors" / "a" / "config.json", "{}");
  store.advisors.emplace_back().id = "imported";
  ASSERT_TRUE(reload_active_space_snapshot(store).ok());
  ASSERT_EQ(store.advisors.size(), 1u);
  EXPECT_EQ(store.advisors[0].id, "a");

  // A root that cannot be made changes nothing.
  write_file(env.root() / "file", "x");
  store.settings = Json{{"workspace_dir", (env.root() / "file").string()}};
  EXPECT_FALSE(reload_active_space_snapshot(store).ok());
  EXPECT_EQ(store.advisors[0].id, "a");
}

TEST(SwitchActiveSpace, AppliesUnderTheLockAndRefusesABrokenOne) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.advisors.emplace_back().id = "old";
    return true;
  }));
  fs::path root = env.root() / "space";
  write_file(root / "advisors" / "new" / "config.json", "{}");
  ASSERT_TRUE(switch_active_space(*state, load_workspace_snapshot(root)).ok());
  auto ids = with_store(*state, [](const AppStore& s) {
    std::vector<std::string> out;
    for (const auto& a : s.advisors) out.push_back(a.id);
    return std::make_pair(out, s.active_space_id);
  });
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(ids.value().first, std::vector<std::string>{"new"});
  EXPECT_EQ(ids.value().second, "default");  // the callers set the active space

  state->store->mark_broken();
  auto broken = switch_active_space(*state, load_workspace_snapshot(env.root() / "empty"));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
