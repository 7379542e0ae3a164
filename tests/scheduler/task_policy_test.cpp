// The task policy: rules, verdicts, conflicts and the signatures that bind a
// preview, against stored definitions built in the test.
#include "scheduler/task_policy.h"

#include <gtest/gtest.h>

#include "records/torvane_records.h"
#include "scheduler/definition_fingerprint.h"

namespace zarvo {
namespace {

// 2026-03-07 12:00:00 UTC, a Saturday.
constexpr int64_t kNow = 1772884800000;
constexpr int64_t kMinute = 60'000;

const std::string kPending = "当前 ownerScope 已存在 2 个待确认任务，超过会话阈值 2。";
const std::string kHighRiskWarning = "高风险动作需要显式确认，并建议附带 riskRationale。";
const std::string kHighRiskRejection = "高风险任务必须附带 riskRationale。";
const std::string kDuplicate = "检测到同 ownerScope + 同定义指纹的重复任务。";
const std::string kSimilar = "检测到同 ownerScope 下的相似任务，建议确认后再创建。";

TaskIntentSchema daily_intent() {
  TaskIntentSchema intent;
  intent.name = "早报";
  intent.owner_scope = "space:a";
  intent.action_type = "digest";
  intent.prompt = "整理今日热点";
  intent.cron = "0 9 * * *";
  intent.timezone = "UTC";
  return intent;
}

TorvaneJobDefinitionRecord definition(std::string id, std::optional<std::string> owner, Json payload = Json::object()) {
  TorvaneJobDefinitionRecord d;
  d.id = std::move(id);
  d.kind = "scheduled";
  d.title = "其他任务";
  d.owner_scope = std::move(owner);
  d.trigger_kind = "interval";
  d.payload = std::move(payload);
  d.enabled = true;
  return d;
}

std::string fingerprint_of(const TaskIntentSchema& intent) {
  return evaluate_task_policy({}, intent, kNow).value().definition_fingerprint;
}

// A stored definition of the intent's owner with the intent's fingerprint.
TorvaneJobDefinitionRecord same_task(const TaskIntentSchema& intent, std::string id = "jobdef-scheduled-1") {
  TorvaneJobDefinitionRecord d = definition(std::move(id), intent.owner_scope, Json{{"actionType", "other"}});
  d.definition_fingerprint = fingerprint_of(intent);
  return d;
}

TEST(TaskPolicy, AcceptedIntentGivesFullPreview) {
  auto preview = evaluate_task_policy({}, daily_intent(), kNow);
  ASSERT_TRUE(preview.ok()) << preview.error();
  EXPECT_EQ(preview->decision, "ok");
  EXPECT_EQ(preview->policy_decision, TaskPolicyDecisionKind::kAllow);
  EXPECT_FALSE(preview->requires_confirmation);
  EXPECT_TRUE(preview->policy_warnings.empty());
  EXPECT_TRUE(preview->rejection_reasons.empty());
  EXPECT_EQ(preview->preview_run_at, preview->normalized.next_due_at);
  EXPECT_EQ(preview->preview_run_at, std::to_string(kNow + 21 * 60 * kMinute));
  for (const std::string* hex :
       {&preview->preview_token, &preview->definition_fingerprint, &preview->policy_signature}) {
    EXPECT_EQ(hex->size(), 64u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // The three differ: the token binds the fingerprint, the run and the signature.
  EXPECT_NE(preview->preview_token, preview->policy_signature);
  EXPECT_NE(preview->definition_fingerprint, preview->policy_signature);
}

TEST(TaskPolicy, ScheduleErrorIsTheResult) {
  TaskIntentSchema intent = daily_intent();
  intent.cron = "0 9 1 * *";
  auto preview = evaluate_task_policy({same_task(daily_intent())}, intent, kNow);
  ASSERT_FALSE(preview.ok());
  EXPECT_EQ(preview.error(), "当前仅支持 */N * * * *、M H * * *、M H * * D 这三类 cron");
}

TEST(TaskPolicy, RulesAndVerdicts) {
  auto with = [](auto&& fill) {
    TaskIntentSchema intent = daily_intent();
    fill(intent);
    return intent;
  };
  auto pending = [](std::string id, std::string owner) {
    TorvaneJobDefinitionRecord d = definition(std::move(id), std::move(owner), Json{{"actionType", "other"}});
    d.requires_confirmation = true;
    d.definition_fingerprint = std::string(64, '0');
    return d;
  };
  struct Case {
    const char* name;
    TaskIntentSchema intent;
    std::vector<TorvaneJobDefinitionRecord> stored;
    std::string decision;
    TaskPolicyDecisionKind verdict;
    std::vector<std::string> reasons;
    std::vector<std::string> warnings;
    size_t conflicts = 0;
  };
  const std::string every2 = "任务频率 2 分钟低于最小阈值 5 分钟。";
  const std::vector<Case> cases{
      {"every 2 minutes",
       with([](auto& i) { i.cron = "*/2 * * * *"; }),
       {},
       "reject",
       TaskPolicyDecisionKind::kReject,
       {every2},
       {}},
      {"every 2 minutes by Admin",
       with([](auto& i) { i.cron = "*/2 * * * *", i.creator_mode = " Admin "; }),
       {},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {"every 0 minutes",
       with([](auto& i) { i.cron = "@every 0"; }),
       {},
       "reject",
       TaskPolicyDecisionKind::kReject,
       {"任务频率 0 分钟低于最小阈值 5 分钟。"},
       {}},
      {"every 5 minutes",
       with([](auto& i) { i.cron = "*/5 * * * *"; }),
       {},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {"every 2 minutes beside a similar task",
       with([](auto& i) { i.cron = "*/2 * * * *"; }),
       {[] {
         auto d = definition("jobdef-scheduled-9", "space:a", Json{{"actionType", "digest"}});
         d.enabled = false;
         return d;
       }()},
       "conflict",
       TaskPolicyDecisionKind::kReject,
       {every2},
       {kSimilar},
       1},
      {"past one-off run",
       with([](auto& i) { i.cron.reset(), i.run_at = std::to_string(kNow - 5000); }),
       {},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {" Publish without rationale",
       with([](auto& i) { i.action_type = " Publish "; }),
       {},
       "reject",
       TaskPolicyDecisionKind::kReject,
       {kHighRiskRejection},
       {kHighRiskWarning}},
      {"publish with blank rationale",
       with([](auto& i) { i.action_type = "publish", i.risk_rationale = "  "; }),
       {},
       "reject",
       TaskPolicyDecisionKind::kReject,
       {kHighRiskRejection},
       {kHighRiskWarning}},
      {"write_file with rationale",
       with([](auto& i) { i.action_type = "WRITE_FILE", i.risk_rationale = "用户要求"; }),
       {},
       "ok",
       TaskPolicyDecisionKind::kRequireConfirm,
       {},
       {kHighRiskWarning}},
      {"publishing is no high risk",
       with([](auto& i) { i.action_type = "publishing"; }),
       {},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {"two pending confirmations",
       daily_intent(),
       {pending("a", "space:a"), pending("b", "space:a")},
       "reject",
       TaskPolicyDecisionKind::kReject,
       {kPending},
       {}},
      {"one pending confirmation",
       daily_intent(),
       {pending("a", "space:a"), pending("b", "space:b")},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {"active duplicate",
       daily_intent(),
       {same_task(daily_intent())},
       "conflict",
       TaskPolicyDecisionKind::kReject,
       {kDuplicate},
       {},
       1},
      {"paused duplicate",
       daily_intent(),
       {[] {
         auto d = same_task(daily_intent());
         d.enabled = false;
         return d;
       }()},
       "conflict",
       TaskPolicyDecisionKind::kRequireConfirm,
       {},
       {kSimilar},
       1},
      {"draft duplicate",
       daily_intent(),
       {[] {
         auto d = same_task(daily_intent());
         d.requires_confirmation = true;
         return d;
       }()},
       "conflict",
       TaskPolicyDecisionKind::kRequireConfirm,
       {},
       {kSimilar},
       1},
      {"duplicate of another owner",
       daily_intent(),
       {[] {
         auto d = same_task(daily_intent());
         d.owner_scope = "space:b";
         return d;
       }()},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {"same action, other schedule",
       daily_intent(),
       {definition("jobdef-scheduled-2", "space:a", Json{{"actionType", "digest"}, {"prompt", "x"}})},
       "conflict",
       TaskPolicyDecisionKind::kReject,
       {kDuplicate},
       {},
       1},
      {"owner context stands in for the scope",
       daily_intent(),
       {[] {
         auto d = definition("jobdef-scheduled-3", std::nullopt, Json{{"actionType", "digest"}});
         d.owner_context_id = "space:a";
         return d;
       }()},
       "conflict",
       TaskPolicyDecisionKind::kReject,
       {kDuplicate},
       {},
       1},
      {"legacy owner",
       with([](auto& i) { i.owner_scope = "legacy:torvane"; }),
       {definition("jobdef-scheduled-4", std::nullopt, Json{{"actionType", "digest"}})},
       "conflict",
       TaskPolicyDecisionKind::kReject,
       {kDuplicate},
       {},
       1},
      {"legacy owner is not the empty scope",
       with([](auto& i) { i.owner_scope = ""; }),
       {definition("jobdef-scheduled-4", std::nullopt, Json{{"actionType", "digest"}})},
       "ok",
       TaskPolicyDecisionKind::kAllow,
       {},
       {}},
      {"empty action type meets payloads without one",
       with([](auto& i) { i.action_type = ""; }),
       {definition("jobdef-scheduled-5", "space:a", Json{{"actionType", 3}}),
        definition("jobdef-scheduled-6", "space:a", Json::array())},
       "conflict",
       TaskPolicyDecisionKind::kReject,
       {kDuplicate},
       {},
       2},
  };
  for (const Case& c : cases) {
    auto preview = evaluate_task_policy(c.stored, c.intent, kNow);
    ASSERT_TRUE(preview.ok()) << c.name << ": " << preview.error();
    EXPECT_EQ(preview->decision, c.decision) << c.name;
    EXPECT_EQ(preview->policy_decision, c.verdict) << c.name;
    EXPECT_EQ(preview->requires_confirmation, c.verdict != TaskPolicyDecisionKind::kAllow) << c.name;
    EXPECT_EQ(preview->rejection_reasons, c.reasons) << c.name;
    EXPECT_EQ(preview->policy_warnings, c.warnings) << c.name;
    EXPECT_EQ(preview->conflict_tasks.size(), c.conflicts) << c.name;
  }
}

TEST(TaskPolicy, CooldownOfTheSameTask) {
  const TaskIntentSchema intent = daily_intent();
  struct Case {
    const char* name;
    Json cooldown;
    std::optional<std::string> rejection;
  };
  const std::string lead = "该任务指纹处于 cooldown，需人工确认后恢复。";
  const std::vector<Case> cases{
      {"count and reason", Json{{"state", "active"}, {"consecutiveFailures", 4}, {"reason", "模型超时"}},
       lead + "连续失败 4 次，原因：模型超时"},
      {"defaults", Json{{"state", "active"}}, lead + "连续失败 3 次，原因：连续失败进入冷却"},
      {"negative count, number reason", Json{{"state", "active"}, {"consecutiveFailures", -1}, {"reason", 5}},
       lead + "连续失败 3 次，原因：连续失败进入冷却"},
      {"fractional count", Json{{"state", "active"}, {"consecutiveFailures", 2.5}},
       lead + "连续失败 3 次，原因：连续失败进入冷却"},
      {"cleared", Json{{"state", "cleared"}}, std::nullopt},
      {"not an object", Json("active"), std::nullopt},
  };
  for (const Case& c : cases) {
    TorvaneJobDefinitionRecord stored = same_task(intent);
    stored.enabled = false;
    stored.payload["cooldown"] = c.cooldown;
    auto preview = evaluate_task_policy({stored}, intent, kNow);
    ASSERT_TRUE(preview.ok()) << c.name;
    // The same task is also a (paused) conflict, whose text comes after.
    if (c.rejection) {
      EXPECT_EQ(preview->rejection_reasons, std::vector<std::string>{*c.rejection}) << c.name;
      EXPECT_EQ(preview->policy_decision, TaskPolicyDecisionKind::kReject) << c.name;
      EXPECT_EQ(preview->decision, "conflict") << c.name;
    } else {
      EXPECT_TRUE(preview->rejection_reasons.empty()) << c.name;
    }
    EXPECT_EQ(preview->policy_warnings, std::vector<std::string>{kSimilar}) << c.name;
  }
  // Only the first stored definition with the fingerprint is looked at.
  TorvaneJobDefinitionRecord first = same_task(intent, "jobdef-scheduled-1");
  TorvaneJobDefinitionRecord second = same_task(intent, "jobdef-scheduled-2");
  second.payload["cooldown"] = Json{{"state", "active"}};
  auto preview = evaluate_task_policy({first, second}, intent, kNow);
  ASSERT_TRUE(preview.ok());
  EXPECT_EQ(preview->rejection_reasons, std::vector<std::string>{kDuplicate});
  // An active duplicate in cooldown: both texts, the cooldown's first.
  first.payload["cooldown"] = Json{{"state", "active"}};
  preview = evaluate_task_policy({first}, intent, kNow);
  ASSERT_TRUE(preview.ok());
  EXPECT_EQ(preview->rejection_reasons,
            (std::vector<std::string>{lead + "连续失败 3 次，原因：连续失败进入冷却", kDuplicate}));
}

TEST(TaskPolicy, ConflictSummaries) {
  const TaskIntentSchema intent = daily_intent();
  const std::string fingerprint = fingerprint_of(intent);
  TorvaneJobDefinitionRecord stored = definition("jobdef-scheduled-7", std::nullopt, Json{{"actionType", "digest"}});
  stored.owner_context_id = "space:a";
  stored.title = "旧早报";
  stored.trigger_kind = "daily";
  stored.next_due_at = "1772960400000";
  auto summary = conflict_summary_for_definition(stored, intent, fingerprint);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->definition_id, "jobdef-scheduled-7");
  EXPECT_EQ(summary->title, "旧早报");
  EXPECT_FALSE(summary->owner_scope.has_value());
  EXPECT_EQ(summary->action_type, "digest");
  EXPECT_EQ(summary->trigger_kind, "daily");
  EXPECT_EQ(summary->next_due_at, "1772960400000");
  EXPECT_FALSE(summary->requires_confirmation);
  EXPECT_EQ(summary->lifecycle_state, "active");

  // Without a stored fingerprint one is computed from the definition.
  TorvaneJobDefinitionRecord unmarked = definition("jobdef-scheduled-8", "space:a", Json{{"actionType", "x"}});
  const std::string computed =
      compute_definition_fingerprint(unmarked.kind, unmarked.title, "space:a", unmarked.trigger_kind, unmarked.payload);
  EXPECT_TRUE(conflict_summary_for_definition(unmarked, intent, computed).has_value());
  EXPECT_FALSE(conflict_summary_for_definition(unmarked, intent, fingerprint).has_value());
}

TEST(TaskPolicy, ConflictsLatestFirst) {
  auto conflict = [](std::string id, std::optional<std::string> due) {
    TorvaneJobDefinitionRecord d = definition(std::move(id), "space:a", Json{{"actionType", "digest"}});
    d.enabled = false;
    d.next_due_at = std::move(due);
    return d;
  };
  std::vector<TorvaneJobDefinitionRecord> stored{conflict("earlier", "1772884800000"), conflict("none", std::nullopt),
                                                 conflict("later", "1772971200000"),
                                                 conflict("earlier-too", "1772884800000")};
  auto preview = evaluate_task_policy(stored, daily_intent(), kNow);
  ASSERT_TRUE(preview.ok());
  std::vector<std::string> order;
  for (const auto& c : preview->conflict_tasks) order.push_back(c.definition_id);
  EXPECT_EQ(order, (std::vector<std::string>{"later", "earlier", "earlier-too", "none"}));
}

TEST(TaskPolicy, SameInputsSameBinding) {
  const TaskIntentSchema daily = daily_intent();
  auto first = evaluate_task_policy({}, daily, kNow);
  auto later = evaluate_task_policy({}, daily, kNow + 30 * kMinute);
  auto next_day = evaluate_task_policy({}, daily, kNow + 24 * 60 * kMinute);
  ASSERT_TRUE(first.ok() && later.ok() && next_day.ok());
  EXPECT_EQ(*first, *later);
  EXPECT_EQ(first->definition_fingerprint, next_day->definition_fingerprint);
  EXPECT_NE(first->preview_token, next_day->preview_token);

  TaskIntentSchema interval = daily_intent();
  interval.cron = "*/30 * * * *";
  auto a = evaluate_task_policy({}, interval, kNow);
  auto b = evaluate_task_policy({}, interval, kNow + 1);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->definition_fingerprint, b->definition_fingerprint);
  EXPECT_NE(a->preview_run_at, b->preview_run_at);
  EXPECT_NE(a->preview_token, b->preview_token);

  // What the task does and its owner are in the fingerprint; the verdict in
  // the signature.
  TaskIntentSchema other_prompt = daily_intent();
  other_prompt.prompt = "整理昨日热点";
  EXPECT_NE(fingerprint_of(other_prompt), first->definition_fingerprint);
  TaskIntentSchema other_owner = daily_intent();
  other_owner.owner_scope = "space:b";
  EXPECT_NE(fingerprint_of(other_owner), first->definition_fingerprint);
  auto flagged = evaluate_task_policy({same_task(daily)}, daily, kNow);
  ASSERT_TRUE(flagged.ok());
  EXPECT_EQ(flagged->definition_fingerprint, first->definition_fingerprint);
  EXPECT_NE(flagged->policy_signature, first->policy_signature);
}

TEST(TaskPolicy, HighRiskActions) {
  for (const char* action : {"delete", "external_send", "media_publish", "publish", "write_file", " Delete\t"}) {
    EXPECT_TRUE(is_high_risk_action(action)) << action;
  }
  for (const char* action : {"", "read_file", "publish_draft", "删除"})
    EXPECT_FALSE(is_high_risk_action(action)) << action;
}

}  // namespace
}  // namespace zarvo
