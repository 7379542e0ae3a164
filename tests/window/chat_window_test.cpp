// The chat view in the real window under Xvfb, in a long saved session with
// the scripted model: the view follows a new message, its tool card and the
// streamed reply while the reader is at the bottom and stays where they
// scrolled up to; the tool card sums its knowledge search up (the query, the
// hits, the state) with the raw result behind a disclosure; the reply's
// cited anchor opens its quote; a long list stopped while it streams shows
// nothing after the stop, and the program started again shows the stopped
// reply as it was, marked as stopped, with its citation still opening; a
// knowledge search's card counts its hits and a reply citing one of its
// anchors names the file and lines.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_load.h"
#include "knowledge/document_sources.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/migration.h"
#include "records/document_source_record.h"
#include "support/fake_provider.h"
#include "support/indexed_blocks.h"
#include "support/official_chat_store.h"
#include "support/session_home.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kSourceId[] = "chat-docs";
// Named as a folder picked in the dialog is: "<folder> · <space id>".
constexpr char kSourceName[] = "Chat Docs · default";
constexpr char kTermsText[] = "The contract term is five years. Either party may end the contract with notice.";

fs::path docs_root(const testing::TempEnv& env) { return env.home() / ".zarvo" / "chat-docs"; }

// The session "长会话" of an earlier run: 20 questions and 20 long answers,
// far more than the window shows at once.
void add_long_session(AppStore& store) {
  store.chat_sessions.push_back(ChatSessionRecord{
      .id = "s-long", .title = "长会话", .created_at = "1700000000000", .updated_at = "1700000000100"});
  for (int n = 0; n < 40; ++n) {
    ChatMessageRecord message;
    message.id = "s-long-m" + std::to_string(n);
    message.session_id = "s-long";
    message.role = n % 2 == 0 ? "user" : "assistant";
    message.content = n % 2 == 0 ? "第 " + std::to_string(n / 2 + 1) + " 个问题"
                                 : "第 " + std::to_string(n / 2 + 1) + " 个回答。\n\n" + std::string(6, '-') +
                                       "\n\n这一段回答写得很长，占满好几行，" + std::string(120, 'x');
    message.created_at = std::to_string(1700000000000 + n);
    store.chat_messages.push_back(message);
  }
  mark_session_records_whole(store, "s-long");
}

// The document source "Chat Docs · default" with one file, cut into one block with its
// citation anchors as the indexer leaves it; the anchors are answered.
std::vector<CitationAnchorRecord> add_indexed_source(const testing::TempEnv& env) {
  const fs::path store_path = env.app_data() / "zarvo-state.json";
  const fs::path root = docs_root(env);
  testing::write_file(root / "terms.md", std::string(kTermsText) + "\n");
  testing::write_file(root / "note-248.md", "# 笔记\n\n首句。\n第二行的句子。\n");
  auto state = make_app_state(store_path, std::make_unique<AppStore>(read_app_store_file(store_path).store),
                              env.home() / ".zarvo" / "spaces" / "default");
  auto docs = knowledge_docs_dir(*state);
  EXPECT_TRUE(docs.ok()) << docs.error();
  if (!docs.ok()) return {};
  const Json entry{{"id", kSourceId},           {"kind", "tracked-folder"}, {"name", kSourceName},
                   {"rootPath", root.string()}, {"locked", false},          {"indexing", false},
                   {"indexError", nullptr},     {"fileCount", 1},           {"sampleFiles", {"terms.md"}},
                   {"createdAt", "1"},          {"updatedAt", "1"}};
  testing::write_file(docs.value() / "sources.json", Json::array({entry}).dump());
  DocumentBlockRecord block = testing::paragraph_block(kSourceId, kSourceName, root, "terms.md", kTermsText);
  // A note whose block starts on its third line: its second sentence is on line 4.
  DocumentBlockRecord note =
      testing::paragraph_block(kSourceId, kSourceName, root, "note-248.md", "首句。\n第二行的句子。");
  note.line_start = 3;
  note.line_end = 13;
  std::vector<CitationAnchorRecord> anchors = build_citation_anchors({block});
  std::vector<CitationAnchorRecord> all = build_citation_anchors({block, note});
  EXPECT_TRUE(replace_source_blocks(*state, kSourceId, {block, note}).ok());
  EXPECT_TRUE(replace_source_citation_anchors(*state, kSourceId, all).ok());
  EXPECT_TRUE(complete_schema_only_migration(*state).ok());
  return anchors;
}

