// Storing a finished turn: the session found or created and its title, the
// messages with their metadata, transcript records and the checkpoint, and
// the bundle written only when it does not already end with the reply.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "session/session_bundles.h"
#include "session/turn_persistence.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TurnToPersist turn_for(const std::string& session_id) {
  TurnToPersist turn;
  turn.session_id = session_id;
  turn.user_content = "question";
  turn.display_text = "question";
  turn.reply = "answer";
  turn.summary = "turn summary";
  return turn;
}

ChatSessionRecord titled(const std::string& id, const std::string& title, Json metadata = nullptr) {
  ChatSessionRecord s{.id = id, .title = title, .created_at = "1", .updated_at = "1"};
  if (!metadata.is_null()) s.metadata = std::move(metadata);
  return s;
}

TEST(TurnPersistence, TitlesOfNewAndExistingSessions) {
  struct Case {
    const char* name;
    std::optional<std::string> existing_title;
    std::optional<std::string> applied;
    std::string want_title;
    bool reported;
  };
  const Case cases[] = {
      {"new, no title", std::nullopt, std::nullopt, "New Chat", false},
      {"new, applied title", std::nullopt, std::string("Plan"), "Plan", false},
      {"new, blank applied title", std::nullopt, std::string("  "), "  ", true},
      {"other title stays", std::string("Mine"), std::string("Plan"), "Mine", false},
      {"New Chat takes the title", std::string("New Chat"), std::string("Plan"), "Plan", true},
      {"blank title takes it", std::string(" \t"), std::string("Plan"), "Plan", true},
      {"New Chat without title", std::string("New Chat"), std::nullopt, "New Chat", false},
  };
  for (const Case& c : cases) {
    AppStore store;
    if (c.existing_title) store.chat_sessions.push_back(titled("s", *c.existing_title));
    TurnToPersist turn = turn_for("s");
    turn.title = c.applied;
    PersistedTurn out = persist_turn_messages(store, turn);
    ASSERT_EQ(store.chat_sessions.size(), 1u) << c.name;
    EXPECT_EQ(store.chat_sessions[0].title, c.want_title) << c.name;
    EXPECT_EQ(out.title_update.has_value(), c.reported) << c.name;
    EXPECT_NE(store.chat_sessions[0].updated_at, "1") << c.name;
    EXPECT_EQ(out.session_id, "s");
  }
}

TEST(TurnPersistence, MessagesRecordsAndCheckpoint) {
  AppStore store;
  TurnToPersist turn = turn_for("context-session:note:42");
  turn.display_text = " \n ";
  turn.attachment = Json{{"file", "a.png"}};
  turn.source = ChatGenerationSource::RuntimeQuery;
  turn.reply = std::string(90, 'x') + "一二";
  PersistedTurn out = persist_turn_messages(store, turn);
  ASSERT_EQ(store.chat_messages.size(), 2u);
  const ChatMessageRecord& user = store.chat_messages[0];
  EXPECT_EQ(user.role, "user");
  EXPECT_EQ(user.display_content, std::nullopt);
  EXPECT_EQ(user.attachment, turn.attachment);
  EXPECT_EQ(user.metadata, std::nullopt);
  EXPECT_NE(user.id, store.chat_messages[1].id);
  EXPECT_EQ(out.runtime_mode, "knowledge");
  ASSERT_EQ(store.session_transcript_records.size(), 2u);
  EXPECT_EQ(store.session_transcript_records[0].payload, (Json{{"attachment", {{"file", "a.png"}}},
                                                               {"displayContent", " \n "},
                                                               {"metadata", nullptr},
                                                               {"runtimeMode", "knowledge"}}));
  EXPECT_EQ(store.session_transcript_records[1].payload, (Json{{"metadata", nullptr}, {"runtimeMode", "knowledge"}}));
  ASSERT_EQ(store.session_checkpoints.size(), 1u);
  EXPECT_EQ(store.session_checkpoints[0].checkpoint_type, "runtime-query");
  EXPECT_EQ(store.session_checkpoints[0].summary, "turn summary");
  EXPECT_EQ(store.session_checkpoints[0].payload.at("responsePreview"), std::string(80, 'x'));
  EXPECT_EQ(out.dialog.size(), 2u);
  EXPECT_EQ(store.chat_sessions[0].metadata,
            (Json{{"contextId", "42"}, {"contextType", "note"}, {"isContextBound", true}}));

  AppStore reply_only;
  TurnToPersist quiet = turn_for("s");
  quiet.store_user_message = false;
  persist_turn_messages(reply_only, quiet);
  EXPECT_EQ(reply_only.chat_messages.size(), 1u);
  EXPECT_EQ(reply_only.chat_messages[0].role, "assistant");
  EXPECT_EQ(reply_only.session_transcript_records.size(), 1u);
  EXPECT_EQ(reply_only.session_checkpoints.size(), 1u);
  EXPECT_EQ(turn_checkpoint_payload("一二三", "team").at("responsePreview"), "一二三");
  EXPECT_EQ(turn_checkpoint_payload(std::string(79, 'a') + "一二", "team").at("responsePreview"),
            std::string(79, 'a') + "一");
}

