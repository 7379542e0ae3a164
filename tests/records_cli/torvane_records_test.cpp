#include "records/torvane_records.h"

#include <gtest/gtest.h>

#include "records/job_execution_record.h"
#include "records_cli/read_helpers.h"

namespace zarvo {
namespace {

using test::read_both_ok;
using test::starts_with;
using test::text_read_error;
using test::value_read_error;

// The runner state of a fresh store, as the store file carries it.
constexpr const char* kDefaultStateText =
    "{\n"
    "  \"enabled\": false,\n"
    "  \"lockState\": \"owner\",\n"
    "  \"blockedBy\": null,\n"
    "  \"intervalMinutes\": 20,\n"
    "  \"keepAliveWhenNoWindow\": true,\n"
    "  \"maxProjectsPerTick\": 1,\n"
    "  \"maxAutomationPerTick\": 2,\n"
    "  \"isTicking\": false,\n"
    "  \"currentProjectId\": null,\n"
    "  \"currentAutomationTaskId\": null,\n"
    "  \"nextAutomationFireAt\": null,\n"
    "  \"inFlightTaskIds\": [],\n"
    "  \"inFlightLongCycleTaskIds\": [],\n"
    "  \"heartbeatInFlight\": false,\n"
    "  \"lastTickAt\": null,\n"
    "  \"nextTickAt\": null,\n"
    "  \"nextMaintenanceAt\": null,\n"
    "  \"lastError\": \"Torvane runner is idle.\",\n"
    "  \"heartbeat\": {\n"
    "    \"enabled\": true,\n"
    "    \"intervalMinutes\": 30,\n"
    "    \"reportToMainSession\": true,\n"
    "    \"suppressEmptyReport\": true\n"
    "  },\n"
    "  \"scheduledTasks\": [],\n"
    "  \"longCycleTasks\": [],\n"
    "  \"projects\": []\n"
    "}";

TEST(TorvaneState, DefaultStateAndItsWrittenForm) {
  EXPECT_EQ(to_pretty_text(default_torvane_state()), kDefaultStateText);
  EXPECT_EQ(default_torvane_state(), TorvaneStateRecord{});
  EXPECT_EQ(read_both_ok<TorvaneStateRecord>(kDefaultStateText), default_torvane_state());
}

// Everything a stored state holds but its optional texts must be present.
Json full_state() { return to_json_value(default_torvane_state()); }

std::string without(const char* key) {
  Json v = full_state();
  v.erase(key);
  return v.dump();
}

std::string with(const char* key, const Json& value) {
  Json v = full_state();
  v[key] = value;
  return v.dump();
}

TEST(TorvaneState, ReadingHasNoDefaults) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {without("heartbeat"), "missing field `heartbeat`"},
      {without("enabled"), "missing field `enabled`"},
      {without("projects"), "missing field `projects`"},
      {without("inFlightTaskIds"), "missing field `inFlightTaskIds`"},
      {with("intervalMinutes", 1.5), "invalid type: floating point `1.5`, expected i64"},
      {with("intervalMinutes", "20"), "invalid type: string \"20\", expected i64"},
      {with("lockState", nullptr), "invalid type: null, expected a string"},
      {with("scheduledTasks", Json::parse(R"([{"id":"scheduled-1"}])")), "missing field `name`"},
      {"{}", "missing field `enabled`"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(starts_with(text_read_error<TorvaneStateRecord>(c.text), c.error))
        << c.text << " -> " << text_read_error<TorvaneStateRecord>(c.text);
    EXPECT_EQ(value_read_error<TorvaneStateRecord>(c.text), c.error) << c.text;
  }

