// The real window under Xvfb: the embedded entry page loads from the program,
// a script in the page completes an ipc_invoke round trip, a clipboard round
// trip and receives an event from the back end, the session records panel
// lists a stored session's records, the start-up migration dialog runs the
// upgrade of a loose manuscript, the chat view talks to the scripted model
// provider through a signed-in store and opens a file a tool call names in
// its file panel, the space switcher, the Archives view
// and the Automation view change the back end's data and follow its events,
// the page runs no script written into it, and the screenshot of the screen
// is not blank.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "json/json_write.h"
#include "support/fake_official.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/official_home.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Session "s-window" with two transcript records and one tool result, in a
// store signed in to the scripted provider. Its times are older than any
// session the chat view makes during the test.
constexpr char kWindowAccessToken[] = "at-window-7f3c9e1d";
constexpr char kWindowOfficialKey[] = "sk-window-official-5a8b2c";
constexpr char kWindowOwnKey[] = "sk-window-own-9d4e6f";

// A port on 127.0.0.1 that nothing listens on now: the system picks it.
int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void write_store_with_session_records(const testing::TempEnv& env, testing::FakeProvider& provider, int daemon_port) {
  const fs::path store_path = env.app_data() / "zarvo-state.json";
  testing::write_official_chat_store(env, provider);
  AppStore store = load_app_store(store_path);
  store.chat_sessions.push_back(
      ChatSessionRecord{.id = "s-window", .title = "window", .created_at = "1000", .updated_at = "1001"});
  store.session_transcript_records.push_back(
      SessionTranscriptRecord{"transcript-1", "s-window", "message", "user", "第一条记录", nullptr, 1000});
  store.session_transcript_records.push_back(
      SessionTranscriptRecord{"transcript-2", "s-window", "message", "assistant", "second record", nullptr, 2000});
  SessionToolResultRecord tool;
  tool.id = "tool-result-1";
  tool.session_id = "s-window";
  tool.created_at = tool.updated_at = 3000;
  store.session_tool_results.push_back(tool);
  mark_session_records_whole(store, "s-window");
  // Secrets no view may show: the official session's token and key, and a
  // key of the user's own.
  store.settings["zarvo_auth_session_json"] =
      Json{{"accessToken", kWindowAccessToken}, {"apiKey", kWindowOfficialKey}}.dump();
  store.settings["api_key"] = kWindowOwnKey;
  // Sessions an earlier run saved: headers, messages and one file each.
  for (const auto& [id, title, updated, messages, starred] :
       {std::tuple{"s-saved-a", "保存的会话甲", "1700000000100", 10, false},
        std::tuple{"s-saved-b", "保存的会话乙", "1700000000200", 2, true},
        std::tuple{"s-saved-c", "旧会话丙", "1700000000300", 2, false}}) {
    ChatSessionRecord header{.id = id, .title = title, .created_at = updated, .updated_at = updated};
    header.starred = starred;
    store.chat_sessions.push_back(header);
    for (int n = 0; n < messages; ++n) {
      ChatMessageRecord message;
      message.id = std::string(id) + "-m" + std::to_string(n);
      message.session_id = id;
      message.role = n % 2 == 0 ? "user" : "assistant";
      message.content = "message " + std::to_string(n) + " of " + id;
      message.created_at = std::to_string(1700000000000 + n);
      store.chat_messages.push_back(message);
    }
    mark_session_records_whole(store, id);
  }
  // The settings start the local assistant service on this port.
  store.assistant_state.port = daemon_port;
  testing::write_file(store_path, record_text(store));
}

testing::FakeReply text_reply(const char* text) {
  return testing::FakeReply::sse({testing::openai_delta_event({{"content", text}}),
                                  testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()});
}

