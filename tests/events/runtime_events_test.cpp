#include "events/runtime_events.h"

#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "events/chat_view_events.h"
#include "events/runtime_trace.h"
#include "events/stream_tally.h"
#include "support/recording_sink.h"

namespace zarvo {
namespace {

using testing::ScopedRecordingSink;

class RuntimeEvents : public ::testing::Test {
 protected:
  AppState app;
  ScopedRecordingSink sink;

  std::vector<Json> envelopes() {
    std::vector<Json> out;
    for (const auto& e : sink->named("runtime:event")) out.push_back(e.payload());
    return out;
  }
  std::vector<std::string> chat_names() {
    std::vector<std::string> out;
    for (const auto& n : sink->names())
      if (n != "runtime:event") out.push_back(n);
    return out;
  }
};

TEST_F(RuntimeEvents, EnvelopeKeepsKeyOrderAndWritesAbsentIdsAsNull) {
  emit_runtime_event(app, "runtime:collab-task-changed", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     Json{{"z", 1}, {"a", 2}});
  auto events = sink->events();
  ASSERT_EQ(events.size(), 1u);
  const std::string& text = events[0].payload_text;
  EXPECT_EQ(text.rfind(R"({"eventType":"runtime:collab-task-changed","sessionId":null,"taskId":null,)"
                       R"("runtimeId":null,"parentRuntimeId":null,"payload":{"a":2,"z":1},"timestamp":)",
                       0),
            0u)
      << text;
  EXPECT_GT(events[0].payload()["timestamp"].get<int64_t>(), 1'600'000'000'000);
}

// For each typed emitter: the envelope's event type, ids and payload, and the
// chat events that follow it.
TEST_F(RuntimeEvents, EachKindSendsItsEnvelopeThenItsChatEvents) {
  const std::string s = "session-1";
  emit_runtime_stream_start(app, s, "thinking", std::string("chat"));
  emit_runtime_text_delta(app, s, "thought", "  idea  ");
  emit_runtime_text_delta(app, s, "response", "answer");
  emit_runtime_tool_start(app, s, "c1", "search", Json{{"q", "x"}}, std::nullopt);
  emit_runtime_tool_update(app, s, "c1", "search", "half");
  emit_runtime_tool_end(app, s, "c1", "search", false, "failed");
  emit_runtime_checkpoint(app, std::string("t1"), s, "chat.response_end", "chat response completed",
                          Json{{"content", " done "}});
  emit_runtime_done(app, s, "completed", std::string("chat"), std::string("done"), std::string("response_end"));
  emit_runtime_subagent_started(app, std::string("pt"), s, "writer", "team", std::string("child-rt"), std::nullopt,
                                std::nullopt, std::string("parent-rt"));
  emit_runtime_subagent_finished(app, std::string("pt"), s, "writer", "team", std::string("child-rt"), std::nullopt,
                                 std::nullopt, std::string("parent-rt"), "completed", std::string("ok"), std::nullopt);
  emit_runtime_task_node_changed(app, std::string("t2"), s, "n1", "running", std::nullopt, std::nullopt);

  auto env = envelopes();
  ASSERT_EQ(env.size(), 11u);
  EXPECT_EQ(env[0]["payload"], (Json{{"phase", "thinking"}, {"runtimeMode", "chat"}}));
  EXPECT_EQ(env[1]["payload"]["content"], "  idea  ");  // untrimmed in the envelope
  EXPECT_EQ(env[3]["payload"],
            (Json{{"callId", "c1"}, {"name", "search"}, {"input", {{"q", "x"}}}, {"description", ""}}));
  EXPECT_EQ(env[4]["payload"]["output"], (Json{{"success", true}, {"content", "half"}, {"partial", true}}));
  EXPECT_EQ(env[5]["payload"]["output"], (Json{{"success", false}, {"content", "failed"}}));
  EXPECT_EQ(env[6]["taskId"], "t1");
  EXPECT_EQ(env[6]["sessionId"], s);
  EXPECT_EQ(env[7]["payload"],
            (Json{{"status", "completed"}, {"runtimeMode", "chat"}, {"content", "done"}, {"reason", "response_end"}}));
  EXPECT_EQ(env[8]["eventType"], "runtime:subagent-started");
  EXPECT_EQ(env[8]["taskId"], "pt");
  EXPECT_EQ(env[8]["runtimeId"], "child-rt");
  EXPECT_EQ(env[8]["parentRuntimeId"], "parent-rt");
  EXPECT_TRUE(env[8]["payload"]["status"].is_null());
  EXPECT_TRUE(env[8]["payload"].contains("summary") && env[8]["payload"]["summary"].is_null());
  EXPECT_EQ(env[8]["payload"]["parentTaskId"], "pt");
  EXPECT_EQ(env[9]["payload"]["status"], "completed");
  EXPECT_EQ(env[9]["payload"]["summary"], "ok");
  EXPECT_TRUE(env[9]["payload"]["error"].is_null());
  EXPECT_EQ(env[10]["payload"],
            (Json{{"nodeId", "n1"}, {"status", "running"}, {"summary", nullptr}, {"error", nullptr}}));

  EXPECT_EQ(sink->names(), (std::vector<std::string>{"runtime:event",     "chat:phase-start",    "chat:thought-start",
                                                     "runtime:event",     "chat:thought-delta",  "chat:thinking",
                                                     "runtime:event",     "chat:response-chunk", "runtime:event",
                                                     "chat:tool-start",   "runtime:event",       "chat:tool-update",
                                                     "runtime:event",     "chat:tool-end",       "runtime:event",
                                                     "chat:response-end", "runtime:event",       "runtime:event",
                                                     "runtime:event",     "runtime:event"}));
  auto chat = sink->events();
  // The chat view's copy keeps the piece's blanks too: they belong to the text.
  EXPECT_EQ(chat[4].payload(), (Json{{"content", "  idea  "}}));
  EXPECT_EQ(chat[5].payload(), (Json{{"content", "  idea  "}}));
  EXPECT_EQ(chat[11].payload(), (Json{{"callId", "c1"}, {"name", "search"}, {"partial", "half"}}));
  EXPECT_EQ(chat[13].payload()["output"], (Json{{"success", false}, {"content", "failed"}}));
  EXPECT_EQ(chat[15].payload(), (Json{{"content", "done"}}));
}

TEST_F(RuntimeEvents, EventsWithoutSessionOrOfWanderSessionsReachNoChatView) {
  emit_runtime_text_delta(app, std::nullopt, "response", "x");
  emit_runtime_text_delta(app, std::string("  session_wander_1"), "response", "x");
  emit_runtime_text_delta(app, std::string("   "), "response", "x");
  EXPECT_EQ(chat_names(), std::vector<std::string>{});
  EXPECT_EQ(envelopes().size(), 3u);
  EXPECT_TRUE(envelopes()[0]["sessionId"].is_null());

  emit_runtime_text_delta(app, std::string("chat-session_wander_1"), "response", "x");
  EXPECT_EQ(chat_names(), std::vector<std::string>{"chat:response-chunk"});
}

TEST(ChatViewEvents, TableOfMappings) {
  struct Case {
    const char* type;
    Json payload;
    std::vector<std::pair<std::string, Json>> expected;
  };
  const std::optional<std::string> s = std::string(" s1 ");
  std::vector<Case> cases = {
      {"runtime:stream-start", {{"phase", "responding"}}, {{"chat:phase-start", {{"name", "responding"}}}}},
      {"runtime:stream-start", {{"phase", "  "}}, {}},
      {"runtime:stream-start", Json::object(), {}},
      {"runtime:text-delta", {{"stream", "Thought"}, {"content", "a"}}, {{"chat:response-chunk", {{"content", "a"}}}}},
      {"runtime:text-delta", {{"content", "\n"}}, {{"chat:response-chunk", {{"content", "\n"}}}}},
      {"runtime:text-delta", {{"content", "nderful "}}, {{"chat:response-chunk", {{"content", "nderful "}}}}},
      {"runtime:text-delta", {{"content", " spaced "}}, {{"chat:response-chunk", {{"content", " spaced "}}}}},
      {"runtime:text-delta", {{"content", ""}}, {}},
      {"runtime:text-delta", {{"content", 3}}, {}},
      {"runtime:tool-start",
       {{"callId", "c"}},
       {{"chat:tool-start", {{"callId", "c"}, {"name", ""}, {"input", Json::object()}, {"description", ""}}}}},
      {"runtime:tool-update",
       {{"callId", "c"}, {"output", {{"partial", "true"}, {"content", "x"}}}},
       {{"chat:tool-end", {{"callId", "c"}, {"name", ""}, {"output", {{"partial", "true"}, {"content", "x"}}}}}}},
      {"runtime:checkpoint", {{"checkpointType", "chat.error"}, {"payload", nullptr}}, {{"chat:error", nullptr}}},
      {"runtime:checkpoint", {{"checkpointType", "chat.thought_end"}}, {{"chat:thought-end", Json::object()}}},
      {"runtime:checkpoint",
       {{"checkpointType", "chat.plan_updated"}, {"payload", {{"steps", 3}}}},
       {{"chat:plan-updated", {{"steps", 3}}}}},
      {"runtime:checkpoint",
       {{"checkpointType", "chat.plan_updated"}},
       {{"chat:plan-updated", {{"steps", Json::array()}}}}},
      {"runtime:checkpoint",
       {{"checkpointType", "chat.skill_activated"}, {"payload", {{"name", " k "}}}},
       {{"chat:skill-activated", {{"name", "k"}, {"description", ""}}}}},
      {"runtime:checkpoint",
       {{"checkpointType", "chat.tool_confirm_request"}, {"payload", {{"callId", "c"}}}},
       {{"chat:tool-confirm-request", {{"callId", "c"}}}}},
      {"runtime:checkpoint",
       {{"checkpointType", "chat.session_title_updated"}, {"payload", {{"title", "T"}}}},
       {{"chat:session-title-updated", {{"sessionId", " s1 "}, {"title", "T"}}}}},
      {"runtime:checkpoint",
       {{"checkpointType", "chat.session_title_updated"}, {"payload", {{"sessionId", "o"}, {"title", "T"}}}},
       {{"chat:session-title-updated", {{"sessionId", "o"}, {"title", "T"}}}}},
      {"runtime:checkpoint", {{"checkpointType", "chat.loop_guard"}}, {}},
      {"runtime:checkpoint", {{"checkpointType", "task.enqueued"}}, {}},
      {"runtime:done", {{"status", "completed"}}, {}},
  };
  for (const auto& c : cases) {
    auto got = chat_events_for_runtime_event(c.type, s, c.payload);
    EXPECT_EQ(got, c.expected) << c.type << " " << c.payload.dump();
  }
}

TEST(RuntimeEventTrace, LinesForTheTracedKinds) {
  auto line = [](const char* type, Json payload) {
    return runtime_event_trace_line(type, std::string("s"), std::nullopt, payload);
  };
  EXPECT_EQ(line("runtime:done", {{"status", "completed"}, {"reason", "response_end"}, {"content", "你好"}}),
            "[runtime][emit] event=runtime:done session=s task= status=completed reason=response_end content_chars=2");
  EXPECT_EQ(line("runtime:text-delta", {{"content", "   "}}), std::nullopt) << "deltas are counted, not traced";
  EXPECT_EQ(line("runtime:checkpoint", {{"checkpointType", "chat.loop_guard"},
                                        {"summary", "loop guard forced finalization"},
                                        {"payload", {{"content", " ab "}}}}),
            "[runtime][emit] event=runtime:checkpoint session=s task= checkpointType=chat.loop_guard "
            "summary=loop guard forced finalization content_chars=4");
  EXPECT_EQ(line("runtime:checkpoint", {{"checkpointType", "task.enqueued"}}), std::nullopt);
  EXPECT_EQ(line("runtime:stream-start", {{"phase", "thinking"}}),
            "[runtime][emit] event=runtime:stream-start session=s task= phase=thinking runtimeMode=");
  EXPECT_EQ(line("runtime:tool-start", Json::object()), std::nullopt);
}

// The emitter hands its trace lines to the installed writer, and only the
// traced kinds; with no writer installed they are dropped.
std::vector<std::string>* g_traced = nullptr;

TEST_F(RuntimeEvents, TraceLinesGoToTheInstalledWriter) {
  std::vector<std::string> traced;
  g_traced = &traced;
  install_runtime_trace_writer([](const AppState&, std::string_view line) { g_traced->emplace_back(line); });
  emit_runtime_stream_start(app, std::string("s"), "thinking", std::nullopt);
  emit_runtime_event(app, "runtime:tool-start", std::string("s"), std::nullopt, std::nullopt, std::nullopt,
                     Json::object());
  install_runtime_trace_writer(nullptr);
  emit_runtime_stream_start(app, std::string("s"), "after", std::nullopt);
  g_traced = nullptr;
  EXPECT_EQ(traced, (std::vector<std::string>{
                        "[runtime][emit] event=runtime:stream-start session=s task= phase=thinking runtimeMode="}));
}

// A streamed turn writes no line per delta: its deltas are counted, and the
// count is one line after the turn's "runtime:done" (or at the end of a turn
// that sent none).
TEST_F(RuntimeEvents, StreamDeltasAreTracedOncePerTurn) {
  std::vector<std::string> traced;
  g_traced = &traced;
  install_runtime_trace_writer([](const AppState&, std::string_view line) { g_traced->emplace_back(line); });
  for (int i = 0; i < 1000; ++i) emit_runtime_text_delta(app, std::string("s-t"), "response", "字a");
  emit_runtime_text_delta(app, std::string("s-t"), "thought", "想");
  emit_runtime_text_delta(app, std::nullopt, "response", "no session");
  EXPECT_TRUE(traced.empty()) << traced.front();
  emit_runtime_done(app, std::string("s-t"), "completed", std::nullopt, std::string("x"), std::string("response_end"));
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[0].rfind("[runtime][emit] event=runtime:done session=s-t", 0), 0u) << traced[0];
  EXPECT_EQ(traced[1].rfind("[runtime][emit] stream session=s-t response_deltas=1000 response_chars=2000 "
                            "thought_deltas=1 thought_chars=1 first_delta_at=",
                            0),
            0u)
      << traced[1];
  EXPECT_NE(traced[1].find(" stream_ms="), std::string::npos);