testing::FakeReply streamed(const std::vector<std::string>& pieces, std::chrono::milliseconds delay) {
  std::vector<std::string> events;
  for (const std::string& piece : pieces) events.push_back(testing::openai_delta_event({{"content", piece}}));
  events.push_back(testing::openai_delta_event(Json::object(), "stop"));
  events.push_back(testing::openai_done_event());
  testing::FakeReply reply = testing::FakeReply::sse(std::move(events));
  reply.chunk_delay = delay;
  return reply;
}

// The question's turn: a search of the source, then a slow reply citing the
// first anchor; then a list of forty items, slower still, that is stopped.
std::vector<testing::FakeReply> chat_replies(const std::string& anchor_id) {
  std::vector<std::string> answer;
  for (int n = 1; n <= 12; ++n) answer.push_back("第 " + std::to_string(n) + " 段依据的说明。\n\n");
  answer.push_back("合同期限为五年。\n\n");
  answer.push_back("{\"claim\": \"合同期限为五年。\", \"supportingAnchorIds\": [\"" + anchor_id + "\"]}");
  std::vector<std::string> list;
  for (int n = 1; n <= 40; ++n) list.push_back(std::to_string(n) + ". 第 " + std::to_string(n) + " 项\n");
  return {testing::openai_tool_call_reply("call_search", "Search",
                                          Json{{"sourceId", kSourceId}, {"query", "contract"}}.dump()),
          streamed(answer, std::chrono::milliseconds(200)), streamed(list, std::chrono::milliseconds(250))};
}

