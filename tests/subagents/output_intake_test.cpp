// A child's output taken into its session, task, traces and, for a member,
// the completion report and review docket whose event waits for the lock to
// be released.
#include "subagents/output_intake.h"

#include <gtest/gtest.h>

#include <string>

#include "collab/collab_fixture.h"
#include "collab/collab_sessions.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(SubagentLogPreview, LineFeedsAndTheCut) {
  EXPECT_EQ(log_preview("a\nb\r\tc", 10), "a\\nb\r\tc");
  EXPECT_EQ(log_preview("abcdef", 3), "abc...");
  EXPECT_EQ(log_preview("abc", 3), "abc");
  EXPECT_EQ(log_preview("验收完成声明", 2), "验收...");
  EXPECT_EQ(log_preview("a\nb", 2), "a\\...");
  EXPECT_EQ(log_preview("", 0), "");
}

struct SubagentIntakeTest : ::testing::Test {
  test::CollabFixture fx;
  IntentRoute route;
  SubagentSpawnSpec spec;

  SubagentIntakeTest() {
    route.goal = "写脚本";
    route.reasoning = "分工理由";
    spec.role_id = "script_agent";
    spec.runtime_mode = "chat";
    spec.parent_task_id = "task-parent";
  }
  SubagentChildIdentity child() { return build_subagent_child(fx.store, "task-parent", std::nullopt, spec, route); }
  SubagentOutput output(bool approved, bool with_risk, bool with_texts) {
    SubagentOutput out;
    out.role_id = spec.role_id;
    out.summary = "脚本写好了";
    if (with_texts) {
      out.artifact = "正文";
      out.handoff = "交给分镜";
    }
    if (with_risk) out.risks = {"时长偏长"};
    out.issues = {Json{{"code", "x"}}};
    out.learning_candidates = {"l"};
    out.approved = approved;
    out.status = "completed";
    return out;
  }
  const RuntimeTask* task_of(const std::string& id) {
    for (const auto& t : fx.store.runtime_tasks)
      if (t.id == id) return &t;
    return nullptr;
  }
};

TEST_F(SubagentIntakeTest, TheChildTaskCompletesWithItsOutput) {
  SubagentChildIdentity id = child();
  SubagentOutput out = output(true, false, false);
  auto events = ingest_subagent_output(fx.store, SubagentIntake{id, route, spec, out, "preview"});
  EXPECT_TRUE(events.empty());

  const SessionCheckpointRecord& checkpoint = fx.store.session_checkpoints.back();
  EXPECT_EQ(checkpoint.session_id, id.child_session_id);
  EXPECT_EQ(checkpoint.checkpoint_type, "runtime.route");
  EXPECT_EQ(checkpoint.summary, "分工理由");
  EXPECT_EQ(checkpoint.source_task_id, id.child_task_id);
  EXPECT_FALSE(checkpoint.parent_runtime_id.has_value());
  EXPECT_EQ(checkpoint.payload["goal"], "写脚本");

  const RuntimeTask* task = task_of(id.child_task_id);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->status, "completed");
  EXPECT_TRUE(task->completed_at.has_value());
  EXPECT_EQ(task->current_node, "review");
  EXPECT_EQ(task->aggregation_status, "completed");
  EXPECT_EQ(task->graph[0].id, "plan");
  EXPECT_EQ(task->graph[0].status, "completed");
  EXPECT_EQ(task->graph[0].summary, "分工理由");
  ASSERT_EQ(task->artifacts.size(), 1u);
  EXPECT_EQ(task->artifacts[0].type, "subagent-output");
  EXPECT_EQ(task->artifacts[0].label, "Subagent Output · script_agent");
  EXPECT_TRUE(task->artifacts[0].payload["artifact"].is_null());
  EXPECT_TRUE(task->artifacts[0].payload["handoff"].is_null());
  EXPECT_EQ(task->artifacts[0].payload["rawResponse"], "preview");
  EXPECT_EQ(task->artifacts[0].payload["learningCandidates"], (Json{"l"}));
  const RuntimeCheckpoint& output_checkpoint = task->checkpoints.back();
  EXPECT_EQ(output_checkpoint.type, "subagent.output");
  EXPECT_EQ(output_checkpoint.node_id, "review");
  EXPECT_EQ(output_checkpoint.payload["childSessionId"], id.child_session_id);

  const RuntimeTrace& trace = fx.store.runtime_task_traces.back();
  EXPECT_EQ(trace.event_type, "completed");
  EXPECT_EQ(trace.node_id, "review");
  EXPECT_EQ(trace.source_task_id, "task-parent");
  EXPECT_EQ(trace.payload["summary"], "脚本写好了");
  EXPECT_TRUE(fx.store.collab_progress_reports.empty());
}

