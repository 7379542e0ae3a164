// The task policy's records: how an intent is read from JSON, and the value
// forms of the intent and the preview.
#include "scheduler/task_policy_records.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(TaskIntentSchema, EmptyObjectIsAnIntentWithoutSchedule) {
  auto intent = deserialize_task_intent_schema(Json::object());
  ASSERT_TRUE(intent.ok()) << intent.error();
  EXPECT_EQ(*intent, TaskIntentSchema{});
  EXPECT_EQ(intent->kind, "");
  EXPECT_FALSE(intent->cron.has_value());
  EXPECT_FALSE(intent->interval_minutes.has_value());
  EXPECT_TRUE(intent->metadata.is_null());
}

TEST(TaskIntentSchema, ReadsTypesAsDeclared) {
  struct Case {
    const char* name;
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {"fraction interval", R"({"intervalMinutes": 30.0})", false},
      {"null interval", R"({"intervalMinutes": null})", true},
      {"text interval", R"({"intervalMinutes": "30"})", false},
      {"null kind", R"({"kind": null})", false},
      {"number name", R"({"name": 3})", false},
      {"null cron", R"({"cron": null})", true},
      {"integer weekdays", R"({"weekdays": [1, 3, -1]})", true},
      {"fraction weekday", R"({"weekdays": [1.5]})", false},
      {"weekdays not a list", R"({"weekdays": 1})", false},
      {"unknown key", R"({"schedule": {"cron": "0 9 * * *"}})", true},
      {"any metadata", R"({"metadata": {"a": [1, null]}})", true},
      {"a number", R"(5)", false},
      {"a text", R"("intent")", false},
  };
  for (const Case& c : cases) {
    auto intent = deserialize_task_intent_schema(Json::parse(c.json));
    EXPECT_EQ(intent.ok(), c.ok) << c.name << (intent.ok() ? "" : ": " + intent.error());
  }
  auto skipped = deserialize_task_intent_schema(Json::parse(R"({"schedule": {"cron": "0 9 * * *"}})"));
  ASSERT_TRUE(skipped.ok());
  EXPECT_FALSE(skipped->cron.has_value());
  auto weekdays = deserialize_task_intent_schema(Json::parse(R"({"weekdays": [1, 3, -1]})"));
  ASSERT_TRUE(weekdays.ok());
  EXPECT_EQ(weekdays->weekdays, (std::vector<int64_t>{1, 3, -1}));
}

TEST(TaskIntentSchema, KeyTwiceInTextFails) {
  auto intent = read_record_text<TaskIntentSchema>(R"({"name": "a", "name": "b"})");
  ASSERT_FALSE(intent.ok());
  EXPECT_NE(intent.error().find("duplicate field `name`"), std::string::npos) << intent.error();
}

TEST(TaskIntentSchema, ReadsPositionalArray) {
  Json positional = Json::array({"long_cycle", "写周报", "周报", "0 9 * * 1"});
  auto intent = deserialize_task_intent_schema(positional);
  ASSERT_TRUE(intent.ok()) << intent.error();
  EXPECT_EQ(intent->kind, "long_cycle");
  EXPECT_EQ(intent->intent, "写周报");
  EXPECT_EQ(intent->name, "周报");
  EXPECT_EQ(intent->cron, "0 9 * * 1");
  EXPECT_FALSE(intent->goal.has_value());
}

TEST(TaskIntentSchema, ValueFormHoldsEveryKeyInByteOrder) {
  auto intent = deserialize_task_intent_schema(Json::parse(R"({"name": "日报"})"));
  ASSERT_TRUE(intent.ok());
  Json value = task_intent_schema_to_value(*intent);
  const std::vector<std::string> expected{
      "actionType", "createdBy",     "creatorMode",     "cron",       "goal", "intent",    "intervalMinutes",
      "kind",       "metadata",      "missedRunPolicy", "mode",       "name", "objective", "ownerScope",
      "prompt",     "riskRationale", "runAt",           "stepPrompt", "time", "timezone",  "totalRounds",
      "weekdays",   "window"};
  EXPECT_EQ(keys_of(value), expected);
  EXPECT_EQ(value["name"], "日报");
  for (const char* text : {"actionType", "intent", "kind", "ownerScope"}) EXPECT_EQ(value[text], "") << text;
  for (const auto& key : expected) {
    if (key != "name" && key != "actionType" && key != "intent" && key != "kind" && key != "ownerScope") {
      EXPECT_TRUE(value[key].is_null()) << key;
    }
  }
  auto again = deserialize_task_intent_schema(value);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *intent);
}

TEST(TaskPreviewResult, ValueFormNestsItsRecords) {
  EXPECT_EQ(task_policy_decision_kind_to_value(TaskPolicyDecisionKind::kRequireConfirm), Json("require_confirm"));
  EXPECT_EQ(task_policy_decision_kind_to_value(TaskPolicyDecisionKind::kAllow), Json("allow"));
  EXPECT_EQ(task_policy_decision_kind_to_value(TaskPolicyDecisionKind::kReject), Json("reject"));

  TaskPreviewResult preview;
  preview.decision = "conflict";
  preview.policy_decision = TaskPolicyDecisionKind::kRequireConfirm;
  preview.normalized.mode = "once";
  preview.normalized.run_at = "1772884800000";
  TaskConflictSummary conflict;
  conflict.definition_id = "jobdef-scheduled-1";
  conflict.lifecycle_state = "paused";
  preview.conflict_tasks.push_back(conflict);
  Json value = task_preview_result_to_value(preview);
  EXPECT_EQ(keys_of(value),
            (std::vector<std::string>{"conflictTasks", "decision", "definitionFingerprint", "normalized",
                                      "policyDecision", "policySignature", "policyWarnings", "previewRunAt",
                                      "previewToken", "rejectionReasons", "requiresConfirmation"}));
  EXPECT_EQ(value["policyDecision"], "require_confirm");
  EXPECT_EQ(value["normalized"], normalized_task_spec_to_value(preview.normalized));
  EXPECT_EQ(value["normalized"].size(), 12u);
  EXPECT_TRUE(value["normalized"]["intervalMinutes"].is_null());
  EXPECT_TRUE(value["normalized"]["totalRounds"].is_null());
  EXPECT_EQ(value["normalized"]["runAt"], "1772884800000");
  ASSERT_EQ(value["conflictTasks"].size(), 1u);
  EXPECT_EQ(value["conflictTasks"][0], task_conflict_summary_to_value(conflict));
  EXPECT_EQ(value["conflictTasks"][0].size(), 8u);
  EXPECT_TRUE(value["conflictTasks"][0]["ownerScope"].is_null());
  EXPECT_TRUE(value["conflictTasks"][0]["nextDueAt"].is_null());
}

}  // namespace
}  // namespace zarvo