TEST(ChatWindow, FollowsNewContentSumsToolsUpCitesAndKeepsAStoppedReply) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    add_long_session(store);
    DocumentKnowledgeSourceRecord source;
    source.id = kSourceId;
    source.name = kSourceName;
    source.root_path = docs_root(env).string();
    store.document_sources.push_back(source);
  });
  // A note of the space the model's search finds.
  const fs::path note = env.home() / ".zarvo" / "spaces" / "default" / "notes" / "合同备忘.md";
  testing::write_file(note, "# 合同备忘\n\nThe contract runs five years.\n");
  std::vector<CitationAnchorRecord> anchors = add_indexed_source(env);
  ASSERT_FALSE(anchors.empty());
  const std::string anchor_id = anchors.front().anchor_id;
  provider.script(chat_replies(anchor_id));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chat");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  EXPECT_EQ(result["step"], "done") << line;

  // Following: the long session opens at its end, and the message, the tool
  // card and every look at the streaming reply find the end in view.
  EXPECT_EQ(result["overflows"], true) << line;
  EXPECT_EQ(result["openedAtBottom"], true) << line;
  EXPECT_EQ(result["messageAtBottom"], true) << line;
  EXPECT_EQ(result["toolAtBottom"], true) << line;
  EXPECT_GE(result["streamLooks"].get<int>(), 1) << line;
  EXPECT_EQ(result["streamMisses"], 0) << line;
  EXPECT_EQ(result["replyAtBottom"], true) << line;
  EXPECT_EQ(result["listAtBottom"], true) << line;
  EXPECT_EQ(result["leftAlone"], true) << line;
  EXPECT_EQ(result["followsAgain"], true) << line;

  // The tool card: what was searched, how many hits, the state; the raw
  // result (with the absolute paths) only behind its disclosure.
  EXPECT_EQ(result["toolTarget"], "contract") << line;
  EXPECT_EQ(result["toolCount"], "1 条结果") << line;
  EXPECT_EQ(result["rawBehindDisclosure"], true) << line;
  ASSERT_TRUE(result["raw"].is_string()) << line;
  EXPECT_NE(result["raw"].get<std::string>().find("合同备忘.md"), std::string::npos) << line;
  ASSERT_TRUE(result["toolHead"].is_string()) << line;
  EXPECT_NE(result["toolHead"].get<std::string>().find("完成"), std::string::npos) << line;
  ASSERT_TRUE(result["cardShows"].is_string()) << line;
  EXPECT_EQ(result["cardShows"].get<std::string>().find(docs_root(env).string()), std::string::npos) << line;

  // The citation names the file (the search was not of the source, so its
  // lines come with the quote) and opens the quote.
  EXPECT_EQ(result["citations"], Json::array({"terms.md"})) << line;
  EXPECT_EQ(result["quoteError"], nullptr) << line;
  // The space is named as the source list names it, not by its id.
  EXPECT_EQ(result["quoteHead"], "Chat Docs · 默认空间 · terms.md · 第 1 行") << line;
  EXPECT_EQ(result["quote"], anchors.front().quote_text) << line;

  // The stop: the notice under the partial list, nothing after it.
  EXPECT_EQ(result["streamingBeforeStop"], true) << line;
  EXPECT_EQ(result["stopped"], "已停止生成") << line;
  EXPECT_GE(result["stoppedItems"].get<int>(), 7) << line;
  EXPECT_LT(result["stoppedItems"].get<int>(), 40) << line;
  EXPECT_EQ(result["repliesAfterStop"], 0) << line;
  EXPECT_EQ(result["lastAfterStop"], result["stoppedText"]) << line;
  EXPECT_EQ(result["streamingAfterStop"], false) << line;
  EXPECT_EQ(result["noticesAfterStop"], 1) << line;
  EXPECT_EQ(result["lastIsNotice"], true) << line;
  EXPECT_EQ(result["stopButtonGone"], true) << line;

  // The session keeps the stopped reply, marked as stopped.
  const fs::path store_path = env.app_data() / "zarvo-state.json";
  auto messages = read_session_file_messages(store_path, "s-long");
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_EQ(messages->size(), 44u);
  EXPECT_EQ((*messages)[42].content, "列四十项");
  const ChatMessageRecord& stopped = (*messages)[43];
  EXPECT_EQ(stopped.role, "assistant");
  EXPECT_EQ(stopped.metadata, std::optional<Json>(Json{{"stopped", true}}));
  EXPECT_EQ(stopped.content.rfind("1. 第 1 项\n", 0), 0u) << stopped.content;

  // Started again: the stopped reply as it was shown, then the notice.
  testing::WindowRun again = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chat-reopen");
  ASSERT_EQ(again.status, 0) << again.output << again.errors;
  Json reopened = again.result;
  ASSERT_TRUE(reopened.is_object()) << again.output << again.errors;
  EXPECT_EQ(reopened["step"], "done") << again.line;
  EXPECT_EQ(reopened["lastKinds"], Json::array({"user", "assistant", "notice"})) << again.line;
  // The session's tooltip names it and when it changed, not its id.
  ASSERT_TRUE(reopened["sessionTooltip"].is_string()) << again.line;
  EXPECT_TRUE(std::regex_match(reopened["sessionTooltip"].get<std::string>(),
                               std::regex("长会话 · 更新于 \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}")))
      << again.line;
  EXPECT_EQ(reopened["stoppedText"], result["stoppedText"]) << again.line;
  EXPECT_EQ(reopened["notice"], "已停止生成") << again.line;
  EXPECT_EQ(reopened["reopenedTools"], Json::parse(R"([{"target": "contract", "count": "1 条结果", "done": true}])"))
      << again.line;
  EXPECT_EQ(reopened["citation"], "terms.md") << again.line;
  EXPECT_EQ(reopened["quote"], anchors.front().quote_text) << again.line;
  EXPECT_EQ(reopened["quoteError"], nullptr) << again.line;
  // A knowledge search's card and a reply citing its anchor with the lines
  // the search gave; the card does not show the result's paths.
  EXPECT_EQ(reopened["knownCount"], "1 条结果") << again.line;
  ASSERT_TRUE(reopened["knownCardShows"].is_string()) << again.line;
  EXPECT_EQ(reopened["knownCardShows"].get<std::string>().find("/srv/elsewhere"), std::string::npos) << again.line;
  EXPECT_EQ(reopened["knownCitations"], Json::array({"terms.md · 第 1 行"})) << again.line;
  // A hit over lines 3–13 citing the sentence on line 4: chip and quote say
  // line 4, and the reply reads without the anchor id.
  EXPECT_EQ(reopened["noteAnchorFound"], true) << again.line;
  EXPECT_EQ(reopened["linesQuoteHead"], "Chat Docs · 默认空间 · note-248.md · 第 4 行") << again.line;
  EXPECT_EQ(reopened["linesChip"], "note-248.md · 第 4 行") << again.line;
  EXPECT_EQ(reopened["linesReplyText"], "第二行写明了期限。") << again.line;
}