// The chat view's turns in order: a listing of the workspace, a streamed
// reply holding markup, the session's title, a reply that stalls after its
// first words, then a refusal; then a saved session continued, and a
// message with attachments.
std::vector<testing::FakeReply> chat_replies() {
  std::vector<std::string> events;
  for (const char* piece : {"你好，", "<img src=x onerror=\"window.__chatBreach=true\">", "这是回答。"})
    events.push_back(testing::openai_delta_event({{"content", piece}}));
  events.push_back(testing::openai_delta_event(Json::object(), "stop"));
  events.push_back(testing::openai_done_event());
  testing::FakeReply reply = testing::FakeReply::sse(std::move(events));
  reply.chunk_delay = std::chrono::milliseconds(20);
  testing::FakeReply slow = testing::FakeReply::sse({testing::openai_delta_event({{"content", "开始"}})});
  slow.stall = true;
  return {testing::openai_tool_call_reply("call_list", "List", "{\"path\":\"workspace://\"}"),
          reply,
          testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"窗口测试会话\"}")),
          slow,
          testing::FakeReply::error(400, "{\"error\":{\"message\":\"model refused the request\"}}"),
          text_reply("继续的回答。"),
          text_reply("收到附件。")};
}

const char* const kWindowNote = "窗口笔记的第一行\n<b>不是标记</b>\n";
// A PNG image of one pixel.
const std::string kWindowImage(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
    "\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0\xf0\x1f\x00\x05"
    "\x05\x02\x00\x5f\xc8\xf1\xd2\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// The file panel opened from the files a tool call names: the workspace
// file's name, kind, size and text, the buttons a text file has, a download
// into the download folder, and the refusal of a path leaving the workspace.
void check_file_panel(const Json& files) {
  const std::string line = files.dump();
  EXPECT_EQ(files["references"], Json::array({"workspace://notes/窗口笔记.txt", "workspace://../outside.txt",
                                              "workspace://notes/窗口图.png"}))
      << line;
  EXPECT_EQ(files["title"], "窗口笔记.txt") << line;
  EXPECT_EQ(files["facts"], "text · " + std::to_string(std::string(kWindowNote).size()) + " B") << line;
  EXPECT_EQ(files["text"], kWindowNote) << line;
  EXPECT_EQ(files["buttons"], Json::array({"另存为", "下载", "在文件夹中显示"})) << line;
  ASSERT_TRUE(files["downloaded"].is_string()) << line;
  const std::string downloaded = files["downloaded"].get<std::string>();
  const std::string prefix = "已保存到 ";
  ASSERT_EQ(downloaded.rfind(prefix, 0), 0u) << line;
  const fs::path target = downloaded.substr(prefix.size());
  EXPECT_EQ(target.filename(), "窗口笔记.txt") << line;
  EXPECT_EQ(testing::read_file(target), kWindowNote) << line;
  EXPECT_EQ(files["refused"], "虚拟路径不安全") << line;
  // The image loads through the window's asset scheme, pixels and all.
  EXPECT_EQ(files["image"], (Json{{"asset", true}, {"width", 1}})) << line;
  EXPECT_EQ(files["imageButtons"], Json::array({"另存为", "下载", "复制图片", "在文件夹中显示"})) << line;
  EXPECT_EQ(files["copied"], "图片已复制") << line;
}

// What the chat view showed, and what the back end kept of it.
void check_chat(Json chat, const fs::path& store_path, const testing::FakeProvider& provider) {
  const std::string line = chat.dump();
  ASSERT_TRUE(chat["sessionId"].is_string()) << line;
  const std::string session = chat["sessionId"].get<std::string>();
  EXPECT_EQ(session.rfind("session-", 0), 0u) << line;
  EXPECT_EQ(chat["user"], Json::array({"你好，窗口"})) << line;
  // The markup in the reply is shown as the text it is.
  EXPECT_EQ(chat["reply"], Json::array({"你好，<img src=x onerror=\"window.__chatBreach=true\">这是回答。"})) << line;
  EXPECT_EQ(chat["markup"], 0) << line;
  EXPECT_EQ(chat["breach"], false) << line;
  EXPECT_EQ(chat["title"], "窗口测试会话") << line;
  // Markdown: the heading and the web link stay, the image tag and the
  // script link are gone and nothing ran; the copy button fills the
  // clipboard, and the link opens outside the window.
  Json& markdown = chat["markdown"];
  EXPECT_EQ(markdown["heading"], "小结") << line;
  EXPECT_EQ(markdown["images"], 0) << line;
  EXPECT_EQ(markdown["links"], Json::array({"http://127.0.0.1:9/doc"})) << line;
  EXPECT_EQ(markdown["scriptLinks"], 0) << line;
  EXPECT_EQ(markdown["code"], "console.log(\"复制我\");\n") << line;
  EXPECT_EQ(markdown["copied"], "已复制") << line;
  EXPECT_EQ(markdown["clipboard"], (Json{{"ok", true}, {"value", "console.log(\"复制我\");"}})) << line;
  EXPECT_EQ(markdown["stayed"], true) << line;
  EXPECT_EQ(markdown["breach"], false) << line;
  // The listing ran as a tool call of the turn, shown with its output.
  ASSERT_EQ(chat["tools"].size(), 1u) << line;
  EXPECT_EQ(chat["tools"][0]["head"], "应用资源 · 完成") << line;
  EXPECT_NE(chat["tools"][0]["output"].get<std::string>().find("\"manuscripts\""), std::string::npos) << line;
  EXPECT_EQ(chat["firstErrors"], Json::array()) << line;
  EXPECT_EQ(chat["errors"], Json::array()) << line;
  check_file_panel(chat["files"]);
  EXPECT_EQ(chat["approvals"], Json::parse(R"([{"shown":true,"answer":"用户已确认执行"},
                                               {"shown":true,"answer":"用户已取消执行"}])"))
      << line;
  EXPECT_EQ(chat["streamingBeforeStop"], true) << line;
  EXPECT_EQ(chat["stopped"], "已停止生成") << line;
  EXPECT_EQ(chat["stopButtonGone"], true) << line;
  EXPECT_EQ(chat["stoppedReply"], Json::array({"开始"})) << line;
  ASSERT_TRUE(chat["stopSessionId"].is_string()) << line;
  const std::string stopped = chat["stopSessionId"].get<std::string>();
  EXPECT_NE(stopped, session);
  // The refused turn shows exactly the message of its error event, and ends.
  Json& failure = chat["failure"];
  ASSERT_EQ(failure["events"].size(), 1u) << line;
  ASSERT_TRUE(failure["events"][0].is_string()) << line;
  EXPECT_NE(failure["events"][0], "") << line;
  EXPECT_EQ(failure["shown"], failure["events"]) << line;
  EXPECT_EQ(failure["stopButtonGone"], true) << line;
  ASSERT_GE(chat["sessions"].size(), 3u) << line;
  // The stopped turn stores what it showed once it has ended, which may
  // come after the refused turn's session was made: the two newest are
  // those sessions in either order.
  EXPECT_TRUE(chat["sessions"][0] == stopped || chat["sessions"][1] == stopped) << line;
  EXPECT_NE(chat["sessions"][0], chat["sessions"][1]) << line;
  EXPECT_EQ(chat["sessions"][2], session) << line;

  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/zarvo/v1/chat/completions");
  EXPECT_NE(requests[0].body.find("你好，窗口"), std::string::npos);
  EXPECT_NE(requests[3].body.find("写一篇长文"), std::string::npos);

  auto messages = read_session_file_messages(store_path, session);
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[0].content, "你好，窗口");
  EXPECT_EQ((*messages)[1].content, "你好，<img src=x onerror=\"window.__chatBreach=true\">这是回答。");
  // Each click's answer reached the back end as the user's confirmation.
  auto entries = load_session_file_entries(store_path, session);
  ASSERT_TRUE(entries.ok()) << entries.error();
  Json confirmations = Json::object();
  for (const SessionFileEntry& entry : *entries) {
    Json value = Json::parse(session_file_entry_text(entry));
    if (value.value("type", "") == "toolResult" && value.value("toolName", "") == "confirmation")
      confirmations[value.value("callId", "")] = value.value("resultText", "");
  }
  EXPECT_EQ(confirmations, (Json{{"call-window-approve", "User confirmed tool execution"},
                                 {"call-window-reject", "User cancelled tool execution"}}));

  // The stopped turn keeps its question and the part of the reply it showed,
  // marked as stopped, and closes its run.
  auto stopped_messages = read_session_file_messages(store_path, stopped);
  ASSERT_TRUE(stopped_messages.ok()) << stopped_messages.error();
  ASSERT_EQ(stopped_messages->size(), 2u);
  EXPECT_EQ((*stopped_messages)[0].content, "写一篇长文");
  EXPECT_EQ((*stopped_messages)[1].content, "开始");
  EXPECT_EQ((*stopped_messages)[1].metadata, std::optional<Json>(Json{{"stopped", true}}));
  AppStore store = load_app_store(store_path);
  size_t runs = 0;
  for (const AgentRunRecord& run : store.agent_runs) {
    if (run.session_id != stopped) continue;
    ++runs;
    EXPECT_EQ(run.status, "cancelled");
  }
  EXPECT_EQ(runs, 1u);
}

