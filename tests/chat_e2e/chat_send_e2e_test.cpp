// Chat turns through `zarvo --headless` against the scripted model provider:
// a send to a new session stores the user's message and the streamed reply,
// closes its run and gets its title from the model; a second send while the
// first streams is refused; a cancel stops a streaming turn (which keeps
// what it showed, marked as stopped), and one reading an error answer that
// never ends; a confirmation is stored and shown; a front-end log line
// reaches the log; streamed pieces reach the chat view with their blanks.
//
// The store is prepared as a completed official sign-in leaves it: the
// official service address (here the scripted provider) and the signed-in
// session with its API key.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

FakeReply text_stream(const std::vector<std::string>& pieces, std::chrono::milliseconds delay = {}) {
  std::vector<std::string> events;
  for (const std::string& piece : pieces) events.push_back(testing::openai_delta_event({{"content", piece}}));
  events.push_back(testing::openai_delta_event(Json::object(), "stop"));
  events.push_back(testing::openai_done_event());
  FakeReply reply = FakeReply::sse(std::move(events));
  reply.chunk_delay = delay;
  return reply;
}

// A store as a finished sign-in leaves it, with any sessions and runs given.
void write_signed_in_store(const testing::TempEnv& env, FakeProvider& provider,
                           std::vector<ChatSessionRecord> sessions = {}, std::vector<AgentRunRecord> runs = {}) {
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    store.chat_sessions = std::move(sessions);
    store.agent_runs = std::move(runs);
  });
}

// The running program, read line by line as its output arrives; calls go
// through `ipc_send` unless another command is named.
class Headless : public testing::HeadlessSession {
 public:
  Headless() : HeadlessSession(ZARVO_PROGRAM) {}

  void call(int id, const std::string& channel, const Json& payload, const char* cmd = "ipc_send") {
    HeadlessSession::call(id, channel, payload, cmd);
  }

  // The runtime envelope of a checkpoint of this type.
  Json checkpoint(const std::string& type) {
    return wait_for([&](const Json& line) {
      return line.value("event", "") == "runtime:event" &&
             line["payload"].value("eventType", "") == "runtime:checkpoint" &&
             line["payload"]["payload"].value("checkpointType", "") == type;
    });
  }

  size_t count_events(const std::string& name) const { return events(name).size(); }
};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The user texts the model was sent in one request.
std::string sent_messages(const testing::RecordedRequest& request) { return request.json()["messages"].dump(); }

std::vector<AgentRunRecord> runs_of(const AppStore& store, const std::string& session_id) {
  std::vector<AgentRunRecord> out;
  for (const AgentRunRecord& run : store.agent_runs)
    if (run.session_id == session_id) out.push_back(run);
  return out;
}

TEST(ChatSendE2e, NewSessionTurnIsStoredTitledAndItsRunClosed) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({text_stream({"好的，", "这是春季新品的发布计划。"}),
                   FakeReply::json(testing::openai_json_answer("{\"title\":\"春季新品发布计划\"}")),
                   text_stream({"第二轮回答"})});
  write_signed_in_store(env, provider);
  const std::string first = "帮我写一份春季新品的发布计划";
  const std::string second = "再补充预算部分";

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "session-e2e"}, {"message", first}});
  EXPECT_EQ(app.reply(1)["value"], nullptr);
  Json title = app.checkpoint("chat.session_title_updated");
  EXPECT_EQ(title["payload"]["sessionId"], "session-e2e");
  EXPECT_EQ(title["payload"]["payload"]["payload"],
            (Json{{"sessionId", "session-e2e"}, {"title", "春季新品发布计划"}}));
  app.call(2, "chat:send-message", Json{{"sessionId", "session-e2e"}, {"message", second}});
  EXPECT_EQ(app.reply(2)["value"], nullptr);
  ASSERT_EQ(app.finish(), 0);

  EXPECT_EQ(app.count_events("torvane:runner-message"), 0u);
  for (const Json& line : app.lines()) {
    if (line.value("event", "") != "runtime:event") continue;
    EXPECT_NE(line["payload"]["payload"].value("checkpointType", ""), "chat.error") << line.dump();
  }

  // The first request holds the user's text once; so does the second turn's,
  // beside the first turn's question and answer.
  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(count_of(sent_messages(requests[0]), first), 1u) << sent_messages(requests[0]);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-e2e");
  EXPECT_EQ(requests[0].path, "/zarvo/v1/chat/completions");
  EXPECT_EQ(count_of(sent_messages(requests[2]), second), 1u) << sent_messages(requests[2]);
  EXPECT_EQ(count_of(sent_messages(requests[2]), first), 1u) << sent_messages(requests[2]);

  const fs::path store_path = env.app_data() / "zarvo-state.json";
  AppStore store = load_app_store(store_path);
  auto messages = read_session_file_messages(store_path, "session-e2e");
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_EQ(messages->size(), 4u);
  EXPECT_EQ((*messages)[0].role, "user");
  EXPECT_EQ((*messages)[0].content, first);
  EXPECT_EQ((*messages)[1].role, "assistant");
  EXPECT_EQ((*messages)[1].content, "好的，这是春季新品的发布计划。");
  EXPECT_EQ((*messages)[2].content, second);
  EXPECT_EQ((*messages)[3].content, "第二轮回答");

  ASSERT_EQ(store.chat_sessions.size(), 1u);
  EXPECT_EQ(store.chat_sessions[0].title, "春季新品发布计划");
  std::vector<AgentRunRecord> runs = runs_of(store, "session-e2e");
  ASSERT_EQ(runs.size(), 2u);
  for (const AgentRunRecord& run : runs) {
    EXPECT_EQ(run.status, "completed");
    EXPECT_EQ(run.source, "chat");
    EXPECT_EQ(run.output_summary, std::optional<std::string>("chat response completed"));
  }
  EXPECT_EQ(runs[0].metadata, (Json{{"requestId", "chat:send:session-e2e"},
                                    {"channel", "chat:send-message"},
                                    {"hasAttachment", false},
                                    {"knowledgeReferenceCount", 0},
                                    {"assetReferenceCount", 0}}));
}

