// When the store writer folds its journal into the store file: not after a
// quiet period but once the journal holds a fair share of the file, and at an
// orderly exit; meanwhile every change, waited for or not, is a journal
// record, and a start replays a long journal to the text a whole save writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_journal.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "app_state/store_text_pieces_tree.h"
#include "support/temp_env.h"
#include "support/whole_save_text.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempEnv;
using testing::read_file;
using testing::whole_save_text;

std::unique_ptr<AppState> loaded_state(const TempEnv& env) {
  return make_app_state(app_store_path(), std::make_unique<AppStore>(load_app_store(app_store_path())), env.root());
}

// A store file to start from, written whole, with `tasks` scheduled tasks.
void write_first_store(int tasks) {
  AppStore store = initial_app_store();
  for (int i = 0; i < tasks; ++i) {
    TorvaneScheduledTaskRecord task;
    task.id = "task-" + std::to_string(i);
    task.prompt = "每小时整理一次进展 " + std::to_string(i);
    store.torvane_state.scheduled_tasks.push_back(task);
  }
  ASSERT_TRUE(persist_app_store(app_store_path(), store).ok());
}

void change(AppState& state, const std::function<void(AppStore&)>& edit) {
  ASSERT_TRUE(change_store(state, [&](AppStore& s) {
                edit(s);
                return 0;
              }).ok());
}

uint64_t journal_size(const fs::path& store_path) { return testing::store_journal_record_bytes(store_path); }

TEST(StoreJournalFold, TheFoldSizeIsAQuarterOfTheFileAndAtLeastTheFloor) {
  struct Case {
    uint64_t file_size;
    uint64_t fold_bytes;
  };
  const Case cases[] = {
      {0, kStoreJournalFoldBytes}, {1000, kStoreJournalFoldBytes}, {4 * kStoreJournalFoldBytes, kStoreJournalFoldBytes},
      {27'000'000, 6'750'000},     {400'000'000, 100'000'000},
  };
  for (const Case& c : cases) {
    StoreJournal journal;
    journal.file.size = c.file_size;
    EXPECT_EQ(store_journal_fold_bytes(journal), c.fold_bytes) << c.file_size;
  }
}

// Many changes, some waited for and some left to the writer's quiet period,
// reach the disk as journal records alone; the store file is written once,
// at the orderly exit's wait, and then holds what a whole save writes. A
// start from the journal before that wait reads the same store.
TEST(StoreJournalFold, ChangesStayInTheJournalUntilTheExitFoldsThem) {
  TempEnv env;
  write_first_store(50);
  auto state = loaded_state(env);
  const fs::path store_path = state->store_path;
  state->store_writer->quiet_period = 20ms;
  state->store_writer->longest_delay = 200ms;
  const std::string before = read_file(store_path);
  for (int i = 0; i < 40; ++i) {
    change(*state, [i](AppStore& s) {
      store_settings(s)["counter"] = i;
      store_torvane_state(s).scheduled_tasks[static_cast<size_t>(i) % 50].last_run_at =
          std::to_string(1'800'000'000'000 + i);
    });
    if (i % 3 == 0) {
      ASSERT_TRUE(wait_for_store_saved(*state, 20s).ok());
    } else if (i % 3 == 1) {
      // Left to the quiet period.
      ASSERT_TRUE(wait_for_store_changes_on_disk(*state, 20s));
    }
  }
  ASSERT_TRUE(wait_for_store_changes_on_disk(*state, 20s));
  EXPECT_EQ(state->store_writer->writes.load(), 0u);
  EXPECT_EQ(state->store_writer->folds.load(), 0u);
  EXPECT_GE(state->store_writer->journal_appends.load(), 27u);
  EXPECT_TRUE(read_file(store_path) == before) << "the store file is not written before the journal is full";
  const std::string whole = whole_save_text(env, *state);
  EXPECT_TRUE(testing::read_store_text(store_path) == whole);
  // A start now (as after a kill) reads every change from the journal.
  {
    AppStore reread = load_app_store(store_path);
    EXPECT_EQ(reread.settings["counter"], 39);
    EXPECT_EQ(reread.torvane_state.scheduled_tasks[39].last_run_at, "1800000000039");
    (void)take_store_journal(store_path);
  }

  ASSERT_TRUE(wait_for_store_writer(*state, 30s));
  EXPECT_EQ(state->store_writer->writes.load(), 1u);
  EXPECT_EQ(state->store_writer->folds.load(), 1u);
  EXPECT_FALSE(fs::exists(store_journal_path(store_path)));
  EXPECT_TRUE(read_file(store_path) == whole);
  // Nothing left to fold: a second wait writes nothing.
  ASSERT_TRUE(wait_for_store_writer(*state, 30s));
  EXPECT_EQ(state->store_writer->writes.load(), 1u);
  EXPECT_TRUE(wait_for_store_writers_idle(30s));
}

