// The OpenAI-protocol turn against the scripted provider, with a temporary
// store and session: a Read round fed back, the repeated-call guard and the
// tool-round budget ending the turn with calls left unrun, and attachments
// from the workspace (and not through a link out of it).
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "agent/openai_turn.h"
#include "agent/turn_hard_stop.h"
#include "app_state/workspace.h"
#include "events/tool_call_guard.h"
#include "helpers/text_encodings.h"
#include "llm_transport/chat_runtime_entries.h"
#include "session/session_transcript_writing.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

const char* kSession = "s-openai";

Json read_tool_definition() {
  return Json{{"type", "function"},
              {"function",
               {{"name", "Read"},
                {"description", "read a file"},
                {"parameters", {{"type", "object"}, {"properties", {{"path", {{"type", "string"}}}}}}}}}};
}

using testing::openai_text_reply;
using testing::openai_tool_call_reply;

class OpenAiTurnTest : public ::testing::Test {
 protected:
  OpenAiTurnTest() {
    state = testing::make_test_app_state(env, Json::object());
    state->chat_runtime_state = make_chat_runtime_state();
    EXPECT_TRUE(testing::add_chat_session(*state, kSession, Json::object()));
    workspace = workspace_root(*state).value();
    fs::create_directories(workspace);
    testing::write_file(workspace / "notes.md", "the notes' text");
  }

  TurnLoopRequest request(const std::string& message, std::optional<Json> attachments = std::nullopt) {
    ResolvedModelSettings settings;
    settings.protocol = "openai";
    settings.base_url = provider.base_url();
    settings.model = "gpt-4o";
    settings.api_key = "sk-test";
    return TurnLoopRequest{state.get(), kSession, settings, message, std::move(attachments), "team"};
  }

  OpenAiTurnHooks hooks(bool with_tools = true) {
    OpenAiTurnHooks h;
    h.tools = [with_tools](AppState&, const std::string&, const std::optional<std::string>&) {
      return with_tools ? Json::array({read_tool_definition()}) : Json::array();
    };
    h.transport.sleep = [](std::chrono::milliseconds) {};
    return h;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
  FakeProvider provider;
  testing::ScopedRecordingSink sink;
};

const Json& last_message(const Json& body) { return body["messages"].back(); }

// The payloads of the runtime events of one type, in order.
std::vector<Json> runtime_events(testing::ScopedRecordingSink& sink, const std::string& type) {
  std::vector<Json> out;
  for (const auto& event : sink->named("runtime:event"))
    if (Json envelope = event.payload(); envelope["eventType"] == type) out.push_back(envelope["payload"]);
  return out;
}

TEST_F(OpenAiTurnTest, ReadRoundFeedsTheFileBackAndStoresTheTranscript) {
  provider.script({openai_tool_call_reply("call_1", "Read", "{\"path\":\"workspace://notes.md\"}"),
                   openai_text_reply("done reading")});
  auto reply = run_openai_turn_with(request("read my notes"), hooks());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), "done reading");
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  const Json first = requests[0].json();
  EXPECT_EQ(first["messages"][0]["role"], "system");
  EXPECT_EQ(last_message(first), (Json{{"content", "read my notes"}, {"role", "user"}}));
  EXPECT_EQ(first["tools"], Json::array({read_tool_definition()}));
  EXPECT_EQ(first["tool_choice"], "auto");
  const Json second = requests[1].json();
  const Json tool_message = last_message(second);
  EXPECT_EQ(tool_message["role"], "tool");
  EXPECT_EQ(tool_message["tool_call_id"], "call_1");
  // The OpenAI form: members the protocol does not know are not sent.
  EXPECT_FALSE(tool_message.contains("tool_name"));
  EXPECT_FALSE(tool_message.contains("success"));
  EXPECT_EQ(second["messages"][second["messages"].size() - 2]["tool_calls"][0]["function"]["name"], "Read");
  EXPECT_NE(tool_message["content"].get<std::string>().find("the notes' text"), std::string::npos)
      << tool_message["content"];

  EXPECT_EQ(runtime_events(sink, "runtime:tool-start").size(), 1u);
  EXPECT_EQ(runtime_events(sink, "runtime:tool-end").size(), 1u);
  EXPECT_EQ(runtime_events(sink, "runtime:done").size(), 1u);
  auto meta = get_session_transcript_meta(state->store_path, kSession);
  ASSERT_TRUE(meta.ok());
  ASSERT_TRUE(meta.value().has_value());
}

