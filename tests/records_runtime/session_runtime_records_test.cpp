#include "records/session_runtime_records.h"

#include <gtest/gtest.h>

#include "read_cases.h"

namespace zarvo {
namespace {

using testing::expect_read_failures;
using testing::read_ok;
using testing::read_value_ok;

TEST(SessionTranscriptRecord, EveryFieldButPayloadIsRequired) {
  expect_read_failures<SessionTranscriptRecord>({
      {R"({"id":"t","sessionId":"s","recordType":"message","content":"c","createdAt":1})", "missing field `role`"},
      {R"({"id":"t","sessionId":"s","recordType":"message","role":"user","content":"c"})", "missing field `createdAt`"},
      // snake_case is an unknown key, so the camelCase field is missing.
      {R"({"id":"t","session_id":"s","recordType":"m","role":"u","content":"c","createdAt":1})",
       "missing field `sessionId`"},
      {R"({"id":"t","id":"u"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":null,"sessionId":"s","recordType":"m","role":"u","content":"c","createdAt":1})",
       "invalid type: null, expected a string at line 1 column 10"},
      {R"(["t","s","message","user","c"])",
       "invalid length 5, expected struct SessionTranscriptRecord with 7 elements"},
      {R"(["t","s","message","user","c",null])",
       "invalid length 6, expected struct SessionTranscriptRecord with 7 elements"},
      {R"(["t","s","m","u","c",null,1,2])", "trailing characters"},
      {R"(5)", "invalid type: integer `5`, expected struct SessionTranscriptRecord at line 1 column 1"},
  });
}

TEST(SessionTranscriptRecord, NullPayloadIsUnsetAndWrittenAsNull) {
  auto rec = read_ok<SessionTranscriptRecord>(
      R"({"id":"transcript-1","sessionId":"s","recordType":"message","role":"user","content":"你好",)"
      R"("payload":null,"createdAt":-7,"extra":{"x":[1]}})");
  EXPECT_TRUE(rec.payload.is_null());
  EXPECT_EQ(rec.created_at, -7);
  EXPECT_EQ(record_text(rec),
            "{\n"
            "  \"id\": \"transcript-1\",\n"
            "  \"sessionId\": \"s\",\n"
            "  \"recordType\": \"message\",\n"
            "  \"role\": \"user\",\n"
            "  \"content\": \"你好\",\n"
            "  \"payload\": null,\n"
            "  \"createdAt\": -7\n"
            "}");
  EXPECT_EQ(record_entry_text(rec),
            R"({"type":"transcript","id":"transcript-1","sessionId":"s","recordType":"message","role":"user",)"
            R"("content":"你好","payload":null,"createdAt":-7})");
  // The positional form needs the payload's place, and null there is unset.
  auto positional = read_ok<SessionTranscriptRecord>(R"(["transcript-1","s","message","user","你好",null,-7])");
  EXPECT_EQ(positional, rec);
}

TEST(SessionRecords, CreatedAtIsAStrictSignedInteger) {
  const char* prefix = R"({"id":"t","sessionId":"s","recordType":"m","role":"u","content":"c","createdAt":)";
  for (const char* bad : {"1e3", "12.0", "\"12\"", "9223372036854775808", "null"}) {
    std::string text = std::string(prefix) + bad + "}";
    EXPECT_FALSE(read_json_text_as<SessionTranscriptRecord>(text).ok()) << text;
    EXPECT_FALSE(read_json_text_as<SessionCheckpointRecord>(std::string(R"({"createdAt":)") + bad + "}").ok()) << bad;
  }
  expect_read_failures<SessionCheckpointRecord>({
      {R"({"createdAt":12.0})", "invalid type: floating point `12.0`, expected i64"},
      {R"({"createdAt":"12"})", "invalid type: string \"12\", expected i64"},
  });
  auto low = read_ok<SessionCheckpointRecord>(R"({"createdAt":-9223372036854775808})");
  EXPECT_EQ(low.created_at, INT64_MIN);
}