// The chat view's copies of the streamed pieces keep their blanks and line
// breaks, so the text shown while it streams is the reply itself.
TEST(ChatSendE2e, StreamedPiecesReachTheChatViewAsTheyCame) {
  testing::TempEnv env;
  FakeProvider provider;
  const std::vector<std::string> pieces = {"Wo", "nderful ", " spaced ", "\n", "- item"};
  provider.script({text_stream(pieces), FakeReply::json(testing::openai_json_answer("{\"title\":\"Spaces\"}"))});
  write_signed_in_store(env, provider);

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "session-spaces"}, {"message", "say it"}});
  EXPECT_EQ(app.reply(1)["value"], nullptr);
  Json end = app.checkpoint("chat.response_end");
  EXPECT_EQ(end["payload"]["payload"]["payload"]["content"], "Wonderful  spaced \n- item");
  ASSERT_EQ(app.finish(), 0);

  std::vector<std::string> chunks;
  for (const Json& chunk : app.events("chat:response-chunk")) chunks.push_back(chunk.value("content", ""));
  EXPECT_EQ(chunks, pieces);
}

TEST(ChatSendE2e, SecondSendIsRefusedAndCancelStopsTheStream) {
  testing::TempEnv env;
  FakeProvider provider;
  FakeReply slow = FakeReply::sse({testing::openai_delta_event({{"content", "开始"}})});
  slow.stall = true;
  provider.script({slow});
  write_signed_in_store(env, provider);

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "s-slow"}, {"message", "写长文"}});
  // The first text delta shows the turn streams.
  app.wait_for([](const Json& line) {
    return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == "runtime:text-delta";
  });
  app.call(2, "chat:send-message", Json{{"sessionId", "s-slow"}, {"message", "再来一条"}});
  Json refused = app.checkpoint("chat.error");
  EXPECT_NE(refused.dump().find("该会话已有 agent 正在运行：agent-run-"), std::string::npos) << refused.dump();
  EXPECT_NE(refused.dump().find(" (chat)"), std::string::npos) << refused.dump();

  app.call(3, "chat:cancel", Json{{"sessionId", "s-slow"}});
  EXPECT_EQ(app.reply(3)["value"], nullptr);
  Json cancelled = app.checkpoint("chat.cancelled");
  EXPECT_EQ(cancelled["payload"]["payload"]["payload"], (Json{{"cancelled", true}, {"sessionId", "s-slow"}}));
  ASSERT_EQ(app.finish(), 0);

  const fs::path store_path = env.app_data() / "zarvo-state.json";
  AppStore store = load_app_store(store_path);
  auto messages = read_session_file_messages(store_path, "s-slow");
  ASSERT_TRUE(messages.ok());
  ASSERT_EQ(messages->size(), 2u) << "the refused send stores nothing, the cancelled one what it showed";
  EXPECT_EQ((*messages)[0].content, "写长文");
  EXPECT_EQ((*messages)[1].content, "开始");
  EXPECT_EQ((*messages)[1].metadata, std::optional<Json>(Json{{"stopped", true}}));
  std::vector<AgentRunRecord> runs = runs_of(store, "s-slow");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, "cancelled");
}