TEST_F(OpenAiTurnTest, RepeatedRoundSendsTheNoticeWithoutToolsAndNeverRunsItsCall) {
  const std::string args = "{\"path\":\"workspace://notes.md\"}";
  provider.script({openai_tool_call_reply("c1", "Read", args), openai_tool_call_reply("c2", "Read", args),
                   openai_tool_call_reply("c3", "Read", args)});
  auto reply = run_openai_turn_with(request("loop"), hooks());
  ASSERT_TRUE(reply.ok()) << reply.error();
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 3u);
  const Json third = requests[2].json();
  EXPECT_FALSE(third.contains("tools"));
  EXPECT_EQ(third["tool_choice"], "none");
  EXPECT_EQ(last_message(third)["role"], "user");
  EXPECT_EQ(last_message(third)["content"], kRepeatedToolCallNotice);
  // Two rounds ran; the third answer's call did not.
  EXPECT_EQ(runtime_events(sink, "runtime:tool-start").size(), 2u);
  int guard_checkpoints = 0;
  for (const Json& checkpoint : runtime_events(sink, "runtime:checkpoint"))
    guard_checkpoints += checkpoint["checkpointType"] == "chat.loop_guard";
  EXPECT_EQ(guard_checkpoints, 1);
  EXPECT_TRUE(reply.value().starts_with("已完成工具执行，但本轮模型没有补充最终说明。最近结果：\n- resource"))
      << reply.value();
}

TEST_F(OpenAiTurnTest, BudgetOfHundredRoundsThenAFinalRequestWithoutTools) {
  std::vector<FakeReply> replies;
  for (int i = 0; i < 101; ++i)
    replies.push_back(openai_tool_call_reply("c" + std::to_string(i), "Read",
                                             "{\"path\":\"workspace://missing-" + std::to_string(i) + ".md\"}"));
  provider.script(std::move(replies));
  auto reply = run_openai_turn_with(request("go"), hooks());
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 101u);
  const Json last = requests[100].json();
  EXPECT_FALSE(last.contains("tools"));
  EXPECT_EQ(last["tool_choice"], "none");
  EXPECT_EQ(last_message(last)["content"], kToolRoundBudgetNotice);
  EXPECT_TRUE(requests[99].json().contains("tools"));
  EXPECT_EQ(runtime_events(sink, "runtime:tool-start").size(), 100u);
  // Every round failed to read, so there is no closing note to give.
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), kEmptyFinalResponseError);
}

