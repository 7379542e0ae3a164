// The store file after memory changes: the background writer turns only the
// records a change touched into text and writes the rest of the memory lists
// from the texts it holds, and the file is byte for byte what a full save of
// the same store writes, over adds, updates, deletes, a change that does not
// tell what it touched, a store replaced by its file read back, and a record
// nested too deeply to be read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "memory/memory_changes.h"
#include "support/held_texts_save.h"
#include "support/temp_env.h"

#include "held_memory.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kHeld = 40;

class MemoryStoreSave : public testing::HeldTextsSave {
 protected:
  void SetUp() override {
    HeldTextsSave::SetUp();
    // Memories and their entries already held, as start-up finds them.
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      for (int i = 0; i < kHeld; ++i) {
        UserMemoryRecord m;
        m.id = "held-" + std::to_string(i);
        m.content = "记忆 \"" + std::to_string(i) + "\"\n第二行";
        m.type = i % 2 ? "fact" : "preference";
        m.tags = {i % 2 ? "咖啡" : "露营"};
        m.source = Json{{"kind", "tool"}, {"nested", Json::array({1, Json{{"a", nullptr}}})}};
        m.created_at = 1000 + i;
        testing::append_held_memory(s, m, "history-" + std::to_string(i));
      }
      return true;
    }));
  }

  Json call(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? answer.value() : Json();
  }
  size_t memory_count() {
    return with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s).size(); }).value();
  }
  size_t history_count() {
    return with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s).size(); }).value();
  }
  // Sets the first memory's source in a change that tells what it touched,
  // as the memory changes do.
  void set_first_source(const Json& source) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  const uint64_t before = memory_lists_generation(s);
                  const size_t history = store_list<MemoryHistoryRecord>(std::as_const(s)).size();
                  store_list<UserMemoryRecord>(s)[0].source = source;
                  note_memory_list_change(s, before, {0}, history);
                  return 0;
                }).ok());
  }
  // Changes the content of the memory with this id and appends its "update"
  // entry, telling what it touched, as the update channel does; the caller
  // holds the store.
  static void update_told(AppStore& s, const std::string& id, const std::string& content) {
    const uint64_t before = memory_lists_generation(s);
    const auto& seen = store_list<UserMemoryRecord>(std::as_const(s));
    const auto at = std::find_if(seen.begin(), seen.end(), [&](const auto& m) { return m.id == id; });
    ASSERT_NE(at, seen.end()) << id;
    const size_t position = static_cast<size_t>(at - seen.begin());
    const size_t history = store_list<MemoryHistoryRecord>(std::as_const(s)).size();
    UserMemoryRecord& memory = store_list<UserMemoryRecord>(s)[position];
    MemoryHistoryRecord entry;
    entry.id = "update-" + id;
    entry.memory_id = id;
    entry.action = "update";
    entry.before = record_to_value(memory);
    memory.content = content;
    entry.after = record_to_value(memory);
    store_list<MemoryHistoryRecord>(s).push_back(std::move(entry));
    note_memory_list_change(s, before, {position}, history);
  }
};