TEST(TurnPersistence, ReplyActorAndReferences) {
  Json speaker_metadata{
      {"activeSpeaker", {{"type", "member"}, {"memberId", "  m1 "}, {"displayName", ""}}},
      {"memberMentionMode", "single-turn"},
      {"advisorId", "advisor"},
  };
  auto actor = session_reply_actor(speaker_metadata);
  ASSERT_TRUE(actor);
  EXPECT_EQ(*actor, (Json{{"displayName", "成员"}, {"memberId", "m1"}, {"type", "member"}}));

  // A member speaker without a usable id hides the single-turn advisor.
  Json no_id = speaker_metadata;
  no_id["activeSpeaker"]["memberId"] = " ";
  EXPECT_FALSE(session_reply_actor(no_id).has_value());
  Json speaker_id = speaker_metadata;
  speaker_id["activeSpeaker"]["memberId"] = 5;
  speaker_id["activeSpeaker"]["speakerId"] = "sp";
  EXPECT_EQ(session_reply_actor(speaker_id)->at("memberId"), "sp");

  Json single{{"memberMentionMode", "single-turn"},
              {"advisorId", " adv "},
              {"memberMentionAdvisorName", " Ada "},
              {"memberMentionAdvisorAvatar", "a.png"},
              {"memberSkillRef", ""}};
  EXPECT_EQ(*session_reply_actor(single),
            (Json{{"avatar", "a.png"}, {"displayName", "Ada"}, {"memberId", "adv"}, {"type", "member"}}));
  single["memberMentionMode"] = "Single-turn";
  EXPECT_FALSE(session_reply_actor(single).has_value());

  Json refs{{"explicitKnowledgeRefs",
             Json::array(
                 {Json{{"title", "no id"}},
                  Json{{"knowledgeId", " k "}, {"title", " T "}, {"summary", " "}, {"tags", nullptr}, {"extra", 1}}})},
            {"explicitAssetRefs", Json::array({Json{{"id", " a "}, {"title", "pic"}}, Json{{"assetId", 3}}})}};
  EXPECT_EQ(*session_explicit_knowledge_refs(refs),
            (std::vector<Json>{Json{{"knowledgeId", "k"}, {"tags", nullptr}, {"title", "T"}, {"type", "knowledge"}}}));
  EXPECT_EQ(*session_explicit_asset_refs(refs),
            (std::vector<Json>{Json{{"assetId", "a"}, {"name", "pic"}, {"type", "asset"}}}));
  EXPECT_FALSE(session_explicit_knowledge_refs(Json{{"explicitKnowledgeRefs", Json::array({Json{{"x", 1}}})}}));

  AppStore store;
  store.chat_sessions.push_back(titled("s", "t",
                                       Json{{"activeSpeaker", speaker_metadata["activeSpeaker"]},
                                            {"explicitAssetRefs", refs["explicitAssetRefs"]}}));
  persist_turn_messages(store, turn_for("s"));
  const Json& user_meta = *store.chat_messages[0].metadata;
  EXPECT_EQ(user_meta.at("references"), (Json::array({Json{{"avatar", nullptr},
                                                           {"displayName", "成员"},
                                                           {"memberId", "m1"},
                                                           {"memberSkillRef", nullptr},
                                                           {"routeMode", "respond"},
                                                           {"type", "member"}},
                                                      Json{{"assetId", "a"}, {"name", "pic"}, {"type", "asset"}}})));
  EXPECT_EQ(user_meta.at("explicitKnowledgeRefs"), Json::array());
  Json assistant_meta = *store.chat_messages[1].metadata;
  EXPECT_FALSE(assistant_meta.contains("references"));
  assistant_meta["references"] = user_meta.at("references");
  EXPECT_EQ(assistant_meta, user_meta);

  AppStore unusable;
  unusable.chat_sessions.push_back(titled("s", "t", Json{{"explicitKnowledgeRefs", Json::array({Json{{"x", 1}}})}}));
  persist_turn_messages(unusable, turn_for("s"));
  EXPECT_EQ(unusable.chat_messages[0].metadata, std::nullopt);
  EXPECT_EQ(unusable.chat_messages[1].metadata, std::nullopt);
}

