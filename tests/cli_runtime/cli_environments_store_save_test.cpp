// The store file after changes of the kept CLI environments: a put (a new
// id in the middle or at the end, a record put again) and a tool added to
// one are told to the background writer, which turns that record alone into
// text without comparing the list with what it last wrote; a change through
// the plain list is compared, and the put after it told again. The file
// (read as a start reads it, journal and all) is byte for byte what a full
// save of the same store writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "cli_runtime/cli_store.h"
#include "support/held_texts_save.h"

namespace zarvo {
namespace {

constexpr int kKept = 300;

// "cli-env-task-100000" … in id order, every other number left free.
std::string kept_id(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "cli-env-task-1%05d", 2 * i);
  return id;
}

CliEnvironmentRecord environment(std::string id) {
  CliEnvironmentRecord r;
  r.id = std::move(id);
  r.scope = CliEnvironmentScope::kTaskEphemeral;
  r.root_path = "/tmp/环境/" + r.id;
  r.path_entries = {r.root_path + "/bin"};
  r.created_at = r.updated_at = 1'700'000'000'000;
  r.metadata = Json{{"scopeKey", "task-ephemeral"}, {"taskId", r.id}};
  return r;
}

class CliEnvironmentsStoreSave : public testing::HeldTextsSave {
 protected:
  void SetUp() override {
    HeldTextsSave::SetUp();
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      auto& list = store_list<CliEnvironmentRecord>(s);
      for (int i = 0; i < kKept; ++i) list.push_back(environment(kept_id(i)));
      return true;
    }));
    expect_whole_text("planted");
    (void)made_and_compared();
  }

  void change(const std::function<void(AppStore&)>& body) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  body(s);
                  return 0;
                }).ok());
  }
  // The kept lists' records the writer turned into text and compared with
  // its copies since the last call.
  // A told change: its one record turned into text, none of the kept
  // environments compared (a record of a small member at most).
  void expect_told(const std::string& step) {
    const auto [made, compared] = made_and_compared();
    EXPECT_EQ(made, 1u) << step;
    EXPECT_LE(compared, 1u) << step;
  }
  std::pair<uint64_t, uint64_t> made_and_compared() {
    const auto& texts = state->store_writer->list_texts;
    const uint64_t made = texts ? texts->member_texts_made.load() : 0;
    const uint64_t compared = texts ? texts->member_records_compared.load() : 0;
    std::pair<uint64_t, uint64_t> out{made - made_, compared - compared_};
    made_ = made;
    compared_ = compared;
    return out;
  }

 private:
  uint64_t made_ = 0;
  uint64_t compared_ = 0;
};

TEST_F(CliEnvironmentsStoreSave, PutsAndAddedToolsAreToldAndUntoldChangesCompared) {
  const struct {
    const char* step;
    std::string id;
  } puts[] = {
      {"new id in the middle", "cli-env-task-100101"},
      {"the same id put again", "cli-env-task-100101"},
      {"a kept one put again", kept_id(7)},
      {"new id at the end", "cli-env-task-2"},
  };
  for (const auto& put : puts) {
    change([&](AppStore& s) { put_cli_environment(s, environment(put.id)); });
    expect_whole_text(put.step);
    expect_told(put.step);
  }
  auto added = append_environment_tool(*state, kept_id(20), "cli-tool-x");
  ASSERT_TRUE(added.ok() && added->has_value());
  EXPECT_EQ((*added)->installed_tool_ids, std::vector<std::string>{"cli-tool-x"});
  expect_whole_text("tool added");
  expect_told("tool added");
  ASSERT_TRUE(append_environment_tool(*state, "cli-env-none", "cli-tool-x").ok());

  // Through the plain accessor: compared; the next put is told again.
  change([](AppStore& s) { store_list<CliEnvironmentRecord>(s)[10].updated_at = 9; });
  expect_whole_text("untold change");
  EXPECT_GT(made_and_compared().second, static_cast<uint64_t>(kKept / 2));
  change([](AppStore& s) { put_cli_environment(s, environment("cli-env-task-100201")); });
  expect_whole_text("told after untold");
  expect_told("told after untold");

  auto found = with_store(*state, [](const AppStore& s) {
    const CliEnvironmentRecord* r = find_cli_environment(s, kept_id(20));
    return r ? r->installed_tool_ids : std::vector<std::string>{"missing"};
  });
  EXPECT_EQ(found.value(), std::vector<std::string>{"cli-tool-x"});
}

}  // namespace
}  // namespace zarvo
