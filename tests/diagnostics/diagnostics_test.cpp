#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/diagnostics_metrics.h"
#include "diagnostics/background_workers.h"
#include "diagnostics/diagnostics_snapshot.h"
#include "diagnostics/runtime_warm.h"
#include "events/approval_registry.h"

namespace zarvo {
namespace {

std::unique_ptr<AppState> state_with(AppStore store) {
  auto state = std::make_unique<AppState>();
  state->store = std::make_shared<StoreCell>(kStoreLockBroken, std::move(store));
  state->diagnostics = make_diagnostics_metrics();
  state->approval_runtime = make_approval_runtime();
  return state;
}

SessionToolResultRecord tool_result(std::string session, std::string tool, bool success, int64_t at) {
  SessionToolResultRecord r;
  r.session_id = std::move(session);
  r.tool_name = std::move(tool);
  r.success = success;
  r.created_at = at;
  return r;
}

TEST(DiagnosticsMetrics, ListsKeepTheNewestHundred) {
  auto state = state_with(app_store_default());
  for (int i = 0; i < 101; ++i) {
    RuntimeQueryMetric m;
    m.session_id = "s" + std::to_string(i);
    ASSERT_TRUE(record_runtime_query_metric(*state, m).ok());
  }
  auto lists = *state->diagnostics->lists.with([](DiagnosticsMetricLists& l) { return l; });
  ASSERT_EQ(lists.runtime_queries.size(), 100u);
  EXPECT_EQ(lists.runtime_queries.front().session_id, "s100");
  EXPECT_EQ(lists.runtime_queries.back().session_id, "s1");
  EXPECT_TRUE(lists.skill_invocations.empty());
  EXPECT_EQ(recent_metric_values(lists.runtime_queries, 12).size(), 12u);
  EXPECT_EQ(record_to_value(lists.runtime_queries[0])["advisorId"], nullptr);
  EXPECT_EQ(record_to_value(SkillInvocationMetric{})["sessionId"], nullptr);

  state->diagnostics->lists.mark_broken();
  EXPECT_EQ(record_skill_invocation_metric(*state, {}).error(), "diagnostics lock 已损坏");
  EXPECT_EQ(build_diagnostics_snapshot(*state).error(), "diagnostics lock 已损坏");
}

// The snapshot's "recent" rows show each metric with these keys.
TEST(DiagnosticsMetrics, RecordJsonOfEachKind) {
  RuntimeQueryMetric query{"s1", "wander", "adv", 10, 2, 30, 40, 50};
  SkillInvocationMetric skill{std::nullopt, "chat", "sk", "session", true, 3, 4, 5};
  AdvisorKnowledgeIngestMetric ingest{"adv", 1, 9, 7, 8};
  EXPECT_EQ(json_compact_text(record_to_value(query)),
            R"({"activeSkillCount":2,"advisorId":"adv","createdAt":50,"elapsedMs":40,"promptChars":10,)"
            R"("responseChars":30,"runtimeMode":"wander","sessionId":"s1"})");
  EXPECT_EQ(json_compact_text(record_to_value(skill)),
            R"({"activationScope":"session","activeSkillCount":3,"createdAt":5,"elapsedMs":4,)"
            R"("persistedToSession":true,"runtimeMode":"chat","sessionId":null,"skillName":"sk"})");
  EXPECT_EQ(json_compact_text(record_to_value(ingest)),
            R"({"advisorId":"adv","createdAt":8,"elapsedMs":7,"importedFileCount":1,"totalKnowledgeFileCount":9})");
}

TEST(DiagnosticsRows, AveragesRatesAndNames) {
  RuntimeQueryMetric a, b;
  a.prompt_chars = 1;
  a.elapsed_ms = 250;
  b.prompt_chars = 2;
  b.elapsed_ms = 250;
  Json mode = runtime_query_mode_row("wander", {&a, &b});
  EXPECT_EQ(json_compact_text(mode["avgPromptChars"]), "1.5");
  EXPECT_EQ(json_compact_text(runtime_query_mode_row("x", {&a})["avgElapsedMs"]), "250.0");
  EXPECT_EQ(runtime_query_advisor_row("adv-9", {&a}, {})["advisorName"], "adv-9");

  auto ok = tool_result("s", "t", true, 3), bad1 = tool_result("s", "t", false, 2),
       bad2 = tool_result("s", "t", false, 1);
  Json row = tool_row("t", {&ok, &bad1, &bad2});
  EXPECT_EQ(json_compact_text(row["successRate"]), "0.3333333333333333");
  EXPECT_EQ(row["lastAt"], 3);

  SkillInvocationMetric newest, older;
  newest.runtime_mode = "team";
  newest.created_at = 9;
  older.runtime_mode = "wander";
  Json skill = skill_row("k", {&newest, &older});
  EXPECT_EQ(skill["lastRuntimeMode"], "team");
  EXPECT_EQ(skill["lastAt"], 9);
}

TEST(DiagnosticsSnapshot, EmptyAndFilledStores) {
  auto empty = state_with(app_store_default());
  auto snapshot = build_diagnostics_snapshot(*empty);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  const Json& phase0 = (*snapshot)["phase0"];
  EXPECT_EQ(phase0["toolCalls"]["count"], 0);
  EXPECT_EQ(json_compact_text(phase0["toolCalls"]["successRate"]), "0.0");
  EXPECT_EQ(phase0["runtimeQueries"]["byMode"], Json::array());
  EXPECT_EQ((*snapshot)["runtimeWarm"], (Json{{"entries", Json::array()}, {"lastWarmedAt", 0}}));
  const Json& workers = phase0["backgroundWorkers"];
  EXPECT_EQ(workers["dedicatedWorkers"]["assistantListener"], (Json{{"running", false}}));
  EXPECT_EQ(workers["dedicatedWorkers"]["logSink"]["running"], true);
  EXPECT_EQ(workers["domains"]["torvane"]["executionsByStatus"], Json::object());

  AppStore store = app_store_default();
  for (int i = 0; i < 150; ++i) store.session_tool_results.push_back(tool_result("s1", "search", i % 2 == 0, i));
  store.session_tool_results.push_back(tool_result("gone", "read", true, 1000));
  ChatSessionRecord s1;
  s1.id = "s1";
  s1.metadata = Json{{"advisorId", " adv-1 "}};
  store.chat_sessions.push_back(s1);
  AdvisorRecord adv;
  adv.id = "adv-1";
  adv.name = "Ada";
  store.advisors.push_back(adv);
  for (std::string status : {"running", "running", "cancelled"}) {
    TorvaneJobExecutionRecord e;
    e.status = status;
    store.torvane_job_executions.push_back(e);
  }
  store.torvane_job_executions[0].archived_at = "1";
  TorvaneJobDefinitionRecord d1, d2, d3;
  d1.enabled = true;
  d2.enabled = true;
  d2.requires_confirmation = true;
  store.torvane_job_definitions = {d1, d2, d3};
  auto filled = state_with(std::move(store));
  Json full = *build_diagnostics_snapshot(*filled);
  const Json& tools = full["phase0"]["toolCalls"];
  EXPECT_EQ(tools["count"], 100);
  EXPECT_EQ(tools["recent"].size(), 12u);
  EXPECT_EQ(tools["recent"][0]["toolName"], "read");
  EXPECT_EQ(tools["recent"][0]["advisorId"], nullptr);
  EXPECT_EQ(tools["recent"][1]["advisorName"], "Ada");
  ASSERT_EQ(tools["byAdvisor"].size(), 1u);
  EXPECT_EQ(tools["byAdvisor"][0]["count"], 99);
  const Json& torvane = full["phase0"]["torvaneTasks"];
  EXPECT_EQ(torvane["definitions"], (Json{{"active", 1}, {"drafts", 1}, {"paused", 1}, {"total", 3}}));
  EXPECT_EQ(torvane["executions"]["running"], 2);
  EXPECT_EQ(torvane["executions"]["total"], 3);
  EXPECT_EQ(torvane["executions"]["recent"].size(), 2u);
  const Json& domains = full["phase0"]["backgroundWorkers"]["domains"];
  EXPECT_EQ(domains["torvane"]["definitionsByStatus"], (Json{{"disabled", 1}, {"enabled", 2}}));
  EXPECT_EQ(domains["torvane"]["executionsByStatus"], (Json{{"cancelled", 1}, {"running", 2}}));

  filled->store->mark_broken();
  EXPECT_EQ(build_diagnostics_snapshot(*filled).error(), "状态锁已损坏");
  EXPECT_EQ(background_workers_snapshot(*filled)["domains"], (Json{{"error", "状态锁已损坏"}}));
}

TEST(DiagnosticsSnapshot, SessionAdvisorAndWarmRows) {
  struct Case {
    Json metadata;
    std::optional<std::string> advisor;
  } cases[] = {{Json{{"advisorId", " a "}}, "a"},
               {Json{{"advisorId", " "}, {"contextType", "advisor-discussion"}, {"contextId", " c "}}, "c"},
               {Json{{"contextType", "other"}, {"contextId", "c"}}, std::nullopt},
               {Json{{"advisorId", 5}}, std::nullopt},
               {Json::array(), std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(session_advisor_id(c.metadata), c.advisor) << c.metadata.dump();

  RuntimeWarmEntry entry;
  entry.mode = "wander";
  entry.system_prompt = "诊断诊断诊断诊断诊断";
  entry.model_config = Json{{"runtimeMode", "wander"}};
  Json row = runtime_warm_entry_to_value(entry);
  EXPECT_EQ(row["systemPromptChars"], 10);
  EXPECT_EQ(row["longTermContextChars"], 0);
  EXPECT_EQ(row["hasModelConfig"], true);
  EXPECT_EQ(row["contextBundle"].begin().key(), "activeSkillCount");
  EXPECT_EQ(row["contextBundle"].size(), 11u);
  EXPECT_EQ(row["contextBundle"]["finalPromptChars"], 0);
}

}  // namespace
}  // namespace zarvo