  // A turn that ends without "runtime:done" is counted at its end, once.
  traced.clear();
  emit_runtime_text_delta(app, std::string("s-t"), "response", "abc");
  trace_stream_tally(app, "s-t");
  trace_stream_tally(app, "s-t");
  install_runtime_trace_writer(nullptr);
  g_traced = nullptr;
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0].rfind("[runtime][emit] stream session=s-t response_deltas=1 response_chars=3 thought_deltas=0",
                            0),
            0u)
      << traced[0];
}

TEST_F(RuntimeEvents, ReplaySendsTheStreamedSequence) {
  replay_reply_as_runtime_events(app, std::string("s1"), "hello", "", std::string("chat"),
                                 std::make_pair(std::string("s2"), std::string("Title")));
  std::vector<std::string> kinds;
  for (const auto& e : envelopes()) {
    std::string k = e["eventType"];
    if (k == "runtime:checkpoint") k += "/" + e["payload"]["checkpointType"].get<std::string>();
    if (k == "runtime:text-delta") k += "/" + e["payload"]["stream"].get<std::string>();
    kinds.push_back(k);
  }
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"runtime:stream-start", "runtime:checkpoint/chat.plan_updated",
                                      "runtime:checkpoint/chat.thought_end", "runtime:stream-start",
                                      "runtime:text-delta/response", "runtime:checkpoint/chat.session_title_updated",
                                      "runtime:checkpoint/chat.response_end", "runtime:done"}));
  auto env = envelopes();
  EXPECT_EQ(env[5]["sessionId"], "s2");
  EXPECT_EQ(env[1]["payload"]["payload"], (Json{{"steps", Json::array()}}));
  EXPECT_EQ(env[7]["payload"]["reason"], "response_end");

  sink->clear();
  replay_reply_as_runtime_events(app, std::string("s1"), "", "thinking about it", std::nullopt, std::nullopt);
  env = envelopes();
  int response_deltas = 0;
  for (const auto& e : env)
    if (e["eventType"] == "runtime:text-delta" && e["payload"]["stream"] == "response") ++response_deltas;
  EXPECT_EQ(response_deltas, 0);
  EXPECT_EQ(env[2]["payload"], (Json{{"stream", "thought"}, {"content", "thinking about it"}}));
  EXPECT_EQ(env.back()["payload"]["content"], "");
}

