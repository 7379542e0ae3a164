// The user's answer to a waiting tool call: the strict and the lenient
// reading, and the stored tool result's session and texts.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_confirmation.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(ChatConfirmation, StrictThenLenientReading) {
  struct Case {
    Json payload;
    std::string call_id;  // "call-*": generated
    bool confirmed;
  } cases[] = {
      {Json{{"callId", "c1"}, {"confirmed", true}}, "c1", true},
      {Json{{"callId", " c1 "}, {"confirmed", true}, {"extra", 1}}, " c1 ", true},  // strict: untrimmed
      {Json::array({"c2", false}), "c2", false},                                    // positional form
      {Json{{"callId", " c3 "}}, "c3", false},                                      // missing confirmed: lenient
      {Json{{"callId", "c4"}, {"confirmed", "true"}}, "c4", false},                 // not a boolean
      {Json{{"confirmed", true}}, "call-*", true},
      {Json{{"callId", "  "}, {"confirmed", true}}, "  ", true},  // strict reading keeps it
      {Json::array({"c5", true, 1}), "call-*", false},
      {Json("c6"), "call-*", false},
  };
  for (const Case& c : cases) {
    RuntimeApprovalResolutionPayload answer = read_confirmation_answer(c.payload);
    if (c.call_id == "call-*") EXPECT_EQ(answer.call_id.rfind("call-", 0), 0u) << c.payload.dump();
    else EXPECT_EQ(answer.call_id, c.call_id) << c.payload.dump();
    EXPECT_EQ(answer.confirmed, c.confirmed) << c.payload.dump();
  }
}

TEST(ChatConfirmation, StoredToolResult) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  RuntimeApprovalResolutionPayload yes{"c1", true};
  RuntimeApprovalResolutionPayload no{"c2", false};

  EXPECT_EQ(*record_tool_confirmation(*state, yes, std::nullopt), "tool-confirmation");
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.chat_sessions.push_back({.id = "old", .updated_at = "9", .metadata = Json{{"runtimeId", "rt"}}});
    s.chat_sessions.push_back({.id = "new", .updated_at = "10"});  // "10" sorts below "9" as text
    return true;
  }));
  EXPECT_EQ(*record_tool_confirmation(*state, no, std::nullopt), "old");
  // The session of the approval the answer resolved wins.
  EXPECT_EQ(*record_tool_confirmation(*state, yes, std::string("new")), "new");

  auto results = with_store(*state, [](const AppStore& s) { return s.session_tool_results; }).value();
  ASSERT_EQ(results.size(), 3u);
  const SessionToolResultRecord& cancelled = results[1];
  EXPECT_EQ(cancelled.tool_name, "confirmation");
  EXPECT_EQ(cancelled.call_id, "c2");
  EXPECT_FALSE(cancelled.success);
  EXPECT_EQ(cancelled.result_text, std::optional<std::string>("User cancelled tool execution"));
  EXPECT_EQ(cancelled.summary_text, std::optional<std::string>("Tool execution cancelled"));
  EXPECT_EQ(cancelled.payload, (Json{{"callId", "c2"}, {"confirmed", false}}));
  EXPECT_EQ(cancelled.runtime_id, std::optional<std::string>("rt"));
  EXPECT_EQ(results[2].result_text, std::optional<std::string>("User confirmed tool execution"));
  EXPECT_EQ(results[2].summary_text, std::optional<std::string>("Tool execution confirmed"));
  EXPECT_EQ(confirmation_tool_end_text(true), "用户已确认执行");
  EXPECT_EQ(confirmation_tool_end_text(false), "用户已取消执行");
}

}  // namespace
}  // namespace zarvo
