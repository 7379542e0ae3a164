// A chat turn that fails, in the real window under Xvfb: the failure reads
// in the person's words first (a service that cannot be reached, a sign-in
// the service no longer accepts), its raw text only once, behind 详情; 重试
// asks again in place of the failed turn, so the view and the stored session
// hold the person's message once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_index.h"
#include "app_state/store_load.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

constexpr char kAsked[] = "帮我写一段开场白";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// How often the stored session holds the person's message: as a message and
// as a transcript record.
struct StoredAsks {
  size_t messages = 0;
  size_t transcript = 0;
};

StoredAsks stored_asks(const testing::TempEnv& env) {
  const auto store_path = env.app_data() / "zarvo-state.json";
  AppStore store = load_app_store(store_path);
  StoredAsks asks;
  for (const ChatSessionRecord& session : store.chat_sessions) {
    auto entries = load_session_file_entries(store_path, session.id);
    if (!entries.ok()) continue;
    for (const SessionFileEntry& entry : *entries) {
      if (const auto* message = std::get_if<ChatMessageRecord>(&entry))
        asks.messages += message->role == "user" && message->content == kAsked;
      if (const auto* record = std::get_if<SessionTranscriptRecord>(&entry))
        asks.transcript += record->role == "user" && record->content == kAsked;
    }
  }
  return asks;
}

// What every failed turn of these runs shows: a description that leads in
// Chinese, 重试, and a retry that takes the failed turn's place.
void expect_replaced_on_retry(const testing::WindowRun& run, const testing::TempEnv& env) {
  Json result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["first"]["retry"], true) << line;
  EXPECT_EQ(result["replacedAtOnce"], true) << line;
  EXPECT_EQ(result["userMessagesWhileRetrying"], 1) << line;
  EXPECT_EQ(result["failedAgain"], true) << line;
  EXPECT_EQ(result["boxes"], 1) << line;
  EXPECT_EQ(result["userMessages"], Json::array({kAsked})) << line;
  const StoredAsks asks = stored_asks(env);
  EXPECT_EQ(asks.messages, 1u) << line;
  EXPECT_EQ(asks.transcript, 1u) << line;
}

// Runs the check in the home; the test goes on once its page saw a failure.
void run_chat_errors(const testing::TempEnv& env, testing::WindowRun& run) {
  run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chat-errors", 180);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  ASSERT_TRUE(run.result.is_object()) << run.output << run.errors;
  if (run.result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the chat is not checked";
  ASSERT_EQ(run.result["failed"], true) << run.line;
}

TEST(ChatErrorsWindow, AServiceThatCannotBeReachedIsSaidSoAndRetryReplacesTheTurn) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  {
    // The service's address, with nothing listening there any more.
    testing::FakeProvider gone;
    testing::write_official_chat_store(env, gone);
  }
  testing::WindowRun run;
  run_chat_errors(env, run);
  if (HasFatalFailure() || IsSkipped()) return;
  Json result = run.result;
  const std::string& line = run.line;
  EXPECT_EQ(result["first"]["message"], "无法连接到服务，请检查网络和服务地址后重试") << line;
  EXPECT_EQ(result["second"]["message"], "无法连接到服务，请检查网络和服务地址后重试") << line;
  // The transport's own words only behind 详情.
  EXPECT_EQ(result["first"]["summary"], "详情") << line;
  EXPECT_EQ(result["first"]["detailClosed"], true) << line;
  EXPECT_EQ(result["first"]["outside"].get<std::string>().find("onnect"), std::string::npos) << line;
  expect_replaced_on_retry(run, env);
}

TEST(ChatErrorsWindow, ARefusedSignInLeadsWithItsWordsAndShowsTheBodyOnceBehindDetails) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({testing::FakeReply::error(401, R"({"error":{"message":"token expired: ZQ-7731"}})")});
  testing::write_official_chat_store(env, provider);
  testing::WindowRun run;
  run_chat_errors(env, run);
  provider.cut_bodies();
  if (HasFatalFailure() || IsSkipped()) return;
  Json result = run.result;
  const std::string& line = run.line;
  for (const char* turn : {"first", "second"}) {
    Json box = result[turn];
    ASSERT_TRUE(box.is_object()) << line;
    EXPECT_EQ(box["message"], "登录失效，请重新登录") << line;
    const std::string outside = box["outside"].get<std::string>();
    EXPECT_EQ(outside.find("登陆"), std::string::npos) << line;
    EXPECT_EQ(outside.find("ZQ-7731"), std::string::npos) << line;
    ASSERT_TRUE(box["detail"].is_string()) << line;
    EXPECT_EQ(count_of(box["detail"].get<std::string>(), "ZQ-7731"), 1u) << line;
    EXPECT_EQ(box["detailClosed"], true) << line;
  }
  expect_replaced_on_retry(run, env);
}

// A service failing with its JSON body: the turn says so in Chinese, and
// 详情 holds the body once, as the service sent it (never a copy of it
// rewritten without its message).
TEST(ChatErrorsWindow, AServiceFailureShowsItsBodyOnceAsSentBehindDetails) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  const std::string body =
      R"({"error":{"message":"The server had an error while processing your request","type":"server_error","code":"server_error"}})";
  provider.script({testing::FakeReply::error(500, body)});
  testing::write_official_chat_store(env, provider);
  testing::WindowRun run;
  run_chat_errors(env, run);
  provider.cut_bodies();
  if (HasFatalFailure() || IsSkipped()) return;
  Json result = run.result;
  const std::string& line = run.line;
  for (const char* turn : {"first", "second"}) {
    Json box = result[turn];
    ASSERT_TRUE(box.is_object()) << line;
    const std::string message = box["message"].get<std::string>();
    EXPECT_EQ(message.find("server"), std::string::npos) << line;
    EXPECT_EQ(box["outside"].get<std::string>().find("processing your request"), std::string::npos) << line;
    ASSERT_TRUE(box["detail"].is_string()) << line;
    const std::string detail = box["detail"].get<std::string>();
    EXPECT_EQ(count_of(detail, "processing your request"), 1u) << line;
    EXPECT_EQ(count_of(detail, "服务返回："), 1u) << line;
    EXPECT_NE(detail.find(body), std::string::npos) << line;
    EXPECT_EQ(detail.find(R"("message":"")"), std::string::npos) << line;
    EXPECT_EQ(box["detailClosed"], true) << line;
  }
  expect_replaced_on_retry(run, env);
}

}  // namespace
}  // namespace zarvo
