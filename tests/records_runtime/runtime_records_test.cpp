#include "records/runtime_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "read_cases.h"

namespace zarvo {
namespace {

using testing::expect_read_failures;
using testing::read_ok;
using testing::read_value_ok;

size_t count_of(const std::string& text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(RuntimeTask, EmptyObjectReadsAsDefaultsAndWritesAllKeys) {
  auto task = read_ok<RuntimeTask>("{}");
  EXPECT_EQ(task, RuntimeTask{});
  EXPECT_EQ(record_text(task),
            "{\n"
            "  \"id\": \"\",\n"
            "  \"runtimeId\": null,\n"
            "  \"parentRuntimeId\": null,\n"
            "  \"parentTaskId\": null,\n"
            "  \"rootTaskId\": null,\n"
            "  \"childTaskIds\": [],\n"
            "  \"aggregationStatus\": null,\n"
            "  \"taskType\": \"\",\n"
            "  \"status\": \"\",\n"
            "  \"runtimeMode\": \"\",\n"
            "  \"ownerSessionId\": null,\n"
            "  \"intent\": null,\n"
            "  \"roleId\": null,\n"
            "  \"goal\": null,\n"
            "  \"currentNode\": null,\n"
            "  \"route\": null,\n"
            "  \"graph\": [],\n"
            "  \"artifacts\": [],\n"
            "  \"checkpoints\": [],\n"
            "  \"metadata\": null,\n"
            "  \"lastError\": null,\n"
            "  \"createdAt\": 0,\n"
            "  \"updatedAt\": 0,\n"
            "  \"startedAt\": null,\n"
            "  \"completedAt\": null\n"
            "}");
  EXPECT_EQ(record_to_value(task).size(), 25u);
}

TEST(RuntimeTask, ReaderEdgeCases) {
  expect_read_failures<RuntimeTask>({
      {R"({"createdAt":"1700000000000"})", "invalid type: string \"1700000000000\", expected i64"},
      {R"({"updatedAt":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"taskType":null})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"childTaskIds":null})", "invalid type: null, expected a sequence"},
      {R"({"graph":[null]})", "invalid type: null, expected struct RuntimeNode"},
      {R"({"graph":[{"id":"a","id":"b"}]})", "duplicate field `id`"},
      {R"({"route":"rule"})", "invalid type: string \"rule\", expected struct IntentRoute"},
      {R"({"artifacts":[{"label":null}]})", "invalid type: null, expected a string"},
      {R"({"status":"a","status":"b"})", "duplicate field `status`"},
      {R"(true)", "invalid type: boolean `true`, expected struct RuntimeTask at line 1 column 4"},
      {R"(["a",null,null,null,null,[],null,"t","s","m",null,null,null,null,null,null,[],[],[],null,null,0,0,null,null,0])",
       "trailing characters"},
  });

  auto snake = read_ok<RuntimeTask>(R"({"created_at":5,"createdAt":7,"task_type":"x","startedAt":null})");
  EXPECT_EQ(snake.created_at, 7);
  EXPECT_EQ(snake.task_type, "");
  EXPECT_FALSE(snake.started_at.has_value());

  auto graph = read_ok<RuntimeTask>(R"({"graph":[{"id":"plan"}]})");
  ASSERT_EQ(graph.graph.size(), 1u);
  RuntimeNode only_id;
  only_id.id = "plan";
  EXPECT_EQ(graph.graph[0], only_id);

  auto three = read_ok<RuntimeTask>(R"(["task-1","runtime-1",null])");
  EXPECT_EQ(three.id, "task-1");
  EXPECT_EQ(three.runtime_id, "runtime-1");
  EXPECT_FALSE(three.parent_runtime_id.has_value());
  EXPECT_TRUE(three.child_task_ids.empty());

  EXPECT_FALSE(read_ok<RuntimeTask>(R"({"route":null})").route.has_value());
  auto route_defaults = read_ok<RuntimeTask>(R"({"route":{}})");
  ASSERT_TRUE(route_defaults.route.has_value());
  EXPECT_EQ(*route_defaults.route, IntentRoute{});
}

TEST(RuntimeTask, NestedRecordsRoundTripInTextAndValue) {
  RuntimeTask task;
  task.id = "task-1700000000000";
  task.child_task_ids = {"task-2"};
  task.task_type = "product_generation";
  task.status = "running";
  task.runtime_mode = "default";
  task.current_node = "plan";
  IntentRoute route;
  route.intent = "image_creation";
  route.deliverables = {"成套卡片图"};
  route.required_capabilities = {"planning", "image-generation", "artifact-save"};
  route.recommended_role = "image-director";
  route.confidence = 0.98;
  route.reasoning = "explicit-card-image-route";
  route.source = "heuristic";
  task.route = route;
  task.graph = {{"plan", "plan", "completed", "Plan", 0, 5, "ok", std::nullopt},
                {"retrieve", "retrieve", "pending", "Retrieve", std::nullopt, std::nullopt, std::nullopt, "boom"}};
  task.artifacts = {{"artifact-1", "saved-artifact", "Saved Artifact", "/tmp/a.md", Json::object(), Json(3), 9}};
  task.checkpoints = {{"task-checkpoint-1", "route", "plan", "reason", Json::parse(R"({"k":[1,2]})"), 10}};
  task.metadata = Json::parse(R"({"source":"x"})");
  task.created_at = 0;
  task.updated_at = -1;
  task.started_at = 0;

  std::string text = record_text(task);
  EXPECT_EQ(read_ok<RuntimeTask>(text), task);
  EXPECT_EQ(read_value_ok<RuntimeTask>(record_to_value(task)), task);
  // A zero time is a value, written as 0, not left out or nulled.
  EXPECT_NE(text.find("\"startedAt\": 0,"), std::string::npos) << text;
  // Nested records are written in their own field order at the next depth.
  EXPECT_NE(text.find("  \"graph\": [\n    {\n      \"id\": \"plan\",\n      \"type\": \"plan\","), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"confidence\": 0.98,"), std::string::npos);
}

TEST(IntentRoute, NullIsRefusedEverywhereAndConfidenceIsAnyNumber) {
  expect_read_failures<IntentRoute>({
      {R"({"confidence":"0.9"})", "invalid type: string \"0.9\", expected f64"},
      {R"({"requiresMultiAgent":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"requiresHumanApproval":null})", "invalid type: null, expected a boolean"},
      {R"({"secondaryIntents":null})", "invalid type: null, expected a sequence"},
      {R"({"secondaryIntents":[null]})", "invalid type: null, expected a string"},
      {R"({"intent":null})", "invalid type: null, expected a string"},
      {R"(["a",[],"g",[],[],"r",false,false,false,0,"why","rule",1])", "trailing characters"},
  });

  auto empty = read_ok<IntentRoute>("{}");
  EXPECT_EQ(empty, IntentRoute{});
  EXPECT_EQ(record_to_value(empty).size(), 12u);

  auto whole = read_ok<IntentRoute>(R"({"confidence":1})");
  EXPECT_EQ(whole.confidence, 1.0);
  EXPECT_NE(record_text(whole).find("\"confidence\": 1.0,"), std::string::npos);

  auto snake = read_ok<IntentRoute>(R"({"requires_multi_agent":true})");
  EXPECT_FALSE(snake.requires_multi_agent);

  auto two = read_ok<IntentRoute>(R"(["discussion",["direct_answer"]])");
  EXPECT_EQ(two.intent, "discussion");
  EXPECT_EQ(two.secondary_intents, std::vector<std::string>{"direct_answer"});
  EXPECT_EQ(two.source, "");

  // The value reader follows the same rules.
  auto from_value = read_json_value_as<IntentRoute>(Json::parse(R"({"requiresMultiAgent":null})"));
  ASSERT_FALSE(from_value.ok());
  EXPECT_EQ(from_value.error(), "invalid type: null, expected a boolean");
  auto scalar = read_json_value_as<IntentRoute>(Json("x"));
  ASSERT_FALSE(scalar.ok());
  EXPECT_EQ(scalar.error(), "invalid type: string \"x\", expected struct IntentRoute");
}

TEST(IntentRoute, NonFiniteConfidenceIsWrittenAsNullAndReadsBack) {
  RuntimeTask task;
  IntentRoute route;
  route.confidence = std::numeric_limits<double>::infinity();
  task.route = route;
  std::string text = record_text(task);
  EXPECT_NE(text.find("\"confidence\": null,"), std::string::npos);
  EXPECT_TRUE(record_to_value(route)["confidence"].is_null());
  // What was written must load again, or the whole store would be refused.
  auto back = read_ok<RuntimeTask>(text);
  ASSERT_TRUE(back.route.has_value());
  EXPECT_TRUE(std::isnan(back.route->confidence));
  auto from_value = read_value_ok<RuntimeTask>(record_to_value(task));
  ASSERT_TRUE(from_value.route.has_value());
  EXPECT_TRUE(std::isnan(from_value.route->confidence));
  EXPECT_TRUE(std::isnan(read_ok<IntentRoute>(R"(["a",[],"g",[],[],"r",false,false,false,null])").confidence));
}

TEST(RuntimeCheckpoint, CheckpointTypeIsAnOlderNameForType) {
  auto old = read_ok<RuntimeCheckpoint>(R"({"id":"c","checkpointType":"route","nodeId":"plan"})");
  EXPECT_EQ(old.type, "route");
  std::string text = record_text(old);
  EXPECT_EQ(text.find("checkpointType"), std::string::npos);
  EXPECT_NE(text.find("\"type\": \"route\","), std::string::npos);
  EXPECT_EQ(record_to_value(old)["type"], "route");

  // Both names at once are one field given twice, reported under `type`.
  expect_read_failures<RuntimeCheckpoint>({
      {R"({"type":"a","checkpointType":"b"})", "duplicate field `type` at line 1 column 28"},
      {R"({"checkpointType":"b","type":"a"})", "duplicate field `type`"},
      {R"({"checkpointType":null})", "invalid type: null, expected a string"},
      {R"({"nodeId":null})", "invalid type: null, expected a string"},
      {R"({"summary":null})", "invalid type: null, expected a string"},
      {R"(["c","route","plan","s",null,0,1])", "trailing characters"},
  });
  auto both = read_json_value_as<RuntimeCheckpoint>(Json::parse(R"({"type":"a","checkpointType":"b"})"));
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(), "duplicate field `type`");
}

TEST(RuntimeTrace, IdIsAnIntegerAndNodeIdIsOptional) {
  auto trace = read_ok<RuntimeTrace>(R"({"taskId":"task-1","nodeId":null,"eventType":"created"})");
  EXPECT_EQ(trace.id, 0);
  EXPECT_FALSE(trace.node_id.has_value());
  expect_read_failures<RuntimeTrace>({
      {R"({"id":"1700000000000"})", "invalid type: string \"1700000000000\", expected i64"},
      {R"({"id":null})", "invalid type: null, expected i64"},
      {R"({"eventType":null})", "invalid type: null, expected a string"},
  });
  RuntimeTrace t;
  t.id = 42;
  t.task_id = "task-1";
  t.payload = Json::parse(R"({"route":{"intent":"x"},"goal":null})");
  t.created_at = 42;
  EXPECT_EQ(record_text(t),
            "{\n"
            "  \"id\": 42,\n"
            "  \"taskId\": \"task-1\",\n"
            "  \"runtimeId\": null,\n"
            "  \"parentRuntimeId\": null,\n"
            "  \"sourceTaskId\": null,\n"
            "  \"nodeId\": null,\n"
            "  \"eventType\": \"\",\n"
            "  \"payload\": {\n"
            "    \"goal\": null,\n"
            "    \"route\": {\n"
            "      \"intent\": \"x\"\n"
            "    }\n"
            "  },\n"
            "  \"createdAt\": 42\n"
            "}");
}

TEST(RuntimeArtifact, IdAndTypeOnlyWritesSevenKeys) {
  auto artifact = read_ok<RuntimeArtifact>(R"({"id":"artifact-1","type":"repair-plan"})");
  EXPECT_EQ(artifact.label, "");
  EXPECT_FALSE(artifact.path.has_value());
  EXPECT_TRUE(artifact.metadata.is_null());
  EXPECT_EQ(record_text(artifact),
            "{\n"
            "  \"id\": \"artifact-1\",\n"
            "  \"type\": \"repair-plan\",\n"
            "  \"label\": \"\",\n"
            "  \"path\": null,\n"
            "  \"metadata\": null,\n"
            "  \"payload\": null,\n"
            "  \"createdAt\": 0\n"
            "}");
}

TEST(AgentRunRecord, EmptyObjectHasADefaultProgress) {
  auto run = read_ok<AgentRunRecord>("{}");
  EXPECT_EQ(run, AgentRunRecord{});
  std::string text = record_text(run);
  EXPECT_EQ(count_of(text, "\n  \""), 18u) << text;
  EXPECT_NE(text.find("  \"progress\": {\n"
                      "    \"phase\": \"\",\n"
                      "    \"message\": null,\n"
                      "    \"percent\": null,\n"
                      "    \"currentTool\": null,\n"
                      "    \"tokenCount\": null,\n"
                      "    \"stepIndex\": null,\n"
                      "    \"stepTotal\": null\n"
                      "  },\n"),
            std::string::npos)
      << text;
  // The last four keys keep their declared order.
  EXPECT_NE(text.find("\"createdAt\": 0,\n  \"startedAt\": null,\n  \"updatedAt\": 0,\n  \"completedAt\": null\n}"),
            std::string::npos);
  Json value = record_to_value(run);
  EXPECT_EQ(value.size(), 18u);
  EXPECT_EQ(value["progress"].size(), 7u);
}

TEST(AgentRunRecords, ReaderEdgeCases) {
  expect_read_failures<AgentRunRecord>({
      {R"({"createdAt":"5"})", "invalid type: string \"5\", expected i64"},
      {R"({"createdAt":5.5})", "invalid type: floating point `5.5`, expected i64"},
      {R"({"id":null})", "invalid type: null, expected a string"},
      {R"({"progress":null})", "invalid type: null, expected struct AgentRunProgress at line 1 column 16"},
      {R"({"progress":"queued"})", "invalid type: string \"queued\", expected struct AgentRunProgress"},
      {R"({"progress":{"phase":null}})", "invalid type: null, expected a string"},
  });
  expect_read_failures<AgentRunEventRecord>({
      {R"({"id":"agent-run-1"})", "invalid type: string \"agent-run-1\", expected i64"},
      {R"({"runId":null})", "invalid type: null, expected a string"},
      {R"([0,"r","e",null,null,null,0,0])", "trailing characters"},
  });
  expect_read_failures<AgentRunLogRecord>({
      {R"({"id":"1"})", "invalid type: string \"1\", expected i64"},
      {R"({"message":null})", "invalid type: null, expected a string"},
  });

  auto run = read_ok<AgentRunRecord>(
      R"({"startedAt":null,"run_id":"x","created_at":3,"metadata":null,"progress":["running","m",50]})");
  EXPECT_FALSE(run.started_at.has_value());
  EXPECT_EQ(run.created_at, 0);
  EXPECT_TRUE(run.metadata.is_null());
  EXPECT_EQ(run.progress.phase, "running");
  EXPECT_EQ(run.progress.message, "m");
  EXPECT_EQ(run.progress.percent, 50);
  EXPECT_FALSE(run.progress.step_total.has_value());

  auto event = read_ok<AgentRunEventRecord>(R"({"run_id":"r","runId":"agent-run-1","payload":null})");
  EXPECT_EQ(event.run_id, "agent-run-1");
  EXPECT_TRUE(event.payload.is_null());
}

TEST(AgentRunRecords, TextAndValueFormsRoundTrip) {
  AgentRunRecord run;
  run.id = "agent-run-1";
  run.session_id = "s";
  run.root_run_id = "agent-run-1";
  run.runtime_mode = "default";
  run.source = "chat";
  run.status = "running";
  run.progress.phase = "responding";
  run.progress.message = "agent loop running";
  run.progress.token_count = INT64_MAX;
  run.input_summary = std::string(500, 'x') + "...";
  run.metadata = Json::parse(R"({"requestId":"r","channel":"chat:send-message","hasAttachment":false})");
  run.created_at = 1;
  run.started_at = 2;
  run.updated_at = 3;
  EXPECT_EQ(read_ok<AgentRunRecord>(record_text(run)), run);
  EXPECT_EQ(read_value_ok<AgentRunRecord>(record_to_value(run)), run);

  AgentRunEventRecord event{5,        "agent-run-1", "finished",
                            "failed", "boom",        Json::parse(R"({"status":"failed","error":"boom"})"),
                            5};
  EXPECT_EQ(read_ok<AgentRunEventRecord>(record_text(event)), event);
  AgentRunLogRecord log{5, "agent-run-1", "error", "boom", Json(), 5};
  EXPECT_EQ(record_text(log),
            "{\n"
            "  \"id\": 5,\n"
            "  \"runId\": \"agent-run-1\",\n"
            "  \"level\": \"error\",\n"
            "  \"message\": \"boom\",\n"
            "  \"payload\": null,\n"
            "  \"createdAt\": 5\n"
            "}");
  EXPECT_EQ(read_ok<AgentRunLogRecord>(record_text(log)), log);
}

}  // namespace
}  // namespace zarvo