// A long reply stopped while it streams: the text the window was sent
// before the "chat.cancelled" checkpoint is what the session keeps, marked
// as stopped, also when the program starts again; nothing of the turn is
// sent after the checkpoint, though the model goes on answering.
TEST(ChatSendE2e, AStoppedReplyKeepsWhatWasShownAndNothingFollowsTheStop) {
  testing::TempEnv env;
  FakeProvider provider;
  std::vector<std::string> items;
  for (int n = 1; n <= 40; ++n) items.push_back(std::to_string(n) + ". 第" + std::to_string(n) + "项\n");
  provider.script({text_stream(items, std::chrono::milliseconds(30))});
  write_signed_in_store(env, provider);

  auto is_event = [](const Json& line, const char* type) {
    return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == type &&
           line["payload"].value("sessionId", "") == "s-stop";
  };
  auto is_cancelled = [&](const Json& line) {
    return is_event(line, "runtime:checkpoint") &&
           line["payload"]["payload"].value("checkpointType", "") == "chat.cancelled";
  };
  std::string shown;
  {
    Headless app;
    app.call(1, "chat:send-message", Json{{"sessionId", "s-stop"}, {"message", "列四十项"}});
    // Stopped once a few items are on screen.
    int seen = 0;
    app.wait_for([&](const Json& line) { return is_event(line, "runtime:text-delta") && ++seen == 5; });
    app.call(2, "chat:cancel", Json{{"sessionId", "s-stop"}});
    app.checkpoint("chat.cancelled");
    ASSERT_EQ(app.finish(), 0);

    bool after_stop = false;
    for (const Json& line : app.lines()) {
      if (is_cancelled(line)) {
        after_stop = true;
        continue;
      }
      if (!is_event(line, "runtime:text-delta") && !is_event(line, "runtime:done") &&
          !is_event(line, "runtime:tool-start") && !is_event(line, "runtime:stream-start"))
        continue;
      EXPECT_FALSE(after_stop) << "sent after the stop: " << line.dump();
      if (!after_stop && line["payload"]["payload"].value("stream", "") == "response")
        shown += line["payload"]["payload"].value("content", "");
    }
    EXPECT_TRUE(after_stop);
  }
  ASSERT_GE(shown.size(), 5u);
  std::string whole;
  for (const std::string& item : items) whole += item;
  ASSERT_LT(shown.size(), whole.size()) << "the reply ended before the stop";

  const fs::path store_path = env.app_data() / "zarvo-state.json";
  auto messages = read_session_file_messages(store_path, "s-stop");
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[0].content, "列四十项");
  EXPECT_EQ((*messages)[1].role, "assistant");
  EXPECT_EQ((*messages)[1].content, shown);
  EXPECT_EQ((*messages)[1].metadata, std::optional<Json>(Json{{"stopped", true}}));

  // Started again, the session answers its question and the stopped reply.
  Headless again;
  Json read = again.invoke(1, "chat:get-messages", Json("s-stop"));
  Json listed = testing::reply_value(read);
  ASSERT_TRUE(listed.is_array() && listed.size() == 2) << read.dump();
  EXPECT_EQ(listed[0]["role"], "user") << read.dump();
  EXPECT_EQ(listed[1]["role"], "assistant") << read.dump();
  EXPECT_EQ(listed[1]["content"], shown) << read.dump();
  EXPECT_EQ(listed[1]["metadata"]["stopped"], true) << read.dump();
  EXPECT_EQ(again.finish(), 0);
}

// The model answers HTTP 500 with a body that never ends: a cancel ends the
// turn while it reads that body, and the program exits once its input ends.
TEST(ChatSendE2e, CancelEndsATurnReadingAnEndlessErrorBody) {
  testing::TempEnv env;
  FakeProvider provider;
  FakeReply endless = FakeReply::text("{\"error\":", 500, "application/json");
  endless.chunks.push_back(" ");
  endless.endless = true;
  endless.chunk_delay = std::chrono::milliseconds(20);
  provider.script({endless});
  write_signed_in_store(env, provider);

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "s-endless"}, {"message", "写长文"}});
  auto asked_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (provider.bytes_sent() == 0 && std::chrono::steady_clock::now() < asked_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(provider.bytes_sent(), 0u) << "the model was never asked";
  app.call(2, "chat:cancel", Json{{"sessionId", "s-endless"}});
  EXPECT_EQ(app.reply(2)["value"], nullptr);

  // Only a guard against a hang: a turn still reading after it has its body
  // cut, so the program can end.
  std::atomic<bool> ended{false};
  std::thread guard([&] {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended.load() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended.load()) {
      ADD_FAILURE() << "the cancelled turn still read the error body";
      provider.cut_bodies();
    }
  });
  int code = app.finish();
  ended.store(true);
  guard.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(provider.request_count(), 1u) << "a cancelled turn asks no more";

  const fs::path store_path = env.app_data() / "zarvo-state.json";
  AppStore store = load_app_store(store_path);
  std::vector<AgentRunRecord> runs = runs_of(store, "s-endless");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, "cancelled");
}

