// A new user's way through the real window under Xvfb, against the fake
// official service whose chat is the scripted model: the first start signed
// out, the sign-in by typing the received code, a chat with a Markdown
// reply, a folder registered in the knowledge view and indexed, a question
// the model answers by searching that folder, the everything MCP server
// added and switched on in the MCP view and its echo tool called from the
// chat, a memory added in the Memory view that the chat's question recalls,
// a long reply stopped midway, a command approved on its chat card, and a
// routed query with real subagents whose reviews wait in 团队; then the
// same home started again, still signed in, with the session, its replies
// and its tool cards, and the command's card with its output. The official request log
// shows what reached the model at each step.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "ai_model_manager/official_ai_source.h"
#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/settings_keys.h"
#include "support/counting_listener.h"
#include "support/fake_official.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeReply;

constexpr char kPhone[] = "13800138000";
constexpr char kMarkdownQuestion[] = "用 Markdown 介绍一下你能做什么";
constexpr char kMarkdownReply[] = "## 我能做的事\n\n- **对话**：回答问题\n- **知识库**：查你的文件\n\n例如 `代码`。";
constexpr char kKnowledgeQuestion[] = "Kestrel 什么时候发布？";
constexpr char kKnowledgeReply[] = "Kestrel 于 5 月 5 日在杭州发布。";
constexpr char kEchoQuestion[] = "请用 echo 工具回显一句话";
constexpr char kEchoText[] = "hello from the window";
constexpr char kMemory[] = "The brand's posting day is Tuesday; never post on Sunday.";
constexpr char kMemoryQuestion[] = "What is the brand's posting day?";
constexpr char kLongQuestion[] = "列出六十条发帖建议";
constexpr int kLongItems = 60;
constexpr int kItemsBeforeStop = 5;
constexpr char kCommandQuestion[] = "访问一下本地服务";
constexpr char kCommandReply[] = "这条命令要联网，等你批准。";
constexpr char kCommandFollowUpReply[] = "命令已运行，本地服务答复 listener-ok。";
constexpr char kRoutedQuestion[] = "查一下品牌资料里的发布安排";
constexpr char kRoutedReply[] = "综合答复：按三步推进。";

std::string content_text(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string joined;
  if (content.is_array())
    for (const Json& part : content)
      if (part.is_object() && part.value("text", Json()).is_string()) joined += part["text"].get<std::string>();
  return joined;
}

// Where a request stands in its turn: the newest user message and the tool
// results that followed it.
struct TurnPoint {
  std::string user;
  size_t tool_results = 0;
};

TurnPoint turn_point(const Json& body) {
  TurnPoint point;
  for (const Json& message : body.value("messages", Json::array())) {
    if (message.value("role", "") == "user") point = {content_text(message.value("content", Json())), 0};
    else if (message.value("role", "") == "tool") ++point.tool_results;
  }
  return point;
}

bool asks(const TurnPoint& point, const char* question) { return point.user.find(question) != std::string::npos; }

// The first anchor id of the hit holding `snippet` in the request's last
// tool result (a search's); empty when there is none.
std::string anchor_of_hit(const Json& body, const std::string& snippet) {
  const Json messages = body.value("messages", Json::array());
  if (messages.empty()) return {};
  const Json result = Json::parse(content_text(messages.back().value("content", Json())), nullptr, false);
  if (!result.is_object()) return {};
  for (const Json& hit : result.value("data", Json::object()).value("hits", Json::array())) {
    const Json anchors = hit.value("anchorIds", Json::array());
    if (hit.value("snippet", "").find(snippet) != std::string::npos && !anchors.empty() && anchors[0].is_string())
      return anchors[0].get<std::string>();
  }
  return {};
}

// The root path of the first knowledge item the request's prompt says the
// person named with "#"; empty when it names none.
std::string referenced_root(const Json& body) {
  for (const Json& message : body.value("messages", Json::array())) {
    const std::string text = content_text(message.value("content", Json()));
    const size_t block = text.find("ExplicitKnowledgeReferences:");
    if (block == std::string::npos) continue;
    const std::string marker = "; rootPath: ";
    const size_t at = text.find(marker, block);
    if (at == std::string::npos) return {};
    const size_t start = at + marker.size();
    return text.substr(start, text.find('\n', start) - start);
  }
  return {};
}