// A journal that reaches its fold size is folded by the writer itself, and
// starts afresh: it never holds much more than that size.
TEST(StoreJournalFold, TheJournalIsFoldedOnceItReachesItsSize) {
  TempEnv env;
  write_first_store(10);
  auto state = loaded_state(env);
  const fs::path store_path = state->store_path;
  const std::string before = read_file(store_path);
  // Each change replaces a large setting: a quarter of the floor a change.
  const size_t chunk = kStoreJournalFoldBytes / 4;
  uint64_t largest = 0;
  for (int i = 0; i < 9; ++i) {
    change(*state, [&](AppStore& s) { store_settings(s)["bulk"] = std::string(chunk, static_cast<char>('a' + i)); });
    ASSERT_TRUE(wait_for_store_saved(*state, 20s).ok());
    ASSERT_TRUE(wait_for_store_changes_on_disk(*state, 20s));
    largest = std::max(largest, journal_size(store_path));
  }
  EXPECT_GE(state->store_writer->folds.load(), 1u);
  EXPECT_LE(state->store_writer->folds.load(), 3u);
  EXPECT_LT(largest, kStoreJournalFoldBytes + 2 * chunk);
  EXPECT_FALSE(read_file(store_path) == before);
  EXPECT_TRUE(testing::read_store_text(store_path) == whole_save_text(env, *state));
  ASSERT_TRUE(wait_for_store_writer(*state, 30s));
  EXPECT_TRUE(read_file(store_path) == whole_save_text(env, *state));
  EXPECT_TRUE(wait_for_store_writers_idle(30s));
}

// A start from a store file with a journal of hundreds of records, many at
// places far apart in a large text, reads the text a whole save writes, and
// the state it makes folds it at its orderly exit.
TEST(StoreJournalFold, AStartReplaysALongJournal) {
  TempEnv env;
  write_first_store(2000);
  const fs::path store_path = app_store_path();
  std::string expected;
  {
    auto state = loaded_state(env);
    for (int i = 0; i < 600; ++i) {
      change(*state, [i](AppStore& s) {
        // One task changed, removed or added a change: each a short record.
        auto& tasks = store_torvane_state(s).scheduled_tasks;
        if (i % 100 == 0) {
          tasks.erase(tasks.begin() + i / 100);
        } else if (i % 150 == 75) {
          TorvaneScheduledTaskRecord task;
          task.id = "added-" + std::to_string(i);
          tasks.push_back(task);
        } else {
          tasks[static_cast<size_t>(i * 7919) % tasks.size()].last_run_at = std::to_string(i);
        }
      });
      ASSERT_TRUE(wait_for_store_saved(*state, 20s).ok());
    }
    ASSERT_TRUE(wait_for_store_changes_on_disk(*state, 20s));
    EXPECT_EQ(state->store_writer->writes.load(), 0u);
    EXPECT_GE(state->store_writer->journal_appends.load(), 600u);
    expected = whole_save_text(env, *state);
    // Ends as a kill would: no fold.
    ASSERT_TRUE(wait_for_store_writers_idle(30s));
  }
  ASSERT_GT(journal_size(store_path), 100'000u);
  EXPECT_TRUE(testing::read_store_text(store_path) == expected);
  AppStore reread = load_app_store(store_path);
  EXPECT_TRUE(serialize_app_store(reread) == serialize_app_store(*read_app_store_json(expected)));
  auto next = make_app_state(store_path, std::make_unique<AppStore>(std::move(reread)), env.root());
  ASSERT_TRUE(wait_for_store_writer(*next, 30s));
  EXPECT_FALSE(fs::exists(store_journal_path(store_path)));
  EXPECT_TRUE(read_file(store_path) == expected);
  EXPECT_TRUE(wait_for_store_writers_idle(30s));
}

// The piece tree the replay applies records to gives what replacing the
// stretches in one string gives, for replacements anywhere.
TEST(StoreJournalFold, ThePieceTreeReplacesAsAStringDoes) {
  std::mt19937 random(12345);
  const std::string base = "the store text as the file holds it, before any record";
  std::vector<std::string> added;
  added.reserve(3000);
  TextPieceTree tree(base);
  std::string plain = base;
  for (int i = 0; i < 3000; ++i) {
    const size_t at = random() % (plain.size() + 1);
    const size_t removed = random() % (std::min<size_t>(plain.size() - at, 40) + 1);
    added.push_back(std::string(random() % 30, static_cast<char>('a' + i % 26)));
    plain.replace(at, removed, added.back());
    tree.replace(at, removed, added.back());
    ASSERT_EQ(tree.size(), plain.size()) << i;
    if (i % 500 == 0) {
      ASSERT_EQ(tree.text(), plain) << i;
    }
  }
  EXPECT_EQ(tree.text(), plain);
  // The whole text removed, and an empty tree filled.
  tree.replace(0, tree.size(), "");
  EXPECT_EQ(tree.text(), "");
  tree.replace(0, 0, base);
  EXPECT_EQ(tree.text(), base);
}

}  // namespace
}  // namespace zarvo
