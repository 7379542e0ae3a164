#include "records/collab_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "records_cli/read_helpers.h"

namespace zarvo {
namespace {

using test::read_both_ok;
using test::starts_with;
using test::text_read_error;
using test::value_read_error;

TEST(CollabRecords, EmptySessionWritesEveryKeyWithNulls) {
  auto session = read_both_ok<CollabSessionRecord>("{}");
  EXPECT_EQ(read_both_ok<CollabSessionRecord>("[]"), session);
  EXPECT_EQ(to_pretty_text(session),
            "{\n"
            "  \"id\": \"\",\n"
            "  \"ownerSessionId\": null,\n"
            "  \"coordinatorMemberId\": null,\n"
            "  \"workspaceRoot\": null,\n"
            "  \"title\": \"\",\n"
            "  \"objective\": \"\",\n"
            "  \"status\": \"\",\n"
            "  \"runtimeMode\": \"\",\n"
            "  \"source\": \"\",\n"
            "  \"metadata\": null,\n"
            "  \"createdAt\": 0,\n"
            "  \"updatedAt\": 0,\n"
            "  \"completedAt\": null\n"
            "}");
}

TEST(CollabRecords, EmptyDecisionAndDocketValueForms) {
  auto decision = read_both_ok<ReviewDecisionRecord>(R"({"id":"review-decision-1","docket_id":"d"})");
  EXPECT_EQ(decision.docket_id, "");
  EXPECT_EQ(json_compact_text(to_json_value(decision)),
            R"({"comment":null,"decidedAt":0,"decision":"","docketId":"","id":"review-decision-1",)"
            R"("patch":null,"selectedOptionId":null})");
  auto docket = read_both_ok<ReviewDocketRecord>(R"({"id":"review-docket-1"})");
  Json value = to_json_value(docket);
  EXPECT_EQ(value.size(), 22u);
  EXPECT_EQ(value["evidenceRefs"], Json::array());
  EXPECT_TRUE(value["decidedAt"].is_null());
  EXPECT_EQ(value["status"], "");
}

// Each kind is read through both readers; a parsed value fails the same way
// except for keys given twice, which it cannot hold.
using ReadError = std::function<std::string(std::string_view)>;

template <class R>
std::pair<ReadError, ReadError> readers() {
  return {[](std::string_view t) { return text_read_error<R>(t); },
          [](std::string_view t) { return value_read_error<R>(t); }};
}

TEST(CollabRecords, ReaderRefusals) {
  std::map<std::string, std::pair<ReadError, ReadError>> kinds = {
      {"session", readers<CollabSessionRecord>()},
      {"member", readers<CollabMemberRecord>()},
      {"task", readers<CollabTaskRecord>()},
      {"message", readers<CollabMailboxMessageRecord>()},
      {"report", readers<CollabProgressReportRecord>()},
      {"docket", readers<ReviewDocketRecord>()},
      {"decision", readers<ReviewDecisionRecord>()},
  };
  struct Case {
    const char* kind;
    const char* text;
    const char* error;
  } cases[] = {
      // Plain integers refuse null, fractions, exponents and digit strings.
      {"session", R"({"createdAt":null})", "invalid type: null, expected i64"},
      {"session", R"({"createdAt":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {"session", R"({"updatedAt":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {"session", R"({"createdAt":"123"})", "invalid type: string \"123\", expected i64"},
      {"session", R"({"title":null})", "invalid type: null, expected a string"},
      {"session", R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {"session", R"(5)", "invalid type: integer `5`, expected struct CollabSessionRecord"},
      {"member", R"({"progressIntervalMs":900000.0})", "invalid type: floating point `900000.0`, expected i64"},
      {"member", R"({"reportIntervalSeconds":null})", "invalid type: null, expected i64"},
      {"member", R"({"capabilities":null})", "invalid type: null, expected a sequence"},
      {"member", R"({"allowedTools":["a",1]})", "invalid type: integer `1`, expected a string"},
      {"member", R"({"status":"a","status":"b"})", "duplicate field `status`"},
      {"member", R"({"lastSeenAt":"1"})", "invalid type: string \"1\", expected i64"},
      {"task", R"({"priority":null})", "invalid type: null, expected i64"},
      {"task", R"({"attempt":null})", "invalid type: null, expected i64"},
      {"task", R"({"maxAttempts":null})", "invalid type: null, expected i64"},
      {"task", R"({"dependsOnTaskIds":null})", "invalid type: null, expected a sequence"},
      {"task", R"({"dependsOnTaskIds":["t1",2]})", "invalid type: integer `2`, expected a string"},
      {"task", R"({"progressPercent":42.5})", "invalid type: floating point `42.5`, expected i64"},
      {"task", R"({"artifacts":null})", "invalid type: null, expected a sequence"},
      {"task", R"({"leaseExpiresAt":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"message", R"({"createdAt":null})", "invalid type: null, expected i64"},
      {"message", R"({"attachmentRefs":[1]})", "invalid type: integer `1`, expected a string"},
      {"message", R"({"subject":5})", "invalid type: integer `5`, expected a string"},
      {"report", R"({"progressPercent":42.5})", "invalid type: floating point `42.5`, expected i64"},
      {"report", R"({"artifactIds":[1]})", "invalid type: integer `1`, expected a string"},
      {"report", R"({"nextSteps":null})", "invalid type: null, expected a sequence"},
      {"report", R"({"memberId":null})", "invalid type: null, expected a string"},
      {"docket", R"({"artifactRefs":[{}]})", "invalid type: map, expected a string"},
      {"docket", R"({"options":null})", "invalid type: null, expected a sequence"},
      {"docket", R"({"updatedAt":null})", "invalid type: null, expected i64"},
      {"docket", R"({"sourceId":true})", "invalid type: boolean `true`, expected a string"},
      {"decision", R"({"decidedAt":null})", "invalid type: null, expected i64"},
      {"decision", R"({"decision":null})", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto& [from_text, from_value] = kinds.at(c.kind);
    std::string text_error = from_text(c.text);
    EXPECT_TRUE(!text_error.empty() && starts_with(text_error, c.error))
        << c.kind << " " << c.text << " -> " << text_error;
    if (!starts_with(c.error, "duplicate")) {
      EXPECT_EQ(from_value(c.text), c.error) << c.kind << " " << c.text;
    }
  }
}

TEST(CollabRecords, ArrayForms) {
  // The fourteenth element of a session is one too many.
  std::string session = R"(["","","","","","","","","",null,0,0,null,1])";
  EXPECT_EQ(value_read_error<CollabSessionRecord>(session), "invalid length 14, expected fewer elements in array");
  EXPECT_TRUE(starts_with(text_read_error<CollabSessionRecord>(session), "trailing characters"));
  std::string decision = R"(["","","",null,null,null,0,1])";
  EXPECT_EQ(value_read_error<ReviewDecisionRecord>(decision), "invalid length 8, expected fewer elements in array");
  // A short array leaves the rest at their defaults.
  auto member = read_both_ok<CollabMemberRecord>(R"(["collab-member-1","collab-session-1"])");
  EXPECT_EQ(member.session_id, "collab-session-1");
  EXPECT_EQ(member.progress_interval_ms, 0);
  EXPECT_FALSE(member.current_task_id.has_value());
  auto one = read_both_ok<CollabSessionRecord>(R"(["collab-session-1"])");
  EXPECT_EQ(one.id, "collab-session-1");
  EXPECT_EQ(one.created_at, 0);
}

TEST(CollabRecords, NullsSnakeCaseAndFreeValues) {
  // null and absence read the same for optionals; both write null.
  auto a = read_both_ok<CollabSessionRecord>(R"({"completedAt":null,"metadata":null})");
  auto b = read_both_ok<CollabSessionRecord>("{}");
  EXPECT_EQ(a, b);
  // snake_case keys are unknown keys, whatever their value.
  auto snake = read_both_ok<CollabSessionRecord>(R"({"owner_session_id":"s","created_at":"x"})");
  EXPECT_FALSE(snake.owner_session_id.has_value());
  EXPECT_EQ(read_both_ok<CollabMailboxMessageRecord>(R"({"message_type":"m"})").message_type, "");
  EXPECT_EQ(read_both_ok<CollabProgressReportRecord>(R"({"report_type":"r"})").report_type, "");
  EXPECT_EQ(read_both_ok<CollabMemberRecord>(R"({"session_id":"s"})").session_id, "");
  EXPECT_TRUE(read_both_ok<CollabTaskRecord>(R"({"depends_on_task_ids":["t"]})").depends_on_task_ids.empty());
  // Negative and out-of-use values of the right type are kept.
  EXPECT_EQ(read_both_ok<CollabSessionRecord>(R"({"createdAt":-5})").created_at, -5);
  EXPECT_EQ(read_both_ok<CollabMemberRecord>(R"({"progressIntervalMs":-5})").progress_interval_ms, -5);
  EXPECT_EQ(read_both_ok<CollabProgressReportRecord>(R"({"progressPercent":250})").progress_percent, 250);
  // A decision time of 0 is a set time, unlike null.
  auto zero = read_both_ok<ReviewDocketRecord>(R"({"decidedAt":0})");
  ASSERT_TRUE(zero.decided_at.has_value());
  EXPECT_NE(to_pretty_text(zero).find("\"decidedAt\": 0\n"), std::string::npos);
  EXPECT_FALSE(read_both_ok<ReviewDocketRecord>(R"({"decidedAt":null})").decided_at.has_value());
  // Free values of any kind survive unchanged.
  auto task = read_both_ok<CollabTaskRecord>(R"({"artifacts":[1,"two",{"z":null,"a":[3]},null],"metadata":7})");
  EXPECT_EQ(json_compact_text(to_json_value(task)["artifacts"]), R"([1,"two",{"a":[3],"z":null},null])");
  EXPECT_EQ(task.metadata, Json(7));
  auto docket = read_both_ok<ReviewDocketRecord>(R"({"proposedAction":"resume","options":[{"id":"a"},"b"]})");
  EXPECT_EQ(docket.proposed_action, Json("resume"));
  EXPECT_EQ(json_compact_text(to_json_value(docket)["options"]), R"([{"id":"a"},"b"])");
  auto member = read_both_ok<CollabMemberRecord>(R"({"desiredModelConfig":"gpt","currentModelConfig":null})");
  EXPECT_EQ(member.desired_model_config, Json("gpt"));
  EXPECT_TRUE(member.current_model_config.is_null());
}

TEST(CollabRecords, FullRecordsSurviveBothForms) {
  CollabSessionRecord session{"collab-session-1",
                              "s1",
                              "m1",
                              "/w",
                              "标题",
                              "目标",
                              "active",
                              "default",
                              "internal",
                              Json::parse(R"({"sourceTaskId":"t"})"),
                              1,
                              2,
                              3};
  test::expect_round_trip(session);

  CollabMemberRecord member;
  member.id = "collab-member-1";
  member.display_name = "总监";
  member.capabilities = {"coordination", "task_dispatch"};
  member.desired_model_config = Json::parse(R"({"model":"m"})");
  member.progress_interval_ms = 900000;
  member.report_interval_seconds = 900;
  member.last_seen_at = 5;
  member.last_error = "";
  member.metadata = Json::parse(R"({"shutdown":{"at":1,"reason":null}})");
  test::expect_round_trip(member);

  CollabTaskRecord task;
  task.id = "collab-task-1";
  task.priority = -3;
  task.blocks_task_ids = {"a"};
  task.attempt = 1;
  task.max_attempts = 2;
  task.lease_expires_at = INT64_MIN;
  task.progress_percent = 100;
  task.artifacts = {Json::parse(R"({"kind":"collab-report-archive","removedCount":1})")};
  task.completed_at = INT64_MAX;
  test::expect_round_trip(task);

  CollabMailboxMessageRecord message;
  message.id = "collab-msg-1";
  message.attachment_refs = {"r1", "r2"};
  message.payload = Json::parse(R"([1,2])");
  message.read_at = 0;
  test::expect_round_trip(message);

  CollabProgressReportRecord report;
  report.id = "collab-report-1";
  report.task_id = "t";
  report.next_steps = {"下一步"};
  report.blockers = {"x"};
  report.artifacts = {Json("s"), Json(1.5)};
  report.payload = Json::parse(R"({"completionClaim":{"status":"completed"}})");
  test::expect_round_trip(report);

  ReviewDocketRecord docket;
  docket.id = "review-docket-1";
  docket.evidence_refs = {Json(nullptr), Json::object()};
  docket.artifact_refs = {"a.md"};
  docket.expires_at = 10;
  test::expect_round_trip(docket);

  ReviewDecisionRecord decision{
      "review-decision-1", "review-docket-1", "approved", "好", std::nullopt, Json::parse(R"({"title":"t"})"), 9};
  test::expect_round_trip(decision);
}

}  // namespace
}  // namespace zarvo