// The visual index's request: a picture sent to be described.
bool asks_to_describe_a_picture(const Json& body) {
  return !body.contains("tool_choice") && body.dump().find("data:image/png;base64,") != std::string::npos;
}

size_t visual_requests(const testing::FakeOfficial& service) {
  size_t count = 0;
  for (const auto& request : service.requests_to("/chat/completions"))
    if (Json body = request.json(); body.is_object() && asks_to_describe_a_picture(body)) ++count;
  return count;
}

// The scripted model: each turn's request is answered by the step it stands
// at; the visual index's description of the picture is held until the test
// releases it; other requests outside a turn (no tools offered, such as a
// title) get a short text.
FakeReply model_answer(const Json& body, const std::string& command) {
  // A routed query: the route's choice of a team, then each child's answer
  // (the reviewer's approving), then the reply that sums them up.
  const std::string whole = body.dump();
  if (whole.find("You route a creator's request") != std::string::npos)
    return FakeReply::json(testing::openai_json_answer(
        Json{{"primary_intent", "knowledge_retrieval"}, {"recommended_role", "planner"}, {"requiresMultiAgent", true}}
            .dump()));
  if (whole.find("Subagent Role Overlay") != std::string::npos)
    return testing::openai_text_reply(Json{{"summary", "已完成这一步"}, {"approved", true}}.dump());
  if (asks_to_describe_a_picture(body)) {
    FakeReply held = FakeReply::json(testing::openai_json_answer("{}"));
    held.stall = true;
    return held;
  }
  if (!body.contains("tool_choice")) {
    constexpr char kTitle[] = "新用户的对话";
    return body.value("stream", false) ? testing::openai_text_reply(kTitle)
                                       : FakeReply::json(testing::openai_json_answer(kTitle));
  }
  const TurnPoint point = turn_point(body);
  if (asks(point, kMarkdownQuestion)) return testing::openai_text_reply(kMarkdownReply);
  if (asks(point, kKnowledgeQuestion)) {
    // The answer cites the anchor of the hit the search gave it.
    if (point.tool_results > 0) {
      const std::string anchor = anchor_of_hit(body, "May 5");
      return testing::openai_text_reply(
          std::string(kKnowledgeReply) + "\n\n" +
          Json{{"claim", kKnowledgeReply}, {"supportingAnchorIds", Json::array({anchor})}}.dump());
    }
    // The folder the person named with "#", as the prompt gives it.
    const std::string root = referenced_root(body);
    if (root.empty()) return testing::openai_text_reply("没有看到引用的资料。");
    const Json search{{"path", "knowledge://"}, {"rootPath", root}, {"query", "launch"}, {"retrievalMode", "lexical"}};
    return testing::openai_tool_call_reply("call_search", "Search", search.dump());
  }
  if (asks(point, kEchoQuestion)) {
    if (point.tool_results == 0)
      return testing::openai_tool_call_reply("call_find", "tool_search", R"({"query":"echo"})");
    if (point.tool_results == 1)
      return testing::openai_tool_call_reply("call_echo", "mcp__everything__echo", Json{{"message", kEchoText}}.dump());
    return testing::openai_text_reply("已回显。");
  }
  if (asks(point, kMemoryQuestion)) return testing::openai_text_reply("Tuesday.");
  if (asks(point, kRoutedQuestion)) return testing::openai_text_reply(kRoutedReply);
  // The turn that tells the model of the approved command's run.
  if (whole.find("listener-ok") != std::string::npos) return testing::openai_text_reply(kCommandFollowUpReply);
  if (asks(point, kCommandQuestion)) {
    if (point.tool_results == 0)
      return testing::openai_tool_call_reply("call_fetch", "shell", Json{{"command", command}}.dump());
    return testing::openai_text_reply(kCommandReply);
  }

  if (asks(point, kLongQuestion)) {
    // A long list, one item at a time, so the person can stop it midway.
    std::vector<std::string> events;
    for (int i = 1; i <= kLongItems; ++i)
      events.push_back(testing::openai_delta_event(
          {{"content", std::to_string(i) + ". 建议 " + std::to_string(i) + "：在固定时间发帖\n"}}));
    events.push_back(testing::openai_delta_event(Json::object(), "stop"));
    events.push_back(testing::openai_done_event());
    FakeReply reply = FakeReply::sse(std::move(events));
    reply.chunk_delay = std::chrono::milliseconds(200);
    return reply;
  }
  return testing::openai_text_reply("好的。");
}