TEST(ChatSendE2e, ConfirmationIsStoredAndShown) {
  testing::TempEnv env;
  FakeProvider provider;
  write_signed_in_store(env, provider,
                        {ChatSessionRecord{.id = "s-confirm", .title = "t", .created_at = "1", .updated_at = "5"}});

  Headless app;
  app.call(1, "chat:confirm-tool", Json{{"callId", "call-42"}, {"confirmed", true}});
  EXPECT_EQ(app.reply(1)["value"], nullptr);
  Json end = app.wait_for([](const Json& line) {
    return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == "runtime:tool-end";
  });
  EXPECT_EQ(end["payload"]["sessionId"], "s-confirm");
  EXPECT_NE(end.dump().find("用户已确认执行"), std::string::npos) << end.dump();
  // The same channel through the dispatcher is no channel at all.
  app.call(2, "chat:confirm-tool", Json{{"callId", "call-43"}, {"confirmed", true}}, "ipc_invoke");
  EXPECT_EQ(app.reply(2)["error"], "Zarvo host does not recognize channel `chat:confirm-tool`.");
  ASSERT_EQ(app.finish(), 0);

  auto entries = load_session_file_entries(env.app_data() / "zarvo-state.json", "s-confirm");
  ASSERT_TRUE(entries.ok()) << entries.error();
  size_t confirmations = 0;
  for (const SessionFileEntry& entry : *entries) {
    Json value = Json::parse(session_file_entry_text(entry));
    if (value.value("type", "") != "toolResult") continue;
    ++confirmations;
    EXPECT_EQ(value["callId"], "call-42");
    EXPECT_EQ(value["toolName"], "confirmation");
    EXPECT_EQ(value["resultText"], "User confirmed tool execution");
    EXPECT_EQ(value["summaryText"], "Tool execution confirmed");
  }
  EXPECT_EQ(confirmations, 1u);
}

TEST(ChatSendE2e, RestartFreesAStuckSessionAndAPathIdGetsOneFile) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({text_stream({"ok"})});
  AgentRunRecord stuck;
  stuck.id = "agent-run-1";
  stuck.session_id = "file-session:/notes/a/b.md";
  stuck.source = "chat";
  stuck.status = "running";
  write_signed_in_store(env, provider, {}, {stuck});

  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "file-session:/notes/a/b.md"}, {"message", "看看这个文件"}});
  EXPECT_EQ(app.reply(1)["value"], nullptr);
  ASSERT_EQ(app.finish(), 0);
  for (const Json& line : app.lines()) EXPECT_EQ(line.dump().find("chat.error"), std::string::npos) << line.dump();

  const fs::path store_path = env.app_data() / "zarvo-state.json";
  AppStore store = load_app_store(store_path);
  std::vector<AgentRunRecord> runs = runs_of(store, "file-session:/notes/a/b.md");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].status, "failed");
  EXPECT_EQ(runs[0].error, std::optional<std::string>("agent run interrupted by application restart"));
  EXPECT_EQ(runs[1].status, "completed");
  // The id's slashes never become folders: one file, directly in the folder.
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(env.app_data() / "sessions")) {
    if (!entry.is_regular_file() || entry.path().filename() == "index.json") continue;
    EXPECT_EQ(entry.path().parent_path(), env.app_data() / "sessions") << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 1u);
  auto messages = read_session_file_messages(store_path, "file-session:/notes/a/b.md");
  ASSERT_TRUE(messages.ok());
  EXPECT_EQ(messages->size(), 2u);
}

// The torvane profile folder of the test home's space, with the onboarding
// finished, so a torvane send goes to the model.
void complete_torvane_onboarding(const testing::TempEnv& env) {
  AppStore store = testing::initial_local_store();
  fs::path root = active_space_workspace_root(store.settings, store.active_space_id).value();
  testing::write_file(root / "torvane" / "profile" / "onboarding-state.json", R"({"completedAt": "1700000000000"})");
}

