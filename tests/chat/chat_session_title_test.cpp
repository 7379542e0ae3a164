// Session titles after the first turn: the normalisation of a candidate, the
// title of an attachment, the prompt texts, and the store checks that keep a
// title the user set.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_session_title.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(ChatSessionTitle, Normalisation) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"## Spring launch plan", "Spring launch plan"},
      {"\n  \r\n  \"“写一份周报”\"  \nsecond", "写一份周报"},
      {"> - * • item", "item"},
      {"标题：春季新品！", "标题：春季新品"},  // only the ends are stripped
      {"a   b\t\tc", "a b c"},
      {"New Chat", std::nullopt},
      {" new CHAT ", std::nullopt},
      {"\"\"", std::nullopt},
      {"", std::nullopt},
      {std::string(30, 'x'), std::string(24, 'x')},
      {"一二三四五六七八九十一二三四五六七八九十一二三四五六", "一二三四五六七八九十一二三四五六七八九十一二三四"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_session_title(c.text), c.want) << c.text;
  EXPECT_TRUE(is_default_session_title("  "));
  EXPECT_TRUE(is_default_session_title("NEW chat"));
  EXPECT_FALSE(is_default_session_title("New Chats"));
}

TEST(ChatSessionTitle, AttachmentTitles) {
  struct Case {
    std::optional<Json> attachment;
    std::optional<std::string> want;
  } cases[] = {
      {Json{{"fileName", "/tmp/a/report.final.pdf"}}, "report.final"},
      {Json{{"path", "C:\\docs\\plan.docx"}}, "plan"},
      {Json{{"title", "  "}, {"name", "notes.txt"}}, "notes"},
      {Json{{"label", "no-extension"}}, "no-extension"},
      {Json{{"name", "/dir/.hidden"}}, std::nullopt},
      {Json{{"size", 3}}, std::nullopt},
      {Json::array({Json{{"name", "a.txt"}}}), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attachment_title(c.attachment), c.want) << (c.attachment ? c.attachment->dump() : "none");
}

TEST(ChatSessionTitle, PromptTexts) {
  EXPECT_EQ(session_title_user_text(std::string(700, 'm'), std::string(200, 'a')),
            "用户首条消息：\n" + std::string(600, 'm') + "\n\n附件标题：\n" + std::string(120, 'a') +
                "\n\n输出格式：{\"title\":\"...\"}");
  EXPECT_EQ(session_title_user_text("hi", std::nullopt),
            "用户首条消息：\nhi\n\n附件标题：\n\n\n输出格式：{\"title\":\"...\"}");
  EXPECT_EQ(session_title_system_text().rfind("你是 Zarvo 的会话命名器。", 0), 0u);
}

TEST(ChatSessionTitle, OnlyTheFirstTurnOfAnUntitledSession) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"k", 1}});
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.chat_sessions.push_back({.id = "one", .title = "New Chat", .updated_at = "1"});
    s.chat_sessions.push_back({.id = "two", .title = "New Chat", .updated_at = "1"});
    s.chat_sessions.push_back({.id = "named", .title = "Mine", .updated_at = "1"});
    s.chat_sessions.push_back({.id = "three", .title = "New Chat", .updated_at = "1"});
    s.chat_sessions.push_back({.id = "failed-first", .title = "New Chat", .updated_at = "1"});
    s.chat_sessions.push_back({.id = "second-reply", .title = "New Chat", .updated_at = "1"});
    for (const char* id :
         {"one", "two", "two", "named", "three", "failed-first", "failed-first", "second-reply", "second-reply"})
      s.chat_messages.push_back({.id = "m", .session_id = id, .role = "user"});
    for (const char* id : {"one", "failed-first", "second-reply", "second-reply"})
      s.chat_messages.push_back({.id = "r", .session_id = id, .role = "assistant"});
    return true;
  }));
  // A first send that failed left its message without a reply: the first
  // reply after it titles the session; a second reply never does.
  EXPECT_TRUE(check_session_needs_title(*state, "failed-first")->needs_title);
  EXPECT_FALSE(check_session_needs_title(*state, "second-reply")->needs_title);
  EXPECT_TRUE(check_session_needs_title(*state, "one")->needs_title);
  EXPECT_EQ(check_session_needs_title(*state, "one")->settings.value("k", 0), 1);
  EXPECT_FALSE(check_session_needs_title(*state, "two")->needs_title);
  EXPECT_FALSE(check_session_needs_title(*state, "named")->needs_title);
  EXPECT_FALSE(check_session_needs_title(*state, "gone")->needs_title);

  // The user named the session while the model was asked: kept.
  EXPECT_EQ(*apply_generated_session_title(*state, "named", "Model title"), std::nullopt);
  EXPECT_EQ(*apply_generated_session_title(*state, "one", "Model title"), std::optional<std::string>("Model title"));
  EXPECT_EQ(*apply_generated_session_title(*state, "one", "Other"), std::nullopt);
  // A first message that reads "new chat" stops before the model: no title.
  ASSERT_TRUE(generate_chat_session_title(*state, "three", " new chat ", std::nullopt, std::nullopt).ok());
  EXPECT_EQ(with_store(*state, [](const AppStore& s) { return s.chat_sessions[3].title; }).value(), "New Chat");
}

}  // namespace
}  // namespace zarvo