// The chat requests of one turn, by its question, in order.
std::vector<Json> turn_requests(const testing::FakeOfficial& service, const char* question) {
  std::vector<Json> found;
  for (const auto& request : service.requests_to("/chat/completions")) {
    Json body = request.json();
    if (body.is_object() && body.contains("tool_choice") && asks(turn_point(body), question))
      found.push_back(std::move(body));
  }
  return found;
}

// The last message of a request as text.
std::string last_message(const Json& body) {
  const Json messages = body.value("messages", Json::array());
  return messages.empty() ? std::string() : content_text(messages.back().value("content", Json()));
}

TEST(NewUserWindow, SignsInChatsIndexesAFolderCallsAToolUsesAMemoryStopsAndStartsAgain) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  const fs::path folder = env.home() / ".zarvo" / "brand-docs";
  testing::write_file(folder / "kestrel-brief.md", "# Kestrel\n\nThe Kestrel launch is on May 5 in Hangzhou.\n");
  testing::write_file(folder / "checklist.txt", "Check the brand colours before posting.\n");
  // A picture, whose description the official service holds until the
  // page has seen the folder's run working.
  testing::write_file(folder / "moodboard.png", testing::png_bytes(128, 128, 7));
  // The page the approved command fetches; the shell the tool runs it with.
  const testing::CountingListener listener;
  const std::string command = "curl -s -m 5 " + listener.url();
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  service.script_chat_by([command](const Json& body) { return model_answer(body, command); });
  // A first start: signed out, the official service as the default model.
  AppStore store = testing::initial_local_store();
  store.settings["zarvo_official_base_url"] = service.base_url();
  build_official_ai_source(store.settings, {}, true);
  // The visual model of the official account's route, as chosen in 设置.
  store.settings[settings_key::kVisualIndexModel] = "zarvo-vision";
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  const fs::path inbox = env.home() / ".zarvo" / "spaces" / "default" / "inbox";
  const std::string mcp_server =
      std::string(ZARVO_MCP_FIXTURES) + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  Json setup{{"phone", kPhone},
             {"folder", folder.string()},
             {"folderFiles", 3},
             {"mcpArgs", {mcp_server, "stdio"}},
             {"markdownQuestion", kMarkdownQuestion},
             {"knowledgeQuestion", kKnowledgeQuestion},
             {"knowledgeReply", kKnowledgeReply},
             {"echoQuestion", kEchoQuestion},
             {"memory", kMemory},
             {"memoryQuestion", kMemoryQuestion},
             {"longQuestion", kLongQuestion},
             {"itemsBeforeStop", kItemsBeforeStop},
             {"commandQuestion", kCommandQuestion},
             {"commandFollowUpReply", kCommandFollowUpReply},
             {"routedQuestion", kRoutedQuestion},
             {"routedReply", kRoutedReply}};
  testing::write_file(inbox / "setup.json", setup.dump());

  std::future<testing::WindowRun> running = std::async(std::launch::async, [&env] {
    return testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=new-user", 240);
  });
  testing::deliver_sms_code(service, kPhone, inbox / "sms.txt", running);
  while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (!testing::home_logs_hold(env, "scope=new-user event=index-working")) continue;
    service.release_chat();
    break;
  }
  testing::WindowRun run = running.get();
  service.release_chat();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the new user's way is not checked";
  EXPECT_EQ(result["step"], "done") << line;

  // First start and sign-in.
  EXPECT_EQ(result["opened"], "对话") << line;
  EXPECT_EQ(result["signInNotice"], true) << line;
  EXPECT_EQ(result["signedIn"], "状态：已登录") << line;
  EXPECT_EQ(result["noticeAfterSignIn"], false) << line;

  // The Markdown reply is shown as markup, none of its marks as text.
  EXPECT_EQ(result["markdownTurnEnded"], true) << line;
  Json& markdown = result["markdown"];
  EXPECT_EQ(markdown["heading"], "我能做的事") << line;
  EXPECT_EQ(markdown["strong"], Json::array({"对话", "知识库"})) << line;
  EXPECT_EQ(markdown["items"], 2) << line;
  EXPECT_EQ(markdown["code"], "代码") << line;
  EXPECT_EQ(markdown["rawMarks"], false) << line;
  ASSERT_TRUE(result["session"].is_string()) << line;

  // The folder registered, its run shown while it worked, then every file
  // found, parsed and cut into anchors.
  EXPECT_EQ(result["sourceAnswer"], "已登记“Brand Docs”，共 3 个文件") << line;
  EXPECT_EQ(result["sawWorking"], true) << line;
  EXPECT_GE(visual_requests(service), 1u) << line;
  EXPECT_EQ(result["indexIdle"], true) << line;
  EXPECT_EQ(result["indexSettled"], true) << line;
  EXPECT_EQ(result["phaseAtEnd"], "已结束") << line;
  Json& scope = result["scope"];
  ASSERT_TRUE(scope.is_object()) << line;
  EXPECT_EQ(scope["files"], "3 个文件") << line;
  for (const Json& lane : scope["lanes"]) {
    if (lane["lane"] == "discovery" || lane["lane"] == "canonical_parse") {
      EXPECT_EQ(lane["count"], "3 / 3") << line;
    }
    if (lane["lane"] == "discovery" || lane["lane"] == "canonical_parse" || lane["lane"] == "text_index" ||
        lane["lane"] == "citation_anchor") {
      EXPECT_EQ(lane["status"], "完成") << line;
    }
  }

  // The plain chat's question: the model searched the folder, the card sums
  // the search up, the next request carried the hit with its anchors, and
  // the reply's citation of that anchor opens its quote.
  EXPECT_EQ(result["pickerKind"], "文档源 · 3 个文件") << line;
  EXPECT_EQ(result["knowledgeChip"], "Brand Docs") << line;
  EXPECT_EQ(result["draftAfterPick"], "") << line;
  EXPECT_EQ(result["pickerClosed"], true) << line;
  EXPECT_EQ(result["chipsAfterSend"], 0) << line;
  EXPECT_EQ(result["knowledgeTurnEnded"], true) << line;
  EXPECT_EQ(result["sameSession"], true) << line;
  ASSERT_EQ(result["knowledgeTools"].size(), 1u) << line;
  ASSERT_TRUE(result["knowledgeTools"][0]["head"].is_string()) << line;
  EXPECT_NE(result["knowledgeTools"][0]["head"].get<std::string>().find("完成"), std::string::npos) << line;
  EXPECT_EQ(result["knowledgeTools"][0]["target"], "launch") << line;
  EXPECT_EQ(result["knowledgeTools"][0]["count"], "1 条结果") << line;
  EXPECT_NE(result["knowledgeTools"][0]["output"].get<std::string>().find("May 5"), std::string::npos) << line;
  ASSERT_TRUE(result["knowledgeReply"].is_string()) << line;
  EXPECT_EQ(result["knowledgeReply"].get<std::string>().rfind(kKnowledgeReply, 0), 0u) << line;
  EXPECT_EQ(result["citations"], Json::array({"kestrel-brief.md · 第 3 行"})) << line;
  EXPECT_TRUE(result["quoteError"].is_null()) << line;
  EXPECT_EQ(result["quote"], "The Kestrel launch is on May 5 in Hangzhou.") << line;
  ASSERT_TRUE(result["quoteHead"].is_string()) << line;
  EXPECT_NE(result["quoteHead"].get<std::string>().find("kestrel-brief.md"), std::string::npos) << line;
  const std::vector<Json> knowledge = turn_requests(service, kKnowledgeQuestion);
  ASSERT_EQ(knowledge.size(), 2u);
  // The folder named with "#" reached the model as the person's reference.
  EXPECT_EQ(referenced_root(knowledge[0]), folder.string());
  const std::string hit = last_message(knowledge[1]);
  const Json searched = Json::parse(hit, nullptr, false).value("data", Json());
  EXPECT_EQ(searched.value("scopeKind", ""), "document-source") << hit;
  EXPECT_NE(hit.find("The Kestrel launch is on May 5 in Hangzhou."), std::string::npos) << hit;
  EXPECT_NE(hit.find("supportingAnchorIds"), std::string::npos) << hit;
  EXPECT_NE(hit.find("kestrel-brief.md"), std::string::npos) << hit;
  // The reply cited the anchor the search gave.
  EXPECT_FALSE(anchor_of_hit(knowledge[1], "May 5").empty()) << hit;

  // The MCP server switched on through the dialog, then its echo tool found
  // by the tool search and called from the chat; the next request carried
  // the echoed text.
  EXPECT_EQ(result["mcpDialogProgram"], "node") << line;
  ASSERT_TRUE(result["mcpStatus"].is_string()) << line;
  EXPECT_EQ(result["mcpStatus"].get<std::string>().rfind("已连接", 0), 0u) << line;
  EXPECT_TRUE(result["mcpNotice"].is_null()) << line;
  EXPECT_EQ(result["echoTurnEnded"], true) << line;
  Json& echo_tools = result["echoTools"];
  ASSERT_EQ(echo_tools.size(), 2u) << line;
  EXPECT_EQ(echo_tools[0]["head"], "查找工具 · 完成") << line;
  EXPECT_EQ(echo_tools[1]["head"], "echo（MCP · everything） · 完成") << line;
  EXPECT_NE(echo_tools[1]["output"].get<std::string>().find(std::string("Echo: ") + kEchoText), std::string::npos)
      << line;
  // The card says what the tool answered, without opening the raw result.
  ASSERT_TRUE(echo_tools[1]["answer"].is_string()) << line;
  EXPECT_NE(echo_tools[1]["answer"].get<std::string>().find(std::string("Echo: ") + kEchoText), std::string::npos)
      << line;
  EXPECT_EQ(result["echoReply"], "已回显。") << line;
  const std::vector<Json> echo = turn_requests(service, kEchoQuestion);
  ASSERT_EQ(echo.size(), 3u);
  EXPECT_NE(last_message(echo[2]).find(std::string("Echo: ") + kEchoText), std::string::npos) << last_message(echo[2]);

  // The memory added in the view reached the question's prompt.
  EXPECT_EQ(result["memoryAdded"], true) << line;
  EXPECT_EQ(result["memoryTurnEnded"], true) << line;
  EXPECT_EQ(result["memoryReply"], "Tuesday.") << line;
  const std::vector<Json> memory = turn_requests(service, kMemoryQuestion);
  ASSERT_EQ(memory.size(), 1u);
  const std::string system = content_text(memory[0]["messages"][0].value("content", Json()));
  const size_t recall = system.find("Long-term memory recall:");
  ASSERT_NE(recall, std::string::npos) << system;
  EXPECT_NE(system.find(kMemory, recall), std::string::npos) << system;

  // The long reply stopped midway: the notice under what was shown, nothing after it.
  EXPECT_EQ(result["streamed"], true) << line;
  EXPECT_EQ(result["stoppedNotice"], true) << line;
  EXPECT_GE(result["itemsBeforeStop"].get<int>(), kItemsBeforeStop) << line;
  EXPECT_GE(result["itemsAfterStop"].get<int>(), result["itemsBeforeStop"].get<int>()) << line;
  EXPECT_LT(result["itemsAfterStop"].get<int>(), kLongItems) << line;
  EXPECT_EQ(result["lastKinds"], Json::array({"user", "assistant", "notice"})) << line;
  EXPECT_EQ(result["userMessages"],
            Json::array({kMarkdownQuestion, kKnowledgeQuestion, kEchoQuestion, kMemoryQuestion, kLongQuestion}))
      << line;

  // The session keeps the stopped reply as it was shown, marked as stopped.
  auto messages = read_session_file_messages(env.app_data() / "zarvo-state.json", result["session"].get<std::string>());
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_FALSE(messages->empty());
  const ChatMessageRecord& stopped = messages->back();
  EXPECT_EQ(stopped.role, "assistant");
  EXPECT_EQ(stopped.metadata, std::optional<Json>(Json{{"stopped", true}}));
  EXPECT_EQ(stopped.content.rfind("1. 建议 1：在固定时间发帖\n", 0), 0u) << stopped.content;

  // The command approved on its card ran once, its card shows the output,
  // and the model heard of it.
  EXPECT_EQ(result["commandTurnEnded"], true) << line;
  EXPECT_EQ(result["commandCardShown"], true) << line;
  ASSERT_TRUE(result["commandPreview"].is_string()) << line;
  EXPECT_NE(result["commandPreview"].get<std::string>().find("curl"), std::string::npos) << line;
  EXPECT_EQ(result["commandCardGone"], true) << line;
  EXPECT_EQ(result["commandRan"], true) << line;
  EXPECT_EQ(result["commandStatus"], "完成") << line;
  EXPECT_EQ(result["commandOutput"], "listener-ok") << line;
  EXPECT_EQ(result["commandFollowUp"], true) << line;
  EXPECT_EQ(listener.hits(), 1);
  ASSERT_TRUE(result["commandSession"].is_string()) << line;
  EXPECT_NE(result["commandSession"], result["session"]) << line;

  // The routed query ran its team as children; their reviews wait in 团队.
  EXPECT_EQ(result["routedOn"], true) << line;
  EXPECT_EQ(result["realOn"], true) << line;
  EXPECT_EQ(result["routedReply"], true) << line;
  EXPECT_EQ(result["subagentRoles"], Json::array({"planner", "researcher", "reviewer"})) << line;
  EXPECT_EQ(result["decisionsShown"], true) << line;
  EXPECT_EQ(result["teamCount"], "3") << line;

  // Started again on the same home: still signed in, the session listed and
  // opened with its turns, the stopped reply as it was shown and marked as
  // stopped, the citation still opening its quote.
  setup["session"] = result["session"];
  setup["commandSession"] = result["commandSession"];
  testing::write_file(inbox / "setup.json", setup.dump());
  testing::WindowRun again = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=new-user-again");
  ASSERT_EQ(again.status, 0) << again.output << again.errors;
  Json reopened = again.result;
  ASSERT_TRUE(reopened.is_object()) << again.output << again.errors;
  const std::string& again_line = again.line;
  EXPECT_EQ(reopened["step"], "done") << again_line;
  EXPECT_EQ(reopened["signInNotice"], false) << again_line;
  EXPECT_EQ(reopened["listed"], true) << again_line;
  EXPECT_EQ(reopened["opened"], true) << again_line;
  EXPECT_EQ(reopened["headingAgain"], "我能做的事") << again_line;
  Json& users = reopened["userMessages"];
  ASSERT_TRUE(users.is_array()) << again_line;
  ASSERT_FALSE(users.empty()) << again_line;
  EXPECT_EQ(users.front(), kMarkdownQuestion) << again_line;
  EXPECT_EQ(users.back(), kLongQuestion) << again_line;
  EXPECT_EQ(reopened["lastKinds"], Json::array({"user", "assistant", "notice"})) << again_line;
  EXPECT_EQ(reopened["stoppedText"], result["stoppedText"]) << again_line;
  EXPECT_EQ(reopened["notices"], Json::array({"已停止生成"})) << again_line;
  // Read back, the search's card is rebuilt from its stored result, so the
  // citation names its lines as it did before the restart.
  EXPECT_EQ(reopened["citation"], "kestrel-brief.md · 第 3 行") << again_line;
  EXPECT_EQ(reopened["quote"], "The Kestrel launch is on May 5 in Hangzhou.") << again_line;
  // The tool cards come back from the stored results: the search, the tool
  // search and the echo, the echo's answer on its card.
  Json heads = reopened["cardHeads"];
  ASSERT_TRUE(heads.is_array()) << again_line;
  ASSERT_EQ(heads.size(), 3u) << again_line;
  EXPECT_EQ(heads[0], result["knowledgeTools"][0]["head"]) << again_line;
  EXPECT_EQ(heads[1], "查找工具 · 完成") << again_line;
  EXPECT_EQ(heads[2], "echo（MCP · everything） · 完成") << again_line;
  ASSERT_TRUE(reopened["cardAnswers"][2].is_string()) << again_line;
  EXPECT_NE(reopened["cardAnswers"][2].get<std::string>().find(std::string("Echo: ") + kEchoText), std::string::npos)
      << again_line;
  // The command's chat shows its run as it ended.
  EXPECT_EQ(reopened["commandOpened"], true) << again_line;
  EXPECT_EQ(reopened["commandStatus"], "完成") << again_line;
  EXPECT_EQ(reopened["commandOutput"], "listener-ok") << again_line;
  bool tuesday = false;
  for (const Json& reply : reopened["replies"]) tuesday = tuesday || reply == "Tuesday.";
  EXPECT_TRUE(tuesday) << again_line;
}

}  // namespace
}  // namespace zarvo