// A page check run on a home of 10,000 saved sessions of two messages each.
testing::WindowRun run_check_on_ten_thousand_sessions(const std::string& check_flag) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider);
  testing::write_session_home(env.app_data(), 10000, 2, false);
  return testing::run_window_check(env, ZARVO_PROGRAM, check_flag);
}

// The session list of a long history: 10,000 saved sessions are listed a
// page at a time and scrolled through newest first; the search finds
// sessions far below the rows shown; a found one opens with its messages,
// is renamed and found by its new name, another is deleted, and the list
// shows the newest again (the renamed one first) once the search is cleared.
TEST(ChatWindow, ListsTenThousandSessionsAPageAtATimeAndSearchesThemAll) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::WindowRun run = run_check_on_ten_thousand_sessions("--self-test=chat-sessions-many");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["error"], nullptr) << line;

  EXPECT_EQ(result["firstPage"], 50) << line;
  EXPECT_EQ(result["newest"], Json::array({testing::session_home_id(9999), testing::session_home_id(9998)})) << line;
  EXPECT_EQ(result["afterScrolls"], 150) << line;
  EXPECT_EQ(result["scrolledInOrder"], true) << line;
  // "会话 123" and "会话 1230" to "会话 1239", newest first: all of them
  // far below the 150 rows shown.
  Json searched = Json::array();
  for (int i = 1239; i >= 1230; --i) searched.push_back(testing::session_home_id(i));
  searched.push_back(testing::session_home_id(123));
  EXPECT_EQ(result["searched"], searched) << line;
  EXPECT_EQ(result["openedTitle"], "会话 123") << line;
  EXPECT_EQ(result["openedMessages"], Json::array({"消息 0 of session 123", "消息 1 of session 123"})) << line;
  EXPECT_EQ(result["renamedFound"], Json::array({testing::session_home_id(123)})) << line;
  EXPECT_EQ(result["deletedGone"], "没有匹配的会话。") << line;
  // Renaming made it the newest.
  EXPECT_EQ(result["cleared"],
            Json({{"rows", 50}, {"newest", {testing::session_home_id(123), testing::session_home_id(9999)}}}))
      << line;
  EXPECT_EQ(result["listError"], nullptr) << line;
}

// The session list of 10,000 saved sessions is megabytes of text: the page
// is sent a key and fetches the text once, the bridge gives the page that
// text's value, and neither that key again nor one never sent finds any.
TEST(ChatWindow, TheListOfTenThousandSessionsIsFetchedOnceAsItsText) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::WindowRun run = run_check_on_ten_thousand_sessions("--self-test=chat-sessions-fetched");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  // Sent as one key.
  EXPECT_EQ(result["rawKind"], "array") << line;
  EXPECT_EQ(result["rawLength"], 1) << line;
  // Its text, written in ASCII, fetched once.
  EXPECT_EQ(result["firstStatus"], 200) << line;
  EXPECT_EQ(result["firstAscii"], true) << line;
  EXPECT_GT(result["firstBytes"].get<int64_t>(), 1 << 20) << line;
  EXPECT_EQ(result["againStatus"], 404) << line;
  EXPECT_EQ(result["unknownStatus"], 404) << line;
  // Through the bridge: every session, as the fetched text reads.
  EXPECT_EQ(result["bridgeOk"], true) << line;
  EXPECT_EQ(result["sameValue"], true) << line;
  EXPECT_EQ(result["shape"], "array") << line;
  EXPECT_EQ(result["count"], 10000) << line;
  EXPECT_EQ(result["titled"], 1) << line;
  EXPECT_EQ(result["small"], "string") << line;
}

