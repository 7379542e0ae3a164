// A session's active media task: given in its metadata or derived from its
// recent messages, its prompt section, and the speech check it guards.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "media/active_media_task_context.h"

namespace zarvo {
namespace {

AppStore store_with(std::vector<std::string> messages, std::optional<Json> metadata = std::nullopt) {
  AppStore store;
  ChatSessionRecord session;
  session.id = "s-1";
  session.metadata = std::move(metadata);
  store.chat_sessions.push_back(session);
  int n = 0;
  for (auto& text : messages) {
    ChatMessageRecord message;
    message.id = "m-" + std::to_string(n);
    message.session_id = "s-1";
    message.content = std::move(text);
    message.created_at = std::to_string(1700000000000 + n++);
    store.chat_messages.push_back(message);
  }
  return store;
}

const std::string kScript = "“春天来了，山野里开满了花”和“我们一起去看海吧朋友们”";

TEST(ActiveMediaTask, IsDerivedFromTheConversationOrGivenInTheMetadata) {
  AppStore store = store_with({"请用 @xiaoming 的声音 voice_abcdef123 朗诵《春日》：" + kScript, "继续"});
  auto task = find_active_media_task(store, "s-1");
  ASSERT_TRUE(task);
  EXPECT_EQ((*task)["taskId"], "derived-media-task-s-1");
  EXPECT_EQ((*task)["subject"]["name"], "xiaoming");
  EXPECT_EQ((*task)["subject"]["voiceId"], "voice_abcdef123");
  EXPECT_EQ((*task)["script"]["title"], "春日");
  EXPECT_EQ((*task)["script"]["approvedText"], "春天来了，山野里开满了花\n我们一起去看海吧朋友们");
  EXPECT_EQ((*task)["strictScriptGuard"], true);

  struct NoTask {
    std::vector<std::string> messages;
  };
  for (const auto& c : std::vector<NoTask>{{{"做音频 继续 但没有标题"}}, {{"音频《  》继续"}}, {{"《春日》 继续"}}}) {
    AppStore other = store_with(c.messages);
    EXPECT_FALSE(find_active_media_task(other, "s-1")) << c.messages[0];
  }
  EXPECT_TRUE(find_active_media_task(store_with({"先做音频《短片》"}), "s-1"));
  EXPECT_FALSE(find_active_media_task(store, "s-none"));

  AppStore given = store_with({}, Json{{"activeMediaTask", {{"script", {{"title", "给定"}}}}}});
  std::string section = render_active_media_task_context(given, "s-1");
  EXPECT_TRUE(section.starts_with("Active Media Task:\n- taskId: active-media-task\n- Continuation rule:")) << section;
  EXPECT_NE(section.find("- scriptTitle: 给定"), std::string::npos);
  EXPECT_TRUE(render_active_media_task_context(given, "s-none").empty());
  AppStore not_object = store_with({}, Json{{"activeMediaTask", "text"}});
  EXPECT_FALSE(find_active_media_task(not_object, "s-1"));
}

TEST(ActiveMediaTask, SpeechThatLeavesTheTasksVoiceOrScriptIsRefused) {
  AppStore store = store_with({"用 voice_abcdef123 朗诵《春日》：" + kScript, "继续"});
  struct Case {
    Json payload;
    std::optional<std::string> code;
  };
  for (const auto& c : std::vector<Case>{
           {Json{{"sessionId", "s-1"}, {"voiceId", "VOICE_ABCDEF123"}, {"input", "春天来了，山野里开满了花"}},
            "VOICE_SPEECH_VOICE_MISMATCH"},
           {Json{{"sessionId", "s-1"}, {"input", "春天来了，山野里开满了花"}}, std::nullopt},
           {Json{{"sessionId", "s-1"}, {"input", "今天给大家介绍一款全新的智能手机产品"}},
            "VOICE_SPEECH_SCRIPT_MISMATCH"},
           {Json{{"sessionId", "s-1"}, {"input", "十一个字的短请求不检"}}, std::nullopt},
           {Json{{"sessionId", "s-1"}, {"allowScriptMismatch", true}, {"input", "今天给大家介绍一款全新的智能手机产品"}},
            std::nullopt},
           {Json{{"sessionId", "s-1"},
                 {"allowScriptMismatch", "true"},
                 {"input", "今天给大家介绍一款全新的智能手机产品"}},
            "VOICE_SPEECH_SCRIPT_MISMATCH"},
           {Json{{"sessionId", "s-1"}, {"segments", {{{"text", "春天来了，山野里开满了花"}}}}}, std::nullopt},
           {Json{{"sessionId", "s-none"}, {"input", "今天给大家介绍一款全新的智能手机产品"}}, std::nullopt},
       }) {
    auto refused = check_active_media_task_speech(store, c.payload);
    if (c.code) {
      ASSERT_TRUE(refused) << c.payload.dump();
      EXPECT_EQ((*refused)["code"], *c.code) << c.payload.dump();
      EXPECT_EQ((*refused)["activeTask"]["scriptTitle"], "春日");
    } else {
      EXPECT_FALSE(refused) << c.payload.dump() << (refused ? refused->dump() : "");
    }
  }
  EXPECT_EQ(char_bigrams("春天来"), (std::vector<std::string>{"春天", "天来"}));
  EXPECT_EQ(truncate_chars_dots("春天来了", 2), "春天...");
}

}  // namespace
}  // namespace zarvo