TEST(ChatSendE2e, TorvaneSendSendsTheRunnerMessageOnceAndSavesItsOutputs) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({text_stream({"任务已排好"})});
  write_signed_in_store(env, provider);
  complete_torvane_onboarding(env);
  Headless app;
  app.call(1, "chat:send-message", Json{{"sessionId", "context-session:torvane:job-1"}, {"message", "做一次复盘"}});
  EXPECT_EQ(app.reply(1)["value"], nullptr);
  // The saved outputs are announced once they are written, after the reply.
  Json saved = app.wait_for([](const Json& line) {
    return line.value("event", "") == "torvane:runner-message" && line["payload"].is_object();
  })["payload"];
  ASSERT_EQ(app.finish(), 0);
  std::vector<Json> replies;
  for (const Json& line : app.lines())
    if (line.value("event", "") == "torvane:runner-message" && line["payload"].is_string())
      replies.push_back(line["payload"]);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], "任务已排好");
  EXPECT_EQ(saved["sessionId"], "context-session:torvane:job-1");
  EXPECT_EQ(saved["displayContent"], "做一次复盘");
  EXPECT_EQ(saved["artifactKind"], "retro");
  ASSERT_EQ(saved["artifacts"].size(), 2u);
  AppStore store = testing::initial_local_store();
  fs::path torvane = active_space_workspace_root(store.settings, store.active_space_id).value() / "torvane";
  for (const Json& entry : saved["artifacts"]) {
    fs::path path = entry["path"].get<std::string>();
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(path.parent_path().parent_path(), torvane) << path;
  }
  EXPECT_EQ(fs::path(saved["artifacts"][1]["path"].get<std::string>()).parent_path().filename(), "retro");
  EXPECT_TRUE(testing::read_file(saved["artifacts"][1]["path"].get<std::string>()).ends_with("任务已排好"));
}

TEST(ChatSendE2e, TorvaneSendBeforeTheOnboardingGetsItsQuestionsWithoutTheModel) {
  testing::TempEnv env;
  FakeProvider provider;
  write_signed_in_store(env, provider);
  Headless app;
  const std::string session = "context-session:torvane:main";
  auto runner_message = [&](size_t nth) {
    return app.wait_for([&, seen = size_t{0}](const Json& line) mutable {
      // The reply itself; the saved outputs' event carries an object.
      return line.value("event", "") == "torvane:runner-message" && line["payload"].is_string() && ++seen == nth;
    })["payload"];
  };
  app.call(1, "chat:send-message", Json{{"sessionId", session}, {"message", "你好"}});
  Json intro = runner_message(1);
  app.call(2, "chat:send-message", Json{{"sessionId", session}, {"message", "跳过"}});
  Json skipped = runner_message(2);
  ASSERT_EQ(app.finish(), 0);
  ASSERT_TRUE(intro.is_string());
  EXPECT_EQ(intro.get<std::string>().rfind("在开始创作前，我们先做一次个性化设定（只需 1-2 分钟）。\n1/5 ", 0), 0u)
      << intro;
  EXPECT_EQ(skipped, "已按默认配置完成设定，并写入当前空间档案。现在可以直接给我创作目标。");
  // No torvane turn asked the model (its system prompt carries the profile);
  // only the new session's title may have.
  for (const auto& request : provider.requests())
    EXPECT_EQ(request.body.find("Zarvo 个性化档案"), std::string::npos) << request.body.substr(0, 400);
  auto messages = read_session_file_messages(env.app_data() / "zarvo-state.json", session);
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_EQ(messages->size(), 4u);
  EXPECT_EQ((*messages)[3].content, skipped.get<std::string>());
}

TEST(ChatSendE2e, FrontEndLogLineIsCut) {
  testing::TempEnv env;
  FakeProvider provider;
  write_signed_in_store(env, provider);
  Headless app;
  app.call(1, "debug:ui-log", Json{{"scope", "e2e"}, {"event", "click"}, {"payload", std::string(1300, 'z')}});
  EXPECT_EQ(app.reply(1)["value"], nullptr);
  ASSERT_EQ(app.finish(), 0);

  std::string logs;
  for (const auto& file : fs::recursive_directory_iterator(env.app_data() / "logs"))
    if (file.is_regular_file()) logs += testing::read_file(file.path());
  ASSERT_NE(logs.find("[runtime][ui] scope=e2e event=click payload="), std::string::npos) << logs.substr(0, 2000);
  EXPECT_NE(logs.find(std::string(1199, 'z') + "..."), std::string::npos);
  EXPECT_EQ(logs.find(std::string(1200, 'z')), std::string::npos);
}

}  // namespace
}  // namespace zarvo