// The saved sessions as the chat view showed them and what the back end kept.
void check_saved_sessions(const Json& saved, const testing::TempEnv& env, const testing::FakeProvider& provider) {
  const std::string line = saved.dump();
  EXPECT_EQ(saved["listed"], Json::array({"s-saved-c", "s-saved-b", "s-saved-a", "s-window"})) << line;
  EXPECT_EQ(saved["starred"], Json::array({"s-saved-b"})) << line;
  EXPECT_EQ(saved["openedTitle"], "保存的会话甲") << line;
  Json users = Json::array(), replies = Json::array();
  for (int n = 0; n < 10; ++n)
    (n % 2 == 0 ? users : replies).push_back("message " + std::to_string(n) + " of s-saved-a");
  EXPECT_EQ(saved["opened"], (Json{{"users", users}, {"replies", replies}})) << line;
  EXPECT_EQ(saved["usage"].get<std::string>().rfind("约 ", 0), 0u) << line;
  EXPECT_NE(saved["usage"].get<std::string>().find(" tokens / 阈值 256000"), std::string::npos) << line;
  EXPECT_EQ(saved["compaction"].get<std::string>().rfind("已归档 ", 0), 0u) << line;
  EXPECT_EQ(saved["continued"], (Json{{"id", "s-saved-a"}, {"lastReply", "继续的回答。"}})) << line;
  EXPECT_EQ(saved["searched"], Json::array({"s-saved-b"})) << line;
  EXPECT_EQ(saved["renameStartsWith"], "保存的会话乙") << line;
  EXPECT_NE(saved["renamed"].get<std::string>().find("改名的会话"), std::string::npos) << line;
  EXPECT_EQ(saved["archivedGone"], true) << line;
  EXPECT_TRUE(saved["archivedListed"].is_string()) << line;
  EXPECT_EQ(saved["restored"], true) << line;
  EXPECT_EQ(saved["question"], "删除会话“旧会话丙”？此操作无法撤销。") << line;
  EXPECT_EQ(saved["beforeConfirm"], true) << line;
  EXPECT_EQ(saved["deleted"], true) << line;
  EXPECT_EQ(saved["listError"], nullptr) << line;
  EXPECT_EQ(saved["attachError"], nullptr) << line;
  Json chips = saved["chips"];
  std::sort(chips.begin(), chips.end(), [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
  EXPECT_EQ(chips, Json::parse(R"([{"kind":"文本","name":"窗口文档.txt","thumbnail":false},
                                   {"kind":"图片","name":"粘贴图.png","thumbnail":true}])"))
      << line;
  EXPECT_EQ(saved["chipsAfterSend"], 0) << line;
  EXPECT_NE(saved["sentFiles"].get<std::string>().find("窗口文档.txt"), std::string::npos) << line;

  // The continued turn carried the saved conversation; the last one its message.
  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_GE(requests.size(), 2u);
  const std::string& continued = requests[requests.size() - 2].body;
  EXPECT_NE(continued.find("继续保存的会话"), std::string::npos);
  EXPECT_NE(continued.find("message 9 of s-saved-a"), std::string::npos);
  EXPECT_NE(requests.back().body.find("请看附件"), std::string::npos);

  // After the run: the rename and the restore hold, the deleted session is
  // gone, and both attachments were committed by the send.
  AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  std::map<std::string, ChatSessionRecord> sessions;
  for (const ChatSessionRecord& session : store.chat_sessions) sessions[session.id] = session;
  ASSERT_TRUE(sessions.contains("s-saved-b"));
  EXPECT_EQ(sessions["s-saved-b"].title, "改名的会话");
  EXPECT_FALSE(sessions["s-saved-b"].archived);
  EXPECT_FALSE(sessions.contains("s-saved-c"));
  EXPECT_FALSE(fs::exists(env.app_data() / "sessions" / "s-saved-c.jsonl"));
  std::vector<fs::path> registries;
  for (const auto& entry : fs::recursive_directory_iterator(env.home()))
    if (entry.path().filename() == "registry.json" && entry.path().parent_path().filename() == "chat-attachments")
      registries.push_back(entry.path());
  ASSERT_EQ(registries.size(), 1u);
  Json registry = Json::parse(testing::read_file(registries[0]));
  // The stored copies carry a time before the names the person gave.
  std::vector<std::string> committed;
  for (const Json& entry : registry) {
    if (entry.value("lifecycle", "") != "committed") continue;
    std::string name = entry.value("name", "");
    committed.push_back(name.substr(name.find('-') + 1));
  }
  std::sort(committed.begin(), committed.end());
  EXPECT_EQ(committed, (std::vector<std::string>{"窗口文档.txt", "粘贴图.png"})) << registry.dump();
}

// The frame's space switcher against the back end: the space made there is
// active at once, a switch made elsewhere shows in it, choosing, renaming and
// deleting go through, each change announced once, and after the deletion
// the store keeps the default space active and nothing of the deleted one,
// whose folder is gone while the default space's stays.
void check_space_switcher(const Json& spaces, const testing::TempEnv& env) {
  const std::string line = spaces.dump();
  EXPECT_EQ(spaces["error"], nullptr) << line;
  EXPECT_EQ(spaces["before"], (Json{{"id", "default"}, {"name", "默认空间"}})) << line;
  ASSERT_TRUE(spaces["created"].is_object() && spaces["created"]["id"].is_string()) << line;
  const std::string id = spaces["created"]["id"].get<std::string>();
  EXPECT_EQ(id.rfind("space-", 0), 0u) << line;
  EXPECT_EQ(spaces["created"]["name"], "窗口空间") << line;
  EXPECT_EQ(spaces["formGone"], true) << line;
  EXPECT_EQ(spaces["activeAfterCreate"], id) << line;
  EXPECT_EQ(spaces["followed"], spaces["before"]) << line;
  EXPECT_EQ(spaces["activeAfterChoice"], id) << line;
  EXPECT_EQ(spaces["renameStartsWith"], "窗口空间") << line;
  EXPECT_EQ(spaces["renamed"], (Json{{"id", id}, {"name", "窗口空间·新名"}})) << line;
  EXPECT_EQ(spaces["question"], "删除空间“窗口空间·新名”及其文件夹中的全部内容？此操作无法撤销。") << line;
  EXPECT_EQ(spaces["afterDelete"], spaces["before"]) << line;
  EXPECT_EQ(spaces["options"], Json::array({"default"})) << line;
  EXPECT_EQ(spaces["activeAfterDelete"], "default") << line;
  const Json to_new{{"spaceId", id}, {"activeSpaceId", id}};
  const Json to_default{{"spaceId", "default"}, {"activeSpaceId", "default"}};
  const Json renamed{{"spaceId", id}, {"activeSpaceId", id}, {"spaceName", "窗口空间·新名"}, {"changeType", "rename"}};
  EXPECT_EQ(spaces["events"], Json::array({to_new, to_default, to_new, renamed, to_default})) << line;
  AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  EXPECT_EQ(store.active_space_id, "default");
  for (const SpaceRecord& space : store.spaces) EXPECT_NE(space.id, id);
  const fs::path spaces_dir = env.home() / ".zarvo" / "spaces";
  EXPECT_TRUE(fs::is_directory(spaces_dir / "default"));
  EXPECT_FALSE(fs::exists(spaces_dir / id));
}

// The migration dialog showed what start-up found, followed the run's stages
// with their titles and progress to the completion message and closed; the
// manuscript became a package.
void check_migration_dialog(const Json& migration, const fs::path& manuscripts) {
  const std::string line = migration.dump();
  EXPECT_EQ(migration["before"],
            (Json{{"title", "数据迁移"}, {"message", "检测到 1 个旧版 Markdown 稿件，需要自动升级成稿件文件夹。"}}))
      << line;
  EXPECT_EQ(migration["steps"], Json::parse(R"([["准备迁移",0.02],["准备迁移",0.05],["检查当前工作区",0.24],
                                               ["升级工程文件",0.62],["保存新版数据",0.9],["迁移完成",null]])"))
      << line;
  EXPECT_EQ(migration["done"],
            (Json{{"title", "迁移完成"},
                  {"message", "旧稿件工程升级完成。已升级 1 个 Markdown 稿件，跳过 0 个已有同名工程的文件。"}}))
      << line;
  EXPECT_EQ(migration["closed"], true) << line;
  EXPECT_FALSE(fs::exists(manuscripts / "窗口稿件.md"));
  EXPECT_TRUE(fs::is_regular_file(manuscripts / "窗口稿件" / "manifest.json"));
}

// The window's main loop runs while the back end builds its state: the page
// loads meanwhile, and the calls it makes then wait and are answered once the
// state is built and the setup hook ran. The state is held here by the first
// run's request for the official default models, which the fake service never
// answers, so the start goes on only after its budget of 10 seconds.
TEST(Window, ThePageLoadsWhileTheStateIsBuiltAndItsCallsAreAnsweredOnceItIs) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeOfficial service;
  service.stall("/ai/default-models");
  testing::write_official_home(env, service.base_url());
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=early-page");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  ASSERT_FALSE(service.requests_to("/ai/default-models").empty()) << "the start did not ask for the default models";
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  // The page had loaded long before the back end first answered it (the
  // state waited the whole budget), and the switcher's list, asked for by the
  // page's first script, came once the state was there and was the one the
  // switcher showed.
  ASSERT_TRUE(result["loadedBeforeMs"].is_number()) << run.line;
  EXPECT_GE(result["loadedBeforeMs"].get<double>(), 1000) << run.line;
  EXPECT_EQ(result["space"], "default") << run.line;
  EXPECT_EQ(result["options"], Json::array({"默认空间"})) << run.line;
  EXPECT_EQ(result["firstListingTaken"], true) << run.line;
}

#ifdef ZARVO_FIRST_REPLY_PROBE
// The window figures note the first answer the window gives its page with a
// library preloaded before the program, which then hands the answer on to
// WebKit. The window module opens WebKit itself, out of the preloaded
// library's plain reach: the page must still get every answer, a value and
// an error, and the time of the first is noted.
TEST(Window, TheFirstReplyProbeHandsEveryAnswerOnToThePage) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path mark = env.root() / "first-reply.txt";
  // Read by the run's shell and everything it starts, this test's own process
  // long since loaded.
  ASSERT_EQ(::setenv("LD_PRELOAD", ZARVO_FIRST_REPLY_PROBE, 1), 0);
  ASSERT_EQ(::setenv("ZARVO_BENCH_FIRST_REPLY_FILE", mark.c_str(), 1), 0);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=first-reply-probe");
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("ZARVO_BENCH_FIRST_REPLY_FILE");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  EXPECT_EQ(result["versionOk"], true) << run.line;
  EXPECT_EQ(result["versionKind"], "string") << run.line;
  EXPECT_EQ(result["unknownOk"], false) << run.line;
  EXPECT_TRUE(result["unknownError"].is_string() && !result["unknownError"].get<std::string>().empty()) << run.line;
  const std::string noted = testing::read_file(mark);
  EXPECT_FALSE(noted.empty()) << "no first reply was noted";
  EXPECT_EQ(noted.find_first_not_of("0123456789\n"), std::string::npos) << noted;
}
#endif

