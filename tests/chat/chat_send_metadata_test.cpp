// What a chat send writes into its session: task hints with their skills,
// the output language, the user's message, and the member and references of
// one turn, put back after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_send_metadata.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class ChatSendMetadata : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  ChatSessionRecord session(const std::string& id) {
    return with_store(*state,
                      [&](const AppStore& s) {
                        for (const ChatSessionRecord& r : s.chat_sessions)
                          if (r.id == id) return r;
                        return ChatSessionRecord{};
                      })
        .value();
  }
  void set_session(const std::string& id, std::optional<Json> metadata, std::string updated_at = "1") {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      s.chat_sessions.push_back({.id = id, .title = "t", .updated_at = updated_at, .metadata = std::move(metadata)});
      return true;
    }));
  }
};

TEST(ChatTaskHintKeys, TheTwentyFourKeys) {
  EXPECT_EQ(kTaskHintKeys.size(), 24u);
  EXPECT_EQ(kTaskHintKeys.front(), "taskHints");
  EXPECT_EQ(kTaskHintKeys[4], "taskIntent");
  EXPECT_EQ(kTaskHintKeys.back(), "forceLongRunningTask");
  for (std::string_view key : kTaskHintKeys) {
    Json with_key{{std::string(key), nullptr}, {"keep", 1}};
    EXPECT_EQ(strip_task_hint_keys(with_key), (Json{{"keep", 1}})) << key;
  }
  EXPECT_EQ(strip_task_hint_keys(Json{{"keep", 1}}), std::nullopt);
  EXPECT_EQ(strip_task_hint_keys(Json::array()), std::nullopt);
}

TEST_F(ChatSendMetadata, TaskHintsWrittenAndCleared) {
  set_session("s", Json{{"advisorId", "a"}});
  Json hints{{"platform", "xhs"}, {"allowedTools", {"Read"}}, {"unrelated", 1}};
  auto names = apply_session_task_hints(*state, "s", hints);
  ASSERT_TRUE(names.ok());
  EXPECT_TRUE(names->empty());
  EXPECT_EQ(session("s").metadata,
            (Json{{"advisorId", "a"}, {"taskHints", hints}, {"platform", "xhs"}, {"allowedTools", {"Read"}}}));
  EXPECT_NE(session("s").updated_at, "1");

  // Skills asked for are activated; their state survives the hints' write.
  auto skills =
      apply_session_task_hints(*state, "s", Json{{"skills", {"Writer", "writer"}}, {"requiredSkill", "Edit"}});
  ASSERT_TRUE(skills.ok());
  EXPECT_EQ(*skills, (std::vector<std::string>{"Edit", "Writer"}));
  Json metadata = *session("s").metadata;
  EXPECT_EQ(metadata["activeSkills"], (Json{"Edit", "Writer"}));
  ASSERT_EQ(metadata["sessionSkillState"]["active"].size(), 2u);
  EXPECT_EQ(metadata["sessionSkillState"]["active"][0]["source"], "taskHints");
  EXPECT_EQ(metadata["sessionSkillState"]["active"][0]["reason"], "chat.task_hints");
  EXPECT_EQ(metadata["platform"], "xhs");  // keys absent from new hints stay

  ASSERT_TRUE(clear_chat_task_hints(*state, "s").ok());
  Json cleared = *session("s").metadata;
  for (std::string_view key : kTaskHintKeys) EXPECT_FALSE(cleared.contains(std::string(key))) << key;
  EXPECT_EQ(cleared["advisorId"], "a");

  // Nothing to clear: updatedAt stays.
  set_session("plain", Json{{"x", 1}}, "7");
  ASSERT_TRUE(clear_chat_task_hints(*state, "plain").ok());
  EXPECT_EQ(session("plain").updated_at, "7");
}

TEST_F(ChatSendMetadata, OutputLanguages) {
  set_session("s", std::nullopt);
  struct Case {
    Json request;
    Json want;  // null: nothing stored (the earlier value stays)
  } cases[] = {
      {Json{{"outputLanguage", " ZH-Hans "}},
       Json{{"code", "zh-CN"}, {"name", "Simplified Chinese"}, {"source", "ui"}}},
      {Json{{"outputLanguage", {{"code", "vi"}, {"source", "  bridge "}}}},
       Json{{"code", "vi-VN"}, {"name", "Vietnamese"}, {"source", "bridge"}}},
      {Json{{"outputLanguage", {{"code", "EN-us"}, {"source", " "}}}},
       Json{{"code", "en-US"}, {"name", "English"}, {"source", "ui"}}},
      {Json{{"outputLanguage", "th"}}, Json{{"code", "th-TH"}, {"name", "Thai"}, {"source", "ui"}}},
      {Json{{"outputLanguage", "ms-my"}}, Json{{"code", "ms-MY"}, {"name", "Malay"}, {"source", "ui"}}},
      {Json{{"outputLanguage", "en-GB"}}, nullptr},
      {Json{{"outputLanguage", "zh_CN"}}, nullptr},
      {Json{{"outputLanguage", {{"code", 5}, {"source", "x"}}}}, nullptr},
      {Json{{"other", "en"}}, nullptr},
  };
  Json stored = nullptr;
  for (const Case& c : cases) {
    ASSERT_TRUE(resolve_output_language(*state, "s", c.request).ok());
    if (!c.want.is_null()) stored = c.want;
    std::optional<Json> metadata = session("s").metadata;
    EXPECT_EQ(metadata ? (*metadata)["outputLanguage"] : Json(nullptr), stored) << c.request.dump();
  }
  // A session that does not exist is no error.
  EXPECT_TRUE(resolve_output_language(*state, "missing", Json{{"outputLanguage", "en"}}).ok());
}

