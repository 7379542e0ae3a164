// The runtime's record values and store lists over a real store: value
// writers with every key, enumeration readers, one record per id in id
// order, unique ids within a millisecond, and an environment's tool list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_store.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(CliRecordValues, WritersGiveEveryKeyAndEnumerationsTheirText) {
  Json execution = cli_execution_record_to_value(CliExecutionRecord{});
  EXPECT_EQ(execution.size(), 17u);
  EXPECT_TRUE(execution["taskId"].is_null());
  EXPECT_EQ(execution["status"], "pending");
  EXPECT_EQ(cli_escalation_request_record_to_value(CliEscalationRequestRecord{}).size(), 10u);
  EXPECT_EQ(cli_permission_grant_set_to_value({}).size(), 6u);
  EXPECT_EQ(cli_environment_record_to_value({}).size(), 10u);
  EXPECT_EQ(cli_runtime_inventory_to_value({}).size(), 6u);
  EXPECT_EQ(cli_tool_record_to_value({}).size(), 17u);
  EXPECT_EQ(cli_execution_mode_to_value(CliExecutionMode::kHostCompatible), "host_compatible");
  EXPECT_EQ(cli_install_method_to_value(CliInstallMethod::kBinary), "binary");
  EXPECT_EQ(cli_escalation_reason_to_value(CliEscalationReason::kNetworkAccess), "network_access");
  EXPECT_EQ(cli_escalation_status_to_value(CliEscalationStatus::kDenied), "denied");
  EXPECT_EQ(cli_environment_scope_to_value(CliEnvironmentScope::kTaskEphemeral), "task_ephemeral");
  EXPECT_EQ(cli_tool_resolution_source_to_value(CliToolResolutionSource::kExplicitPath), "explicit_path");
  EXPECT_EQ(cli_tool_source_to_value(CliToolSource::kAppManaged), "app_managed");
  EXPECT_EQ(cli_tool_health_to_value(CliToolHealth::kMissing), "missing");
  EXPECT_EQ(cli_output_parser_to_value(CliOutputParser::kJson), "json");
}