TEST(TurnPersistence, RuntimeModeOfASession) {
  struct Case {
    std::string id;
    Json metadata;
    std::string want;
  };
  const Case cases[] = {
      {"s", Json{{"agentProfile", "manuscript-editor"}, {"contextType", "wander"}}, "manuscript-editor"},
      {"s", Json{{"contextType", "wander"}}, "wander"},
      {"context-session:torvane:1", nullptr, "torvane"},
      {"context-session:torvane:1", Json{{"contextType", 5}}, "torvane"},
      {"s", nullptr, "team"},
  };
  for (const Case& c : cases) EXPECT_EQ(session_runtime_mode(titled(c.id, "t", c.metadata)), c.want) << c.id;
}

class TurnResultFiles : public ::testing::Test {
 protected:
  void SetUp() override { state_ = testing::make_test_app_state(env_, Json::object()); }

  size_t bundle_size(const std::string& id) {
    auto messages = load_session_bundle(state_->store_path, id);
    EXPECT_TRUE(messages.ok());
    return messages.ok() ? messages.value().size() : 0;
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
};

TEST_F(TurnResultFiles, TitleDerivationAndBundle) {
  // A runtime query titles a new session after its display text.
  auto first = persist_turn_result(*state_, "s", "q", "  " + std::string(30, 'd') + "  ", std::nullopt, "answer", true,
                                   ChatGenerationSource::RuntimeQuery, "sum", std::nullopt);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.value().title_update.has_value());
  auto title = with_store(*state_, [](const AppStore& s) { return s.chat_sessions.at(0).title; });
  EXPECT_EQ(title.value(), std::string(15, 'd'));
  // The session had no bundle: its transcript and bundle are written.
  EXPECT_EQ(bundle_size("s"), 2u);

  // A chat send leaves the title; blank display text of another source gives
  // "New Chat".
  ASSERT_TRUE(persist_turn_result(*state_, "c", "q", "typed", std::nullopt, "a", true, ChatGenerationSource::ChatSend,
                                  "sum", std::nullopt)
                  .ok());
  ASSERT_TRUE(persist_turn_result(*state_, "w", "q", " ", std::nullopt, "a", true,
                                  ChatGenerationSource::WanderBrainstorm, "sum", std::nullopt)
                  .ok());
  auto titles = with_store(*state_, [](const AppStore& s) {
    return std::make_pair(s.chat_sessions.at(1).title, s.chat_sessions.at(2).title);
  });
  EXPECT_EQ(titles.value(), std::make_pair(std::string("New Chat"), std::string("New Chat")));

  // A bundle that already ends with the reply is left alone; a reply that
  // differs by one trailing space rewrites it.
  SessionRuntimeBundle loop_written{.session_id = "b",
                                    .created_at = "1",
                                    .protocol = "openai",
                                    .runtime_mode = "team",
                                    .message_count = 1,
                                    .updated_at = "1",
                                    .messages = {Json{{"role", "assistant"}, {"content", "R"}}}};
  ASSERT_TRUE(write_session_bundle(state_->store_path, loop_written).ok());
  ASSERT_TRUE(persist_turn_result(*state_, "b", "q", "q", std::nullopt, "R", true, ChatGenerationSource::ChatSend, "",
                                  std::nullopt)
                  .ok());
  EXPECT_EQ(bundle_size("b"), 1u);
  ASSERT_TRUE(persist_turn_result(*state_, "b", "q", "q", std::nullopt, "R ", true, ChatGenerationSource::ChatSend, "",
                                  std::nullopt)
                  .ok());
  EXPECT_EQ(bundle_size("b"), 4u);
}

}  // namespace
}  // namespace zarvo