TEST_F(MemoryStoreSave, EachChangeTurnsOnlyItsRecordsIntoTextAndTheFileIsTheWholeText) {
  expect_whole_text("held");
  EXPECT_EQ(texts_made(), 2u * kHeld);

  // Each channel's change: its memory and its one history entry.
  const std::string added = call("memory:add", Json{{"content", "喜欢雪山露营"}, {"tags", Json{"露营"}}})["id"];
  expect_whole_text("add");
  EXPECT_EQ(texts_made(), 2u);
  call("memory:add", Json{{"content", "Coffee with \"oat\" milk\t"}, {"type", "fact"}});
  expect_whole_text("second add");
  EXPECT_EQ(texts_made(), 2u);
  call("memory:update", Json{{"id", "held-3"}, {"content", "Coffee only on weekends"}, {"tags", Json{"咖啡"}}});
  expect_whole_text("update of a held memory");
  EXPECT_EQ(texts_made(), 2u);
  call("memory:update", Json{{"id", added}, {"entities", Json{"雪山"}}});
  expect_whole_text("update of an added memory");
  EXPECT_EQ(texts_made(), 2u);
  call("memory:delete", Json{{"id", "held-5"}});
  expect_whole_text("delete");
  EXPECT_EQ(texts_made(), 2u);
  call("memory:archive", Json{{"id", "missing"}});
  expect_whole_text("archive of no memory");
  EXPECT_EQ(texts_made(), 0u);

  // A change elsewhere in the store turns no memory into text.
  ASSERT_TRUE(change_store(*state, [](AppStore& s) {
                store_settings(s)["counter"] = 1;
                return 0;
              }).ok());
  expect_whole_text("settings");
  EXPECT_EQ(texts_made(), 0u);

  // Changes close together, saved in one pass or several: each record once.
  for (const char* content : {"first of two", "second of two"}) {
    MemoryAddRequest request;
    request.content = content;
    ASSERT_TRUE(add_memory_locked(*state, std::nullopt, request).ok());
  }
  ASSERT_TRUE(update_memory_locked(*state, "held-0", Json{{"content", "changed twice"}}).ok());
  expect_whole_text("changes close together");
  EXPECT_EQ(texts_made(), 6u);
}

TEST_F(MemoryStoreSave, AChangeThatDoesNotTellAndAStoreReadBackAreWrittenWhole) {
  expect_whole_text("held");
  (void)texts_made();
  // A memory removed from the middle through the plain accessor: every
  // position after it moved, and nothing says so.
  ASSERT_TRUE(change_store(*state, [](AppStore& s) {
                auto& memories = store_list<UserMemoryRecord>(s);
                memories.erase(memories.begin() + 7);
                return 0;
              }).ok());
  expect_whole_text("untold removal");
  EXPECT_EQ(texts_made(), memory_count() + history_count());
  call("memory:add", Json{{"content", "after the removal"}});
  expect_whole_text("add after the removal");
  EXPECT_EQ(texts_made(), 2u);

  // A told change right after an untold one still cannot stand for both.
  ASSERT_TRUE(change_store(*state, [](AppStore& s) {
                store_list<MemoryHistoryRecord>(s).pop_back();
                return 0;
              }).ok());
  call("memory:add", Json{{"content", "after an untold history change"}});
  expect_whole_text("told after untold");
  EXPECT_EQ(texts_made(), memory_count() + history_count());

  // The store replaced by its own file read back, and a told update in the
  // same hold of the store: one change, which the writer cannot save in two
  // passes, and whose account cannot stand for the replacement.
  auto read_back = read_app_store_json(testing::read_store_text(state->store_path));
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                s = std::move(read_back).value();
                update_told(s, "held-9", "after the reload");
                return 0;
              }).ok());
  expect_whole_text("reload");
  EXPECT_EQ(texts_made(), memory_count() + history_count());
  call("memory:add", Json{{"content", "after the reload"}});
  expect_whole_text("add after the reload");
  EXPECT_EQ(texts_made(), 2u);
}

TEST_F(MemoryStoreSave, ARecordTooDeepToReadBackKeepsThePreviousFileUntilItIsFixed) {
  expect_whole_text("held");
  const std::string before = testing::read_store_text(state->store_path);
  // Within the nesting a free member may have, but the store text holds it
  // three levels down (the store, the list, the record): past the reader.
  Json deep = 1;
  for (size_t i = 0; i < kMaxStoredJsonNesting; ++i) deep = Json::array({deep});
  set_first_source(deep);
  auto saved = wait_for_store_saved(*state, std::chrono::seconds(30));
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("nested beyond what the store reader reads"), std::string::npos) << saved.error();
  EXPECT_EQ(testing::read_store_text(state->store_path), before);
  // Nor does a later change elsewhere write it while the record stays.
  EXPECT_FALSE(dispatch_ipc_channel(*state, "memory:add", Json{{"content", "while the deep one stays"}}).ok());
  EXPECT_EQ(testing::read_store_text(state->store_path), before);

  set_first_source(Json{{"kind", "tool"}});
  expect_whole_text("fixed");
}

}  // namespace
}  // namespace zarvo