TEST(ReplayChunks, BreakAtMarksOnlyAfter160Characters) {
  std::string plain(300, 'a');
  EXPECT_EQ(replay_response_chunks(plain), std::vector<std::string>{plain});

  std::string with_break = std::string(169, 'b') + "\n" + "ccccc";
  auto chunks = replay_response_chunks(with_break);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 170u);
  EXPECT_EQ(chunks[1], "ccccc");

  // Marks before 160 characters do not end a chunk; characters are counted, not bytes.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "字。";
  auto cjk_chunks = replay_response_chunks(cjk);
  ASSERT_EQ(cjk_chunks.size(), 2u);
  EXPECT_EQ(cjk_chunks[0], cjk.substr(0, 160 * 3));
  EXPECT_EQ(cjk_chunks[0] + cjk_chunks[1], cjk);
  EXPECT_TRUE(replay_response_chunks("").empty());
}

TEST_F(RuntimeEvents, TorvaneAndWriteProposalEventsAreNotRuntimeEvents) {
  emit_torvane_task_event("task_completed", "t", "n", "k", std::string("success"), std::nullopt, std::nullopt,
                          std::nullopt, 3);
  emit_manuscript_write_proposal("a.md", std::nullopt);
  EXPECT_EQ(sink->names(), (std::vector<std::string>{"torvane:task-event", "manuscripts:write-proposal"}));
  Json t = sink->events()[0].payload();
  EXPECT_EQ(t["artifactCount"], 3);
  EXPECT_TRUE(t["summary"].is_null());
  EXPECT_TRUE(t["createdAt"].is_string());
  Json w = sink->events()[1].payload();
  EXPECT_TRUE(w["proposal"].is_null());
  EXPECT_TRUE(w["timestamp"].is_number_integer());
}

}  // namespace
}  // namespace zarvo