// A saved session of two messages, with its header's metadata.
void add_saved_session(AppStore& store, const std::string& id, const std::string& title, const std::string& updated,
                       std::optional<Json> metadata = std::nullopt) {
  ChatSessionRecord header{.id = id, .title = title, .created_at = updated, .updated_at = updated};
  header.metadata = std::move(metadata);
  store.chat_sessions.push_back(header);
  for (int n = 0; n < 2; ++n) {
    ChatMessageRecord message;
    message.id = id + "-m" + std::to_string(n);
    message.session_id = id;
    message.role = n == 0 ? "user" : "assistant";
    message.content = "第 " + std::to_string(n + 1) + " 条消息 · " + title;
    message.created_at = std::to_string(1700000000000 + n);
    store.chat_messages.push_back(message);
  }
  mark_session_records_whole(store, id);
}

// The session list clicked with the pointer on the row: three saved sessions
// and the 漫步 run's session, folded under its group, each open wherever its
// row is clicked (a quarter, the middle, three quarters across) and never
// open a rename box; each row's tools sit behind the menu button beside its
// title.
TEST(ChatWindow, ARowOpensItsSessionWhereverItIsClickedAndKeepsItsToolsBesideTheTitle) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    add_saved_session(store, "s-row-a", "第一个会话", "1700000000100");
    add_saved_session(store, "s-row-b", "第二个会话", "1700000000200");
    add_saved_session(store, "s-row-c", "第三个会话", "1700000000300");
    add_saved_session(store, "session_wander_row", "漫步 · 三条笔记", "1700000000400", Json{{"contextType", "wander"}});
    // Two chats stopped before they had a title, ten minutes apart, and one
    // whose title the back end cut to its length inside a word.
    add_saved_session(store, "s-new-a", "New Chat", "1700000000500");
    add_saved_session(store, "s-new-b", "New Chat", "1700000600500");
    add_saved_session(store, "s-cut", "Draft the launch checkli", "1700000000600");
    // And one cut to that length inside a phrase of a Chinese message.
    add_saved_session(store, "s-cut-zh", "帮我写一篇春季新品发布会的小红书文案，突出轻薄和", "1700000000700");
  });

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=session-rows", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["error"], nullptr) << line;
  EXPECT_EQ(result["wanderGroup"], "▸ 漫步 · 1") << line;
  for (const std::string id : {"s-row-a", "s-row-b", "s-row-c", "session_wander_row"}) {
    const Json row = result["rows"][id];
    EXPECT_EQ(row["hits"], Json::array({"title", "title", "title"})) << id << " " << line;
    EXPECT_EQ(row["opened"], Json::array({id, id, id})) << id << " " << line;
    EXPECT_EQ(row["renameBox"], false) << id << " " << line;
    EXPECT_EQ(row["gone"], false) << id << " " << line;
    EXPECT_EQ(row["tools"], Json::array({"重命名", "归档", "删除"})) << id << " " << line;
    EXPECT_EQ(row["toolsClosed"], true) << id << " " << line;
  }
  // Rows tell themselves apart: two untitled chats by when they were last
  // updated, a title cut inside a word at the word before it, marked as cut;
  // a title no other row has shows no time.
  const Json& texts = result["rowTexts"];
  const std::regex untitled("新对话 · \\d{1,2}/\\d{1,2} \\d{2}:\\d{2}");
  for (const char* id : {"s-new-a", "s-new-b"}) {
    ASSERT_TRUE(texts[id].is_string()) << id << " " << line;
    EXPECT_TRUE(std::regex_match(texts[id].get<std::string>(), untitled)) << id << " " << line;
  }
  EXPECT_NE(texts["s-new-a"], texts["s-new-b"]) << line;
  EXPECT_EQ(texts["s-cut"], "Draft the launch…") << line;
  EXPECT_EQ(texts["s-cut-zh"], "帮我写一篇春季新品发布会的小红书文案…") << line;
  EXPECT_EQ(texts["s-row-a"], "第一个会话") << line;
  // Its tip names it whole, as stored.
  const Json& tips = result["rowTips"];
  ASSERT_TRUE(tips["s-cut"].is_string() && tips["s-new-a"].is_string()) << line;
  EXPECT_EQ(tips["s-cut"].get<std::string>().rfind("Draft the launch checkli · 更新于 ", 0), 0u) << line;
  EXPECT_EQ(tips["s-new-a"].get<std::string>().rfind("新对话 · 更新于 ", 0), 0u) << line;
}

}  // namespace
}  // namespace zarvo