TEST_F(OpenAiTurnTest, WorkspaceImageBecomesImageUrlButALinkOutGivesNotesOnly) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
  testing::write_file(workspace / "pic.png", png);
  testing::TempEnv outside;
  testing::write_file(outside.root() / "secret.png", png);
  fs::create_symlink(outside.root() / "secret.png", workspace / "linked.png");
  auto attachment = [](const fs::path& path) {
    return Json{{"kind", "image"},
                {"mimeType", "image/png"},
                {"name", path.filename().string()},
                {"deliveryMode", "direct-input"},
                {"absolutePath", path.string()}};
  };
  provider.script({openai_text_reply("a picture"), openai_text_reply("no picture")});

  ASSERT_TRUE(
      run_openai_turn_with(request("what is this", Json::array({attachment(workspace / "pic.png")})), hooks()).ok());
  ASSERT_TRUE(
      run_openai_turn_with(request("and this", Json::array({attachment(workspace / "linked.png")})), hooks()).ok());
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  const Json sent = last_message(requests[0].json());
  ASSERT_TRUE(sent["content"].is_array());
  EXPECT_EQ(sent["content"][1]["type"], "image_url");
  EXPECT_EQ(sent["content"][1]["image_url"]["url"], "data:image/png;base64," + encode_base64(png));

  const Json linked = last_message(requests[1].json());
  ASSERT_TRUE(linked["content"].is_string());
  EXPECT_NE(linked["content"].get<std::string>().find("本地路径 `" + (workspace / "linked.png").string() + "`"),
            std::string::npos);
  EXPECT_EQ(requests[1].body.find(encode_base64(png)), std::string::npos);
}

TEST_F(OpenAiTurnTest, WithoutToolsOrSessionTheTurnStillAnswers) {
  provider.script({openai_text_reply("plain")});
  TurnLoopRequest plain = request("hi");
  plain.session_id.clear();
  auto reply = run_openai_turn_with(plain, hooks(false));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), "plain");
  EXPECT_FALSE(provider.requests()[0].json().contains("tools"));
  EXPECT_TRUE(runtime_events(sink, "runtime:done").empty());
  EXPECT_TRUE(runtime_events(sink, "runtime:stream-start").empty());
}

TEST_F(OpenAiTurnTest, WithoutSessionTheThoughtAndToolEventsStillGoOut) {
  Json call{{"id", "t1"},
            {"type", "function"},
            {"function", {{"name", "Read"}, {"arguments", "{\"path\":\"workspace://notes.md\"}"}}}};
  provider.script({FakeReply::json(Json{{"choices", Json::array({Json{{"message",
                                                                       {{"content", "先读"},
                                                                        {"reasoning_content", "想一想"},
                                                                        {"tool_calls", Json::array({call})}}}}})}}),
                   FakeReply::json(testing::openai_json_answer("读好了"))});
  TurnLoopRequest plain = request("读");
  plain.session_id.clear();
  plain.runtime_mode = "wander";
  auto reply = run_openai_turn_with(plain, hooks());
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), "读好了");
  std::vector<Json> envelopes;
  for (const auto& event : sink->named("runtime:event")) envelopes.push_back(event.payload());
  std::vector<std::string> types;
  for (const Json& envelope : envelopes) types.push_back(envelope["eventType"]);
  EXPECT_EQ(types, (std::vector<std::string>{"runtime:text-delta", "runtime:tool-start", "runtime:tool-update",
                                             "runtime:tool-end"}));
  EXPECT_EQ(envelopes[0]["sessionId"], "");
  EXPECT_EQ(envelopes[0]["payload"], (Json{{"content", "想一想"}, {"stream", "thought"}}));
  EXPECT_FALSE(get_session_transcript_meta(state->store_path, kSession).value().has_value());
}

TEST_F(OpenAiTurnTest, CancelDuringAStalledStreamEndsWithTheCancelText) {
  // The turn registers itself fresh, so the mark must come while it runs.
  provider.script({FakeReply{200,
                             "text/event-stream",
                             {testing::openai_delta_event({{"content", "x"}})},
                             std::chrono::milliseconds(0),
                             false,
                             true}});
  std::thread canceller([&] {
    while (provider.request_count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (void)end_chat_runtime_entry(*state, kSession);
  });
  auto reply = run_openai_turn_with(request("stop me"), hooks());
  canceller.join();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "chat generation cancelled");
  EXPECT_EQ(reply.error_kind(), ErrorKind::Cancelled);
  std::optional<ChatRuntimeEntry> entry = chat_runtime_entry_copy(*state, kSession);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->error, "cancelled");
  EXPECT_FALSE(entry->is_processing);
}

}  // namespace
}  // namespace zarvo