TEST_F(ChatSendMetadata, UserMessageWithItsTranscriptRecord) {
  set_session("s", std::nullopt, "1");
  auto id = append_user_chat_message(*state, "s", "", "", std::nullopt, std::nullopt);
  ASSERT_TRUE(id.ok());
  auto rows = with_store(*state, [](const AppStore& s) {
                return std::pair(s.chat_messages, s.session_transcript_records);
              }).value();
  ASSERT_EQ(rows.first.size(), 1u);
  EXPECT_EQ(rows.first[0].id, *id);
  EXPECT_EQ(rows.first[0].role, "user");
  EXPECT_EQ(rows.first[0].content, "");
  EXPECT_EQ(rows.first[0].display_content, std::nullopt);
  ASSERT_EQ(rows.second.size(), 1u);
  EXPECT_EQ(rows.second[0].record_type, "message");
  EXPECT_EQ(rows.second[0].payload, (Json{{"attachment", nullptr}, {"displayContent", ""}, {"metadata", nullptr}}));
  EXPECT_NE(session("s").updated_at, "1");
  // A session nobody has: stored all the same.
  EXPECT_TRUE(append_user_chat_message(*state, "ghost", "m", "d", Json(1), Json{{"taskIntent", "x"}}).ok());
}

TEST_F(ChatSendMetadata, TurnReferencesLastOneTurn) {
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    AdvisorRecord advisor;
    advisor.id = "adv";
    advisor.name = "Ann";
    advisor.avatar = "a.png";
    advisor.personality = "calm";
    advisor.system_prompt = "be calm";
    advisor.member_skill_ref = "  skill-a ";
    s.advisors.push_back(advisor);
    return true;
  }));
  set_session("text", Json("a text value"));
  set_session("none", std::nullopt);
  set_session("obj", Json{{"keep", 1}, {"taskIntent", "old"}});

  EXPECT_EQ(apply_turn_references(*state, std::string("nobody"), "obj", {Json(1)}, {}, std::nullopt).error(),
            "未找到 @ 成员：nobody");
  EXPECT_EQ(apply_turn_references(*state, std::nullopt, "missing", {Json(1)}, {}, std::nullopt).error(),
            "未找到聊天会话：missing");

  auto on_text = apply_turn_references(*state, std::nullopt, "text", {Json{{"k", 1}}}, {}, std::nullopt);
  ASSERT_TRUE(on_text.ok());
  EXPECT_EQ(session("text").metadata, (Json{{"explicitKnowledgeRefs", {Json{{"k", 1}}}}}));
  ASSERT_TRUE(restore_session_metadata(*state, *on_text, "text").ok());
  EXPECT_EQ(session("text").metadata, Json("a text value"));

  auto on_none = apply_turn_references(*state, std::nullopt, "none", {}, {Json(2)}, std::string(" image "));
  ASSERT_TRUE(on_none.ok());
  EXPECT_EQ(session("none").metadata, (Json{{"explicitAssetRefs", {2}}, {"taskIntent", "image"}}));
  ASSERT_TRUE(restore_session_metadata(*state, *on_none, "none").ok());
  EXPECT_EQ(session("none").metadata, std::nullopt);

  auto on_obj = apply_turn_references(*state, std::string("adv"), "obj", {}, {}, std::string("video"));
  ASSERT_TRUE(on_obj.ok());
  Json during = *session("obj").metadata;
  EXPECT_EQ(during["advisorId"], "adv");
  EXPECT_EQ(during["memberMentionMode"], "single-turn");
  EXPECT_EQ(during["memberSkillRef"], "skill-a");  // trimmed while the overlay is on
  EXPECT_EQ(during["activeSkills"], Json::array({"skill-a"}));
  EXPECT_EQ(during["activeSpeaker"], (Json{{"type", "member"},
                                           {"turnMode", "speak"},
                                           {"speakerId", "adv"},
                                           {"memberId", "adv"},
                                           {"displayName", "Ann"},
                                           {"avatar", "a.png"},
                                           {"personality", "calm"},
                                           {"systemPrompt", "be calm"},
                                           {"knowledgeScope", {{"type", "advisor"}, {"advisorId", "adv"}}},
                                           {"memberSkillRef", "skill-a"}}));
  EXPECT_EQ(during["taskIntent"], "video");
  // A key another step writes during the turn survives the restore.
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    for (auto& r : s.chat_sessions)
      if (r.id == "obj") (*r.metadata)["outputLanguage"] = "en-US";
    return true;
  }));
  ASSERT_TRUE(restore_session_metadata(*state, *on_obj, "obj").ok());
  EXPECT_EQ(session("obj").metadata, (Json{{"keep", 1}, {"taskIntent", "old"}, {"outputLanguage", "en-US"}}));

  // With the overlay switched off the reference is kept as written.
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.settings["featureFlags"] = Json{{"memberRuntimeOverlay", false}};
    return true;
  }));
  ASSERT_TRUE(apply_turn_references(*state, std::string("adv"), "obj", {}, {}, std::nullopt).ok());
  EXPECT_EQ((*session("obj").metadata)["memberSkillRef"], "  skill-a ");
}

}  // namespace
}  // namespace zarvo