TEST(CliRecordValues, ReadersTakeTheTextOrALoneNullKey) {
  EXPECT_EQ(deserialize_cli_execution_mode(Json("managed")).value(), CliExecutionMode::kManaged);
  EXPECT_EQ(deserialize_cli_execution_mode(Json::parse(R"({"unrestricted":null})")).value(),
            CliExecutionMode::kUnrestricted);
  EXPECT_EQ(deserialize_cli_environment_scope(Json("workspace_local")).value(), CliEnvironmentScope::kWorkspaceLocal);
  EXPECT_EQ(deserialize_cli_install_method(Json("uv")).value(), CliInstallMethod::kUv);
  for (const char* bad : {R"("Managed")", R"({"managed":1})", "{}", "null", R"({"managed":null,"x":null})"})
    EXPECT_FALSE(deserialize_cli_execution_mode(Json::parse(bad)).ok()) << bad;
  auto unknown = deserialize_cli_install_method(Json("brew"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("binary"), std::string::npos) << unknown.error();
  EXPECT_TRUE(deserialize_cli_verify_rule(Json::parse(R"({"type":"exit_code","expected":0})")).ok());
  EXPECT_FALSE(deserialize_cli_verify_rule(Json::parse(R"({"type":"output_contains"})")).ok());
}

TEST(CliRecordIds, UniqueWithinAMillisecond) {
  std::set<std::string> ids;
  for (int i = 0; i < 2000; ++i) ids.insert(new_cli_execution_id());
  EXPECT_EQ(ids.size(), 2000u);
  EXPECT_EQ(ids.begin()->rfind("cli-exec-", 0), 0u);
  EXPECT_EQ(new_cli_escalation_id().rfind("cli-escalation-", 0), 0u);
}

class CliStore : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(CliStore, OneExecutionPerIdInIdOrder) {
  for (const char* id : {"b", "a", "ab"}) {
    CliExecutionRecord r;
    r.id = id;
    ASSERT_TRUE(store_cli_execution(*state, r).ok());
  }
  CliExecutionRecord again;
  again.id = "a";
  again.status = CliExecutionStatus::kCompleted;
  EXPECT_EQ(store_cli_execution(*state, again).value().status, CliExecutionStatus::kCompleted);
  auto ids = with_store(*state, [](const AppStore& store) {
    std::vector<std::string> out;
    for (const auto& r : store_list<CliExecutionRecord>(store)) out.push_back(r.id);
    return out;
  });
  EXPECT_EQ(ids.value(), (std::vector<std::string>{"a", "ab", "b"}));
  EXPECT_EQ(find_cli_execution(*state, "a").value()->status, CliExecutionStatus::kCompleted);
  EXPECT_FALSE(find_cli_execution(*state, "c").value().has_value());

  CliEscalationRequestRecord e;
  e.id = "cli-escalation-1";
  ASSERT_TRUE(store_cli_escalation(*state, e).ok());
  ASSERT_TRUE(store_cli_escalation(*state, e).ok());
  EXPECT_TRUE(find_cli_escalation(*state, "cli-escalation-1").value().has_value());
  EXPECT_EQ(
      with_store(*state, [](const AppStore& s) { return store_list<CliEscalationRequestRecord>(s).size(); }).value(),
      1u);
}

// A list read from a file out of id order is put in order by the next
// store, and a record then lands in its place, replaced when its id is
// there.
TEST(CliStoreList, AListOutOfOrderIsSortedAndKeptInOrder) {
  auto with_status = [](const char* id, CliExecutionStatus status) {
    CliExecutionRecord r;
    r.id = id;
    r.status = status;
    return r;
  };
  std::vector<CliExecutionRecord> list{with_status("c", CliExecutionStatus::kPending),
                                       with_status("a", CliExecutionStatus::kPending),
                                       with_status("b", CliExecutionStatus::kPending)};
  struct Step {
    const char* id;
    std::vector<std::string> after;
  };
  const Step steps[] = {
      {"b", {"a", "b", "c"}},
      {"aa", {"a", "aa", "b", "c"}},
      {"d", {"a", "aa", "b", "c", "d"}},
      {"0", {"0", "a", "aa", "b", "c", "d"}},
      {"d", {"0", "a", "aa", "b", "c", "d"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    CliExecutionRecord& stored = put_cli_record_by_id(list, with_status(step.id, CliExecutionStatus::kCompleted));
    EXPECT_EQ(stored.id, step.id);
    EXPECT_EQ(stored.status, CliExecutionStatus::kCompleted);
    std::vector<std::string> ids;
    for (const auto& r : list) ids.push_back(r.id);
    EXPECT_EQ(ids, step.after);
  }
}

// A list once seen in id order is looked up by a binary search until it
// changes; a change that does not tell (through the plain accessor, or the
// store replaced) may leave it out of order, and the lookups and the next
// put still find every record and keep one per id.
TEST(CliStoreList, AListPutOutOfOrderBehindThePutsIsStillFoundAndSorted) {
  struct Untold {
    const char* name;
    std::function<void(AppStore&)> change;
  };
  auto record = [](const char* id) {
    CliExecutionRecord r;
    r.id = id;
    return r;
  };
  const Untold cases[] = {
      {"appended", [&](AppStore& s) { store_list<CliExecutionRecord>(s).push_back(record("0")); }},
      {"reordered",
       [&](AppStore& s) {
         auto& list = store_list<CliExecutionRecord>(s);
         list.push_back(record("0"));
         std::reverse(list.begin(), list.end());
       }},
      {"replaced",
       [&](AppStore& s) {
         AppStore other = s;
         store_list<CliExecutionRecord>(other).push_back(record("0"));
         s = std::move(other);
       }},
  };
  for (const Untold& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
    for (const char* id : {"b", "a", "c"}) ASSERT_TRUE(store_cli_execution(*state, record(id)).ok());
    ASSERT_TRUE(find_cli_execution(*state, "b").value().has_value());
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      c.change(store);
      return true;
    }));
    for (const char* id : {"0", "a", "b", "c"}) EXPECT_TRUE(find_cli_execution(*state, id).value().has_value()) << id;
    CliExecutionRecord again = record("0");
    again.status = CliExecutionStatus::kCompleted;
    ASSERT_TRUE(store_cli_execution(*state, again).ok());
    auto ids = with_store(*state, [](const AppStore& store) {
      std::vector<std::string> out;
      for (const auto& r : store_list<CliExecutionRecord>(store)) out.push_back(r.id);
      return out;
    });
    EXPECT_EQ(ids.value(), (std::vector<std::string>{"0", "a", "b", "c"}));
    EXPECT_EQ(find_cli_execution(*state, "0").value()->status, CliExecutionStatus::kCompleted);
  }
}

TEST_F(CliStore, EnvironmentToolsStaySortedAndOnce) {
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    CliEnvironmentRecord env;
    env.id = "cli-env-app-global";
    store_list<CliEnvironmentRecord>(store).push_back(env);
    return true;
  }));
  EXPECT_FALSE(append_environment_tool(*state, "cli-env-other", "a").value().has_value());
  ASSERT_TRUE(append_environment_tool(*state, "cli-env-app-global", "b").ok());
  auto both = append_environment_tool(*state, "cli-env-app-global", "a").value();
  ASSERT_TRUE(both);
  EXPECT_EQ(both->installed_tool_ids, (std::vector<std::string>{"a", "b"}));
  auto again = append_environment_tool(*state, "cli-env-app-global", "b").value();
  EXPECT_EQ(again->installed_tool_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_GE(again->updated_at, both->updated_at);
  EXPECT_EQ(list_cli_environments(*state).value().size(), 1u);
  EXPECT_TRUE(find_cli_environment(*state, "cli-env-app-global").value().has_value());
  EXPECT_FALSE(current_workspace_root(*state).value().empty());
}

}  // namespace
}  // namespace zarvo