TEST(SessionCheckpointRecord, EveryKeyDefaultsButNullIsRefusedForPlainTexts) {
  auto empty = read_ok<SessionCheckpointRecord>("{}");
  EXPECT_EQ(empty, SessionCheckpointRecord{});
  EXPECT_EQ(record_text(empty),
            "{\n"
            "  \"id\": \"\",\n"
            "  \"sessionId\": \"\",\n"
            "  \"runtimeId\": null,\n"
            "  \"parentRuntimeId\": null,\n"
            "  \"sourceTaskId\": null,\n"
            "  \"checkpointType\": \"\",\n"
            "  \"summary\": \"\",\n"
            "  \"payload\": null,\n"
            "  \"createdAt\": 0\n"
            "}");

  auto lineage = read_ok<SessionCheckpointRecord>(R"({"runtimeId":null,"parentRuntimeId":"p","sourceTaskId":""})");
  EXPECT_FALSE(lineage.runtime_id.has_value());
  EXPECT_EQ(lineage.parent_runtime_id, "p");
  EXPECT_EQ(lineage.source_task_id, "");

  expect_read_failures<SessionCheckpointRecord>({
      {R"({"summary":null})", "invalid type: null, expected a string"},
      {R"({"checkpointType":null})", "invalid type: null, expected a string"},
      {R"({"sessionId":"a","sessionId":"a"})", "duplicate field `sessionId`"},
      {R"(["a","b",null,null,null,"t","s",null,1,2])", "trailing characters"},
  });

  // A short array stops early; the rest take their defaults.
  auto shortened = read_ok<SessionCheckpointRecord>(R"(["checkpoint-1","s",null,"p"])");
  EXPECT_EQ(shortened.id, "checkpoint-1");
  EXPECT_EQ(shortened.parent_runtime_id, "p");
  EXPECT_EQ(shortened.checkpoint_type, "");
  EXPECT_EQ(shortened.created_at, 0);
}

TEST(SessionCheckpointRecord, EntryAndValueFormsCarryTheSameMembers) {
  SessionCheckpointRecord rec;
  rec.id = "checkpoint-5";
  rec.session_id = "s";
  rec.runtime_id = "r";
  rec.checkpoint_type = "runtime.route";
  rec.summary = "runtime route";
  rec.payload = Json::parse(R"({"z":1,"a":{"y":2,"b":3}})");
  rec.created_at = 6;
  EXPECT_EQ(record_entry_text(rec),
            R"({"type":"checkpoint","id":"checkpoint-5","sessionId":"s","runtimeId":"r","parentRuntimeId":null,)"
            R"("sourceTaskId":null,"checkpointType":"runtime.route","summary":"runtime route",)"
            R"("payload":{"a":{"b":3,"y":2},"z":1},"createdAt":6})");
  Json value = record_to_value(rec);
  EXPECT_EQ(value.size(), 9u);
  EXPECT_EQ(read_value_ok<SessionCheckpointRecord>(value), rec);
}

TEST(SessionToolResultRecord, EmptyObjectDefaultsAndWritesAllEighteenKeys) {
  auto rec = read_ok<SessionToolResultRecord>("{}");
  EXPECT_EQ(rec, SessionToolResultRecord{});
  std::string text = record_text(rec);
  EXPECT_EQ(text,
            "{\n"
            "  \"id\": \"\",\n"
            "  \"sessionId\": \"\",\n"
            "  \"runtimeId\": null,\n"
            "  \"parentRuntimeId\": null,\n"
            "  \"sourceTaskId\": null,\n"
            "  \"callId\": \"\",\n"
            "  \"toolName\": \"\",\n"
            "  \"command\": null,\n"
            "  \"success\": false,\n"
            "  \"resultText\": null,\n"
            "  \"summaryText\": null,\n"
            "  \"promptText\": null,\n"
            "  \"originalChars\": null,\n"
            "  \"promptChars\": null,\n"
            "  \"truncated\": false,\n"
            "  \"payload\": null,\n"
            "  \"createdAt\": 0,\n"
            "  \"updatedAt\": 0\n"
            "}");
  EXPECT_EQ(record_to_value(rec).size(), 18u);
}