  // A null heartbeat is a stored value; an absent lastError is unset, not idle.
  auto null_heartbeat = read_both_ok<TorvaneStateRecord>(with("heartbeat", nullptr));
  EXPECT_TRUE(null_heartbeat.heartbeat.is_null());
  EXPECT_NE(to_pretty_text(null_heartbeat).find("\"heartbeat\": null,"), std::string::npos);
  EXPECT_FALSE(read_both_ok<TorvaneStateRecord>(without("lastError")).last_error.has_value());
  auto no_tick = read_both_ok<TorvaneStateRecord>(without("lastTickAt"));
  EXPECT_FALSE(no_tick.last_tick_at.has_value());
  EXPECT_NE(to_pretty_text(no_tick).find("\"lastTickAt\": null,"), std::string::npos);
  EXPECT_EQ(read_both_ok<TorvaneStateRecord>(with("intervalMinutes", -5)).interval_minutes, -5);
}

TEST(TorvaneState, PositionalFormHoldsExactlyEveryField) {
  Json all = Json::array(
      {false,         "owner",       nullptr,       20,    true,    1,       2,       false,   nullptr, nullptr,
       nullptr,       Json::array(), Json::array(), false, nullptr, nullptr, nullptr, nullptr, nullptr, Json::array(),
       Json::array(), Json::array()});
  auto state = read_both_ok<TorvaneStateRecord>(all.dump());
  EXPECT_FALSE(state.last_error.has_value());
  EXPECT_TRUE(state.heartbeat.is_null());

  Json short_by_one = all;
  short_by_one.erase(short_by_one.size() - 1);
  const char* twenty_one = "invalid length 21, expected struct TorvaneStateRecord with 22 elements";
  EXPECT_EQ(value_read_error<TorvaneStateRecord>(short_by_one.dump()), twenty_one);
  EXPECT_TRUE(starts_with(text_read_error<TorvaneStateRecord>(short_by_one.dump()), twenty_one));
  Json long_by_one = all;
  long_by_one.push_back(1);
  EXPECT_EQ(value_read_error<TorvaneStateRecord>(long_by_one.dump()),
            "invalid length 23, expected fewer elements in array");
}

// ---------------------------------------------------------------------------
// Scheduled and long-cycle tasks: required keys, no defaults.

constexpr const char* kScheduled =
    R"({"id":"scheduled-1","name":"日报","enabled":true,"mode":"daily","prompt":"写日报",)"
    R"("createdAt":"1700000000000","updatedAt":"1700000000000"})";
constexpr const char* kLongCycle =
    R"({"id":"long-cycle-1","name":"n","enabled":true,"status":"running","objective":"o","stepPrompt":"s",)"
    R"("intervalMinutes":720,"totalRounds":12,"completedRounds":0,"createdAt":"1","updatedAt":"1"})";

std::string edit(const char* base, const char* key, const Json* value) {
  Json v = Json::parse(base);
  if (value) v[key] = *value;
  else v.erase(key);
  return v.dump();
}

TEST(TorvaneTasks, RequiredKeysAndTypes) {
  auto task = read_both_ok<TorvaneScheduledTaskRecord>(kScheduled);
  EXPECT_FALSE(task.weekdays.has_value());
  EXPECT_FALSE(task.next_run_at.has_value());
  std::string text = to_pretty_text(task);
  EXPECT_NE(text.find("\"weekdays\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"nextRunAt\": null\n}"), std::string::npos);

  const Json null_value = nullptr, digits = "5", fraction = 1.5, empty_list = Json::array(), unknown = 1;
  struct Case {
    std::string text;
    const char* error;  // "" when the record reads
  } cases[] = {
      {edit(kScheduled, "mode", nullptr), "missing field `mode`"},
      {edit(kScheduled, "enabled", &null_value), "invalid type: null, expected a boolean"},
      {edit(kScheduled, "enabled", &unknown), "invalid type: integer `1`, expected a boolean"},
      {edit(kScheduled, "intervalMinutes", &null_value), ""},
      {edit(kScheduled, "intervalMinutes", &digits), "invalid type: string \"5\", expected i64"},
      {edit(kScheduled, "intervalMinutes", &fraction), "invalid type: floating point `1.5`, expected i64"},
      {edit(kScheduled, "weekdays", &digits), "invalid type: string \"5\", expected a sequence"},
      {edit(kScheduled, "weekdays", &empty_list), ""},
      {edit(kScheduled, "id", &unknown), "invalid type: integer `1`, expected a string"},
      {edit(kScheduled, "unknownKey", &unknown), ""},
  };
  for (const auto& c : cases) {
    std::string text_error = text_read_error<TorvaneScheduledTaskRecord>(c.text);
    EXPECT_TRUE(*c.error ? starts_with(text_error, c.error) : text_error.empty()) << c.text << " -> " << text_error;
    EXPECT_EQ(value_read_error<TorvaneScheduledTaskRecord>(c.text), c.error) << c.text;
  }
  // No conversion between JSON types: no exponent, nothing past the signed
  // 64-bit range, a key only once.
  for (const char* bad :
       {R"("intervalMinutes":1e3)", R"("intervalMinutes":9223372036854775808)", R"("enabled":false,"enabled":true)"}) {
    std::string text = std::string(kScheduled).insert(1, std::string(bad) + ",");
    EXPECT_FALSE(text_read_error<TorvaneScheduledTaskRecord>(text).empty()) << text;
  }
  EXPECT_TRUE(
      starts_with(text_read_error<TorvaneScheduledTaskRecord>(std::string(kScheduled).insert(1, R"("name":"a",)")),
                  "duplicate field `name`"));
  // An empty weekday list is not the same as none.
  auto empty_days = read_both_ok<TorvaneScheduledTaskRecord>(edit(kScheduled, "weekdays", &empty_list));
  EXPECT_TRUE(empty_days.weekdays.has_value() && empty_days.weekdays->empty());

  // The long-cycle task reads camelCase only: a snake_case step prompt is absent.
  Json snake = Json::parse(kLongCycle);
  snake["step_prompt"] = snake["stepPrompt"];
  snake.erase("stepPrompt");
  EXPECT_EQ(value_read_error<TorvaneLongCycleTaskRecord>(snake.dump()), "missing field `stepPrompt`");
  EXPECT_EQ(value_read_error<TorvaneLongCycleTaskRecord>(edit(kLongCycle, "completedRounds", &null_value)),
            "invalid type: null, expected i64");
  auto long_cycle = read_both_ok<TorvaneLongCycleTaskRecord>(kLongCycle);
  EXPECT_EQ(long_cycle.total_rounds, 12);
}

// Sixteen values, as earlier builds wrote them, or seventeen with the mark of
// a task a program on this computer drafted.
TEST(TorvaneTasks, ArrayFormHoldsSixteenOrSeventeenValues) {
  const char* sixteen =
      R"(["scheduled-1","n",true,"weekly","p",null,null,"09:30",[7,-1],null,"1","2",null,null,null,null])";
  auto task = read_both_ok<TorvaneScheduledTaskRecord>(sixteen);
  EXPECT_EQ(task.weekdays, (std::vector<int64_t>{7, -1}));
  EXPECT_EQ(task.time, "09:30");
  EXPECT_EQ(task.started_by_local_program, std::nullopt);
  const char* seventeen =
      R"(["scheduled-1","n",true,"weekly","p",null,null,"09:30",[7,-1],null,"1","2",null,null,null,null,true])";
  EXPECT_EQ(read_both_ok<TorvaneScheduledTaskRecord>(seventeen).started_by_local_program, true);
  // Optional fields still need their place.
  const char* fifteen = R"(["scheduled-1","n",true,"weekly","p",null,null,"09:30",[7,-1],null,"1","2",null,null,null])";
  const char* error = "invalid length 15, expected struct TorvaneScheduledTaskRecord with 17 elements";
  EXPECT_EQ(value_read_error<TorvaneScheduledTaskRecord>(fifteen), error);
  EXPECT_TRUE(starts_with(text_read_error<TorvaneScheduledTaskRecord>(fifteen), error));
  EXPECT_EQ(value_read_error<TorvaneLongCycleTaskRecord>(R"(["long-cycle-1"])"),
            "invalid length 1, expected struct TorvaneLongCycleTaskRecord with 17 elements");
}

TEST(TorvaneTasks, RoundTrip) {
  TorvaneScheduledTaskRecord scheduled{
      "scheduled-2",          "周报", false, "once", "p",      "proj", 0,           "25:99", std::vector<int64_t>{},
      "2026-01-01T00:00:00Z", "1",    "2",   "3",    "failed", "boom", std::nullopt};
  test::expect_round_trip(scheduled);
  TorvaneLongCycleTaskRecord long_cycle{
      "long-cycle-2", "n",       true,         "paused", "o", "s", std::nullopt, -1, 3, 3, "1", "2",
      std::nullopt,   "success", std::nullopt, "9"};
  test::expect_round_trip(long_cycle);
  TorvaneStateRecord state;
  state.enabled = true;
  state.in_flight_task_ids = {"scheduled-2"};
  state.last_error = std::nullopt;
  state.heartbeat = Json::parse(R"({"enabled":false,"custom":[1]})");
  state.scheduled_tasks = {scheduled, scheduled};
  state.long_cycle_tasks = {long_cycle};
  state.projects = {TorvaneProjectRecord{}};
  test::expect_round_trip(state);
}

// ---------------------------------------------------------------------------
// Projects and job definitions: every field defaults.

TEST(TorvaneProjects, LenientButTyped) {
  auto project = read_both_ok<TorvaneProjectRecord>("{}");
  EXPECT_EQ(read_both_ok<TorvaneProjectRecord>("[]"), project);
  Json written = Json::parse(to_pretty_text(project));
  EXPECT_EQ(written.size(), 18u);
  EXPECT_TRUE(written["createdAt"].is_null());
  EXPECT_EQ(written["updatedAt"], "");
  EXPECT_EQ(written["skillRuns"], Json::array());

  EXPECT_TRUE(starts_with(text_read_error<TorvaneProjectRecord>(R"({"id":"a","id":"b"})"), "duplicate field `id`"));
  EXPECT_EQ(value_read_error<TorvaneProjectRecord>(R"({"artifacts":null})"), "invalid type: null, expected a sequence");
  EXPECT_EQ(value_read_error<TorvaneProjectRecord>(R"({"goal":1})"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(value_read_error<TorvaneProjectRecord>(R"({"createdAt":1})"),
            "invalid type: integer `1`, expected a string");
  std::string nineteen = R"(["","",null,null,"",null,null,null,null,null,null,[],[],[],[],null,null,"",1])";
  EXPECT_EQ(value_read_error<TorvaneProjectRecord>(nineteen), "invalid length 19, expected fewer elements in array");
  EXPECT_EQ(read_both_ok<TorvaneProjectRecord>(R"({"unknown":1,"metadata":{"source":"torvane-orchestrator"}})")
                .metadata["source"],
            "torvane-orchestrator");
}

TEST(TorvaneJobDefinitions, LenientButTyped) {
  auto def = read_both_ok<TorvaneJobDefinitionRecord>("{}");
  EXPECT_TRUE(def.payload.is_null());
  EXPECT_FALSE(def.enabled);
  EXPECT_FALSE(def.requires_confirmation);
  EXPECT_EQ(Json::parse(to_pretty_text(def)).size(), 26u);

  EXPECT_EQ(value_read_error<TorvaneJobDefinitionRecord>(R"({"enabled":null})"),
            "invalid type: null, expected a boolean");
  EXPECT_EQ(value_read_error<TorvaneJobDefinitionRecord>(R"({"kind":null})"), "invalid type: null, expected a string");
  auto snake = read_both_ok<TorvaneJobDefinitionRecord>(R"({"sourceTaskId":null,"source_task_id":"x"})");
  EXPECT_FALSE(snake.source_task_id.has_value());
  auto three =
      read_both_ok<TorvaneJobDefinitionRecord>(R"(["jobdef-scheduled-scheduled-1","scheduled","scheduled-1"])");
  EXPECT_EQ(three.source_kind, "scheduled");
  EXPECT_EQ(three.source_task_id, "scheduled-1");
  EXPECT_EQ(three.kind, "");
  // Twenty-seven good values in field order, and one more.
  Json twenty_eight =
      Json::array({"",      nullptr, nullptr, "",      "",      false,   nullptr, "",      "",      "",
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   false,   nullptr, nullptr, nullptr, "",      "",      true,    1});
  EXPECT_EQ(value_read_error<TorvaneJobDefinitionRecord>(twenty_eight.dump()),
            "invalid length 28, expected fewer elements in array");

  TorvaneJobDefinitionRecord full;
  full.id = "taskdraft-1";
  full.payload = Json::parse(R"({"intent":{"name":"x"},"actionType":"torvane_prompt"})");
  full.requires_confirmation = true;
  full.timezone = "local";
  test::expect_round_trip(full);
}

// ---------------------------------------------------------------------------
// Job executions.

TEST(TorvaneJobExecutions, DefaultsNullsAndForms) {
  auto empty = read_both_ok<TorvaneJobExecutionRecord>("{}");
  EXPECT_EQ(read_both_ok<TorvaneJobExecutionRecord>("[]"), empty);
  EXPECT_EQ(empty.attempt_count, 0);
  EXPECT_FALSE(empty.heartbeat_timeout_ms.has_value());

  EXPECT_EQ(value_read_error<TorvaneJobExecutionRecord>(R"({"status":null})"), "invalid type: null, expected a string");
  EXPECT_EQ(value_read_error<TorvaneJobExecutionRecord>(R"({"attemptCount":null})"),
            "invalid type: null, expected i64");
  EXPECT_EQ(value_read_error<TorvaneJobExecutionRecord>(R"({"checkpoints":{}})"),
            "invalid type: map, expected a sequence");
  EXPECT_TRUE(starts_with(text_read_error<TorvaneJobExecutionRecord>(R"({"runId":"a","runId":"b"})"),
                          "duplicate field `runId`"));
  auto nulls = read_both_ok<TorvaneJobExecutionRecord>(R"({"runId":null,"heartbeatTimeoutMs":null,"bogus":[1]})");
  EXPECT_EQ(nulls, empty);

  auto four = read_both_ok<TorvaneJobExecutionRecord>(R"(["jobexec-1","jobdef-1",null,"queued"])");
  EXPECT_EQ(four.status, "queued");
  EXPECT_EQ(four.attempt_count, 0);
  Json thirty_one = Json::array(
      {"",      "",      nullptr, "",      0,       0,       nullptr, "",      nullptr, nullptr,       nullptr,
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Json::array(), Json::array(),
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "",      "",      1});
  EXPECT_EQ(value_read_error<TorvaneJobExecutionRecord>(thirty_one.dump()),
            "invalid length 31, expected fewer elements in array");

  TorvaneJobExecutionRecord queued;
  queued.id = "jobexec-1700000000000";
  queued.definition_id = "jobdef-1";
  queued.status = "queued";
  queued.worker_mode = "main-process";
  queued.heartbeat_timeout_ms = 30000;
  queued.retry_bucket = "initial";
  queued.input_snapshot = Json::parse(R"({"trigger":"scheduler","definitionId":"jobdef-1","sourceKind":null})");
  queued.checkpoints = {Json::parse(R"({"id":"bg-turn-1","at":"1","text":"Execution queued","source":"system"})")};
  queued.created_at = queued.updated_at = "1700000000000";
  test::expect_round_trip(queued);
  std::string stored = to_pretty_text(queued);
  EXPECT_EQ(stored.find("{\n  \"id\": \"jobexec-1700000000000\",\n  \"definitionId\""), 0u);
  EXPECT_NE(stored.find("\"heartbeatTimeoutMs\": 30000,"), std::string::npos);
  // The checkpoint entry is a free value: its members come sorted.
  EXPECT_NE(stored.find("\"at\": \"1\",\n      \"id\": \"bg-turn-1\",\n      \"source\": \"system\",\n      \"text\""),
            std::string::npos)
      << stored;
  std::string value_text = json_compact_text(to_json_value(queued));
  EXPECT_EQ(value_text.find("{\"archivedAt\":"), 0u);
  const std::string last = ",\"workerMode\":\"main-process\"}";
  EXPECT_EQ(value_text.substr(value_text.size() - last.size()), last);
}

}  // namespace
}  // namespace zarvo