TEST(Window, EntryPageBridgeAndEventsUnderXvfb) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_TRUE(testing::program_on_path("import")) << "imagemagick is needed for the screenshot";
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script(chat_replies());
  const int daemon_port = free_loopback_port();
  write_store_with_session_records(env, provider, daemon_port);
  // A program on this machine asks the service's health while it runs.
  std::atomic<bool> asking{true};
  std::thread health([&] {
    httplib::Client client("127.0.0.1", daemon_port);
    client.set_connection_timeout(std::chrono::milliseconds(200));
    while (asking.load()) {
      (void)client.Get("/api/ipc/health");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // A loose Markdown manuscript of the earlier product: start-up offers the
  // migration, which the page runs through its dialog.
  const fs::path manuscripts = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  testing::write_file(manuscripts / "窗口稿件.md", "# 窗口稿件\n\n正文\n");
  // A workspace file a tool call names, opened in the chat view's file panel.
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "notes" / "窗口笔记.txt", kWindowNote);
  testing::write_file(env.home() / ".zarvo" / "spaces" / "default" / "notes" / "窗口图.png", kWindowImage);
  // One work item file in the default space, listed by the Automation view.
  testing::write_file(
      env.home() / ".zarvo" / "spaces" / "default" / "torvane" / "work-items" / "window.json",
      R"({"id":"work-window","title":"窗口工作项","status":"pending","type":"task","updatedAt":"1000"})");
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test");
  asking = false;
  health.join();
  ASSERT_EQ(run.status, 0);

  const std::string& output = run.output;
  const std::string& errors = run.errors;
  const std::string& line = run.line;
  ASSERT_NE(output.find("self-test "), std::string::npos) << output << errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << line;
  EXPECT_EQ(result["bridge"], true) << line;
  EXPECT_EQ(result["title"], "Ovanta");
  EXPECT_EQ(result["lang"], "zh-CN");
  EXPECT_EQ(result["root"], true);
  // One full round trip: a reply of the dispatcher, whichever the channel's answer.
  Json& invoke = result["invoke"];
  EXPECT_TRUE(invoke["ok"] == true || invoke["error"].is_string()) << line;
  EXPECT_EQ(result["missingChannel"]["error"],
            "invalid args `channel` for command `ipc_invoke`: command ipc_invoke missing required key channel");
  EXPECT_EQ(result["unknown"]["error"], "Command Spaces_list not found");
  // The window installs its desktop services: what the clipboard channel
  // wrote, the clipboard channel reads back.
  Json& clipboard = result["clipboard"];
  EXPECT_EQ(clipboard["write"]["ok"], true) << line;
  EXPECT_EQ(clipboard["write"]["value"]["text"], clipboard["text"]) << line;
  EXPECT_EQ(clipboard["read"], (Json{{"ok", true}, {"value", clipboard["text"]}})) << line;
  // A message nested far too deeply is refused before it is parsed, and the
  // bridge still answers afterwards.
  EXPECT_EQ(result["tooDeep"], (Json{{"ok", false}, {"error", "invalid request: nested deeper than 130 levels"}}))
      << line;
  EXPECT_EQ(result["afterDeep"]["ok"], true) << line;
  // The panel shows the stored records as text lines, oldest first, and says
  // so when a list is empty. A build configured without the front end embeds
  // the one-page fallback, which has no views to open.
  if (result["panel"]["views"] == true) {
    Json& lists = result["panel"]["lists"];
    ASSERT_TRUE(lists.is_array() && lists.size() == 3) << line;
    const std::string trace = lists[0].get<std::string>();
    auto first = trace.find("第一条记录"), second = trace.find("second record");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_NE(second, std::string::npos) << trace;
    EXPECT_LT(first, second) << trace;
    EXPECT_EQ(lists[1], "（没有记录）") << line;
    // Record times are the local clock, in the window's language.
    std::time_t at = 3;
    std::tm local{};
    localtime_r(&at, &local);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%d/%d/%d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_NE(lists[2].get<std::string>().find(shown), std::string::npos) << shown << " " << line;
  } else {
    std::cout << "no front-end views in this build: the session records panel is not checked\n";
  }
  EXPECT_EQ(result["policy"]["inlineScriptRan"], false) << line;
  ASSERT_TRUE(result["event"].is_object()) << line;
  EXPECT_TRUE(result["event"].contains("ping"));
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output << errors;
  if (result["panel"]["views"] == true) {
    // The window at its smallest still gives the page 1180 by 760; it opens
    // on the chat, and the sidebar lists only views that exist, each entry
    // on screen.
    Json& frame = result["frame"];
    EXPECT_EQ(frame["viewport"], (Json{{"width", 1180}, {"height", 760}})) << line;
    EXPECT_EQ(frame["opened"], "对话") << line;
    EXPECT_EQ(frame["hash"], "#chat") << line;
    EXPECT_EQ(frame["chatShown"], true) << line;
    EXPECT_EQ(frame["entries"],
              Json::array({"对话", "稿件",       "知识库",   "记忆",    "主体",       "品牌", "媒体库",
                           "生成", "封面工作室", "档案",     "自动化",  "任务与运行", "团队", "智囊团",
                           "漫步", "命令行",     "定时任务", "Torvane", "AI 工作区",  "MCP",  "技能",
                           "插件", "账号",       "平台账号", "设置",    "日志"}))
        << line;
    EXPECT_EQ(frame["offscreen"], Json::array()) << line;
    // No view shows a secret; the logs view holds the diagnostics.
    Json& screens = result["screens"];
    ASSERT_EQ(screens.size(), 26u) << line;
    for (const auto& [view, text] : screens.items()) {
      for (const char* secret : {kWindowAccessToken, kWindowOfficialKey, kWindowOwnKey})
        EXPECT_EQ(text.get<std::string>().find(secret), std::string::npos) << view << " shows " << secret;
    }
    EXPECT_NE(screens["日志"].get<std::string>().find("诊断"), std::string::npos) << line;
    EXPECT_NE(screens["日志"].get<std::string>().find("模型就绪"), std::string::npos) << line;
    EXPECT_EQ(screens["MCP"].get<std::string>().rfind("MCP 服务器", 0), 0u) << line;
    // A view opened after another shows nothing of the one before it.
    EXPECT_EQ(screens["任务与运行"].get<std::string>().find("只看可执行"), std::string::npos) << line;
    check_chat(result["chat"], env.app_data() / "zarvo-state.json", provider);
    check_saved_sessions(result["chat"]["saved"], env, provider);
    // The Archives view lists the profile and the featured sample made in it.
    Json& archives = result["archives"];
    EXPECT_EQ(archives["profiles"], Json::array({"窗口档案"})) << line;
    EXPECT_EQ(archives["samples"], Json::parse(R"([{"title":"★ 第一篇","excerpt":"样本正文"}])")) << line;
    // Saving an edit of a profile deleted meanwhile shows the refusal.
    EXPECT_EQ(result["archiveRefusal"]["message"], "档案不存在") << line;
    check_space_switcher(result["spaces"], env);
    check_migration_dialog(result["migration"], manuscripts);
    // The Automation view follows the active space and changes a status.
    Json& daemon = result["daemon"];
    EXPECT_EQ(daemon["started"], true) << line;
    EXPECT_EQ(daemon["tokenCopied"], true) << line;
    EXPECT_EQ(daemon["tokenShown"], false) << line;
    EXPECT_EQ(daemon["healthListed"], true) << line;
    EXPECT_EQ(daemon["stopped"], true) << line;
    EXPECT_EQ(daemon["restarted"], true) << line;
    Json& work = result["work"];
    EXPECT_EQ(work["listed"], Json::array({"窗口工作项"})) << line;
    EXPECT_EQ(work["inNewSpace"], Json::array({"（没有工作项）"})) << line;
    EXPECT_EQ(work["back"], Json::array({"窗口工作项"})) << line;
    // Its kind and state in the person's words; the stored state is the choice's value.
    EXPECT_EQ(work["afterDone"], Json::array({"任务", "已完成"})) << line;
    EXPECT_EQ(work["statusValue"], "done") << line;
    EXPECT_EQ(work["readyAfterDone"], Json::array({"（没有工作项）"})) << line;
  } else {
    std::cout << "no front-end views in this build: the chat view is not checked\n";
  }

  // A blank screen has a single colour; the window paints navigation and text.
  std::string count_command =
      "identify -format %k " + quoted(run.screenshot) + " > " + quoted(env.root() / "colors.txt");
  ASSERT_EQ(std::system(count_command.c_str()), 0);
  int colors = std::atoi(testing::read_file(env.root() / "colors.txt").c_str());
  EXPECT_GT(colors, 8) << "the screenshot looks blank";
}

}  // namespace
}  // namespace zarvo