TEST(SessionToolResultRecord, ReaderEdgeCases) {
  expect_read_failures<SessionToolResultRecord>({
      {R"({"success":null})", "invalid type: null, expected a boolean at line 1 column 15"},
      {R"({"truncated":"false"})", "invalid type: string \"false\", expected a boolean"},
      {R"({"createdAt":"1700000000000"})", "invalid type: string \"1700000000000\", expected i64"},
      {R"({"originalChars":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"callId":null})", "invalid type: null, expected a string"},
      {R"([1])", "invalid type: integer `1`, expected a string"},
      {R"(["a","b",null,null,null,"c","t",null,false,null,null,null,null,null,false,null,0,0,"x"])",
       "trailing characters"},
  });

  auto snake = read_ok<SessionToolResultRecord>(R"({"session_id":"s","sessionid":"t","extra":1})");
  EXPECT_EQ(snake.session_id, "");

  auto two = read_ok<SessionToolResultRecord>(R"(["tool-result-1","s"])");
  EXPECT_EQ(two.id, "tool-result-1");
  EXPECT_EQ(two.session_id, "s");
  EXPECT_FALSE(two.success);
  EXPECT_FALSE(two.original_chars.has_value());

  auto counts = read_ok<SessionToolResultRecord>(R"({"originalChars":0,"promptChars":null,"payload":[1,"x"]})");
  EXPECT_EQ(counts.original_chars, 0);
  EXPECT_FALSE(counts.prompt_chars.has_value());
  EXPECT_EQ(counts.payload, Json::parse(R"([1,"x"])"));

  // A parsed value longer than the record is refused with the value reader's text.
  auto long_value = read_json_value_as<SessionToolResultRecord>(
      Json::parse(R"(["a","b",null,null,null,"c","t",null,false,null,null,null,null,null,false,null,0,0,"x"])"));
  ASSERT_FALSE(long_value.ok());
  EXPECT_EQ(long_value.error(), "invalid length 19, expected fewer elements in array");
}

TEST(SessionToolResultRecord, SurvivesTextEntryAndValueForms) {
  SessionToolResultRecord rec;
  rec.id = "tool-result-9";
  rec.session_id = "s";
  rec.source_task_id = "task-1";
  rec.call_id = "call_1";
  rec.tool_name = "mcp:tools/list";
  rec.command = "npx";
  rec.success = true;
  rec.result_text = "line\n\"quoted\"";
  rec.summary_text = "工具调用已中止：本轮运行在返回结果前结束。";
  rec.original_chars = 12000;
  rec.prompt_chars = 8033;
  rec.truncated = true;
  rec.payload = Json::parse(R"({"arguments":{"action":"x"},"__compat":null})");
  rec.created_at = 1700000000000;
  rec.updated_at = 1700000000001;

  EXPECT_EQ(read_ok<SessionToolResultRecord>(record_text(rec)), rec);
  EXPECT_EQ(read_value_ok<SessionToolResultRecord>(record_to_value(rec)), rec);

  std::string entry = record_entry_text(rec);
  EXPECT_EQ(entry.rfind(R"({"type":"toolResult","id":"tool-result-9",)", 0), 0u) << entry;
  EXPECT_EQ(entry.find('\n'), std::string::npos);
  // The session file reader takes the parsed line; the tag is not a member.
  EXPECT_EQ(read_value_ok<SessionToolResultRecord>(Json::parse(entry)), rec);
}

}  // namespace
}  // namespace zarvo
