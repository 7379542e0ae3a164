// The memory listing channels through the channel chain: which names the
// family takes, and the order and form of each list.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "records/memory_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

UserMemoryRecord memory(const std::string& id, int64_t created, std::optional<int64_t> updated,
                        std::optional<std::string> status = std::nullopt,
                        std::optional<int64_t> archived_at = std::nullopt) {
  UserMemoryRecord m;
  m.id = id;
  m.content = id;
  m.type = "general";
  m.created_at = created;
  m.updated_at = updated;
  m.status = std::move(status);
  m.archived_at = archived_at;
  return m;
}

class MemoryListChannels : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }

  ChannelOutcome ask(const std::string& channel) {
    return ask_chain_router("handle_workspace_data_channel", *state, channel, Json());
  }

  std::vector<std::string> ids(const std::string& channel, const char* key = "id") {
    auto outcome = ask(channel);
    std::vector<std::string> out;
    const auto* done = std::get_if<ChannelDone>(&outcome);
    EXPECT_NE(done, nullptr) << channel;
    if (done)
      for (const Json& item : done->value) out.push_back(item.at(key));
    return out;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MemoryListChannels, OnlyTheListedNamesAreTaken) {
  for (const char* name : {"memory:unknown", "memory:listx", "Memory:list", "memory:"})
    EXPECT_TRUE(std::holds_alternative<ChannelNotHandled>(ask(name))) << name;
}

TEST_F(MemoryListChannels, ListsNewestFirstWithTiesInStoreOrder) {
  EXPECT_TRUE(ids("memory:list").empty());
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    store_list<UserMemoryRecord>(store) = {
        memory("a", 10, 50),
        memory("b", 60, std::nullopt),
        memory("c", 1, 50),
        memory("x1", 1, 1, "archived", 5),
        memory("x2", 1, 1, "archived"),
        memory("x3", 1, 1, "archived", 9),
        memory("odd", 1, 100, "Archived", 100),
    };
    auto& history = store_list<MemoryHistoryRecord>(store);
    for (auto [id, at] : {std::pair{"h1", 5}, {"h2", 9}, {"h3", 5}})
      history.push_back(MemoryHistoryRecord{id, "a", "a", "create", std::nullopt, at});
    return false;
  }));
  EXPECT_EQ(ids("memory:list"), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(ids("memory:archived"), (std::vector<std::string>{"x3", "x1", "x2"}));
  EXPECT_EQ(ids("memory:history"), (std::vector<std::string>{"h2", "h1", "h3"}));
  auto outcome = ask("memory:list");
  EXPECT_EQ(std::get<ChannelDone>(outcome).value[0].size(), 21u);
}

}  // namespace
}  // namespace zarvo