TEST_F(SubagentIntakeTest, AMissingChildTaskKeepsTheCheckpointAndTrace) {
  SubagentChildIdentity id = child();
  fx.store.runtime_tasks.clear();
  const size_t traces = fx.store.runtime_task_traces.size();
  SubagentOutput out = output(true, false, false);
  ingest_subagent_output(fx.store, SubagentIntake{id, route, spec, out, "p"});
  EXPECT_EQ(fx.store.session_checkpoints.size(), 1u);
  EXPECT_EQ(fx.store.runtime_task_traces.size(), traces + 1);
}

TEST_F(SubagentIntakeTest, TheCompletionReportAndItsDocket) {
  spec.collab_session_id = fx.session();
  struct Case {
    const char* name;
    bool approved;
    bool risk;
    bool texts;
    std::string priority;
    std::string risk_level;
  };
  const Case cases[] = {{"approved, no risk, no texts", true, false, false, "normal", "normal"},
                        {"rejected with a risk and texts", false, true, true, "high", "medium"}};
  for (const Case& c : cases) {
    SubagentChildIdentity id = child();
    ASSERT_TRUE(id.member_id.has_value()) << c.name;
    SubagentOutput out = output(c.approved, c.risk, c.texts);
    auto events = ingest_subagent_output(fx.store, SubagentIntake{id, route, spec, out, "p"});

    const CollabProgressReportRecord& report = fx.store.collab_progress_reports.back();
    EXPECT_EQ(report.status, "waiting_for_review") << c.name;
    EXPECT_EQ(report.report_type, "completion") << c.name;
    EXPECT_EQ(report.next_action.value_or(""), c.texts ? "交给分镜" : "") << c.name;
    EXPECT_EQ(report.artifacts.size(), c.texts ? 1u : 0u) << c.name;
    EXPECT_EQ(report.payload["completionClaim"]["status"], "completed") << c.name;
    EXPECT_EQ(report.payload["completionClaim"]["handoff"], c.texts ? "交给分镜" : "") << c.name;
    EXPECT_EQ(report.payload["approved"], c.approved) << c.name;

    const ReviewDocketRecord& docket = fx.store.review_dockets.back();
    EXPECT_EQ(docket.title, "验收 script_agent 的完成声明") << c.name;
    EXPECT_EQ(docket.source_kind, "subagent_completion") << c.name;
    EXPECT_EQ(docket.source_id, id.child_task_id) << c.name;
    EXPECT_EQ(docket.priority, c.priority) << c.name;
    EXPECT_EQ(docket.risk_level, c.risk_level) << c.name;
    // The docket operation stores its body trimmed, so an empty handoff
    // leaves no blank after the label.
    EXPECT_EQ(docket.body, c.texts ? "脚本写好了\n\nhandoff: 交给分镜" : "脚本写好了\n\nhandoff:") << c.name;
    EXPECT_EQ(docket.artifact_refs.size(), c.texts ? 1u : 0u) << c.name;
    EXPECT_EQ(docket.proposed_action["onDecisionTaskStatus"]["changes_requested"], "claimed") << c.name;
    EXPECT_EQ(docket.created_by_agent_id, "script_agent") << c.name;

    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].event_type, "runtime:review-docket-changed");
    EXPECT_EQ(events[0].session_id, spec.collab_session_id);
    EXPECT_EQ(events[0].task_id, id.collab_task_id);
    EXPECT_EQ(events[0].payload, (Json{{"docketId", docket.id}, {"sourceKind", "subagent_completion"}}));
  }
}

TEST_F(SubagentIntakeTest, AFailedReportGivesNoDocketAndNoEvent) {
  spec.collab_session_id = fx.session();
  SubagentChildIdentity id = child();
  id.member_id = "collab-member-none";
  SubagentOutput out = output(true, false, false);
  auto events = ingest_subagent_output(fx.store, SubagentIntake{id, route, spec, out, "p"});
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(fx.store.review_dockets.empty());
  EXPECT_TRUE(fx.store.collab_progress_reports.empty());
  EXPECT_EQ(task_of(id.child_task_id)->status, "completed");
}

TEST(SubagentIntakeEvents, SentAsRuntimeEventsWithoutRuntimeIds) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
  emit_pending_runtime_events(*state, {PendingRuntimeEvent{"runtime:review-docket-changed", "collab-session-1",
                                                           "collab-task-1", Json{{"docketId", "review-docket-1"}}}});
  auto sent = sink->named("runtime:event");
  ASSERT_EQ(sent.size(), 1u);
  Json envelope = sent[0].payload();
  EXPECT_EQ(envelope["eventType"], "runtime:review-docket-changed");
  EXPECT_EQ(envelope["sessionId"], "collab-session-1");
  EXPECT_EQ(envelope["taskId"], "collab-task-1");
  EXPECT_TRUE(envelope["runtimeId"].is_null());
  EXPECT_EQ(envelope["payload"]["docketId"], "review-docket-1");
}

}  // namespace
}  // namespace zarvo
