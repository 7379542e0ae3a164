// What a chat send's payload says about the turn: the task intent, the "@"
// mentions, asset references and mentioned subjects, the member mention, the
// input attachments and the user message's metadata.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "chat/chat_turn_inputs.h"

namespace zarvo {
namespace {

TEST(ChatTurnInputs, TaskIntentKeywords) {
  struct Case {
    Json hints;
    const char* message;
    const char* display;
    std::optional<std::string> want;
  } cases[] = {
      {nullptr, "做一个封面", "", "image"},
      {nullptr, "export MP4 please", "", "video"},
      {nullptr, "video with 图片", "", "video"},  // the video group is tried first
      {nullptr, "", "配一段语音", "voice"},       // the display text counts too
      {nullptr, "TTS", "", "voice"},
      {nullptr, "more images", "", "image"},  // substring search
      {nullptr, "写一篇文章", "", std::nullopt},
      {Json{{"taskIntent", " article "}}, "视频", "", "article"},
      {Json{{"taskIntent", "  "}}, "音频", "", "voice"},  // blank intent falls back
      {Json{{"taskIntent", 3}}, "", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(infer_task_intent(c.hints, c.message, c.display), c.want) << c.message << "|" << c.display;
}

TEST(ChatTurnInputs, MentionTokens) {
  const std::string long_name(70, 'a');
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"@Alice, @Bob hi", {"Alice", "Bob"}},
      {"@Alice@Bob", {"Alice", "Bob"}},          // back to back
      {"@alice and @ALICE", {"alice"}},          // once, ignoring case
      {"见@张三，和@李四。", {"张三", "李四"}},  // full-width stops
      {"@《书》", {}},
      {"@x(y) @z[w] @q!", {"x", "z", "q"}},
      {"@ @ a", {}},
      {"mail me@host.com", {"host"}},
      {"@" + long_name, {std::string(64, 'a')}},  // cut at 64 characters
      {"@" + std::string(64, 'b') + "@c", {std::string(64, 'b'), "c"}},
      {"@" + std::string(64, 'b') + "x@d", {std::string(64, 'b'), "d"}},  // the rest is searched for "@"
      {"@名字\t@tab", {"名字", "tab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_mention_tokens(c.text), c.want) << c.text;
}

TEST(ChatTurnInputs, AssetReferencesAndAttachments) {
  EXPECT_EQ(normalize_asset_reference(Json{{"id", " a1 "}, {"name", " Cat "}}),
            (Json{{"type", "asset"}, {"assetId", "a1"}, {"name", "Cat"}}));
  EXPECT_EQ(normalize_asset_reference(Json{{"id", "a1"}, {"name", "  "}}),
            (Json{{"type", "asset"}, {"assetId", "a1"}}));
  EXPECT_EQ(normalize_asset_reference(Json{{"id", " "}}), std::nullopt);
  EXPECT_EQ(normalize_asset_reference(Json{{"name", "x"}}), std::nullopt);
  EXPECT_EQ(normalize_asset_reference(Json("a1")), std::nullopt);

  EXPECT_EQ(member_mention_id(Json{{"memberMention", {{"advisorId", " m1 "}, {"id", "m2"}}}}), "m1");
  EXPECT_EQ(member_mention_id(Json{{"memberMention", {{"advisorId", 5}, {"id", "m2"}}}}), "m2");
  EXPECT_EQ(member_mention_id(Json{{"memberMention", "m1"}}), std::nullopt);

  EXPECT_EQ(select_input_attachments(Json{{"attachments", Json::array()}, {"attachment", nullptr}}), Json(nullptr));
  EXPECT_EQ(select_input_attachments(Json::object()), std::nullopt);
  EXPECT_EQ(select_input_attachments(Json{{"attachments", {1}}, {"attachment", 2}}), Json::array({1}));
  EXPECT_EQ(select_input_attachments(Json{{"attachments", "x"}, {"attachment", 2}}), Json(2));
}

TEST(ChatTurnInputs, MentionedSubjectsBecomeAssetReferences) {
  std::vector<SubjectRecord> subjects(4);
  subjects[0].id = "s-cat";
  subjects[0].name = " Cat ";
  subjects[1].id = "s-dog1";
  subjects[1].name = "Dog";
  subjects[2].id = "s-dog2";
  subjects[2].name = "dog";
  subjects[3].id = "s-fox";
  subjects[3].name = "Fox";
  Json cat{{"type", "asset"}, {"assetId", "s-cat"}, {"name", " Cat "}};

  EXPECT_EQ(collect_message_asset_refs(subjects, "@cat @dog @nobody", "", {}), std::vector<Json>{cat});
  // Named in both texts: added once.
  EXPECT_EQ(collect_message_asset_refs(subjects, "@Cat", "@cat", {}), std::vector<Json>{cat});
  // Already listed by name or by id: nothing added.
  Json by_name{{"type", "asset"}, {"assetId", "other"}, {"name", "CAT"}};
  EXPECT_EQ(collect_message_asset_refs(subjects, "@cat", "", {by_name}), std::vector<Json>{by_name});
  Json by_id{{"id", "s-fox"}};
  EXPECT_EQ(collect_message_asset_refs(subjects, "@fox", "", {by_id}), std::vector<Json>{by_id});
}

TEST(ChatTurnInputs, UserMessageMetadata) {
  Json knowledge{{"type", "knowledge"}, {"knowledgeId", "k"}};
  Json asset{{"type", "asset"}, {"assetId", "a"}};
  Json member{{"type", "member"}, {"memberId", "m"}, {"routeMode", "respond"}};
  EXPECT_EQ(build_user_message_metadata(std::nullopt, {}, {}, std::nullopt), std::nullopt);
  EXPECT_EQ(build_user_message_metadata(std::nullopt, {}, {}, "video"), (Json{{"taskIntent", "video"}}));
  EXPECT_EQ(build_user_message_metadata("m", {}, {}, std::nullopt), (Json{{"references", {member}},
                                                                          {"explicitKnowledgeRefs", Json::array()},
                                                                          {"explicitAssetRefs", Json::array()}}));
  EXPECT_EQ(build_user_message_metadata("m", {knowledge}, {asset}, "image"),
            (Json{{"references", {member, knowledge, asset}},
                  {"explicitKnowledgeRefs", {knowledge}},
                  {"explicitAssetRefs", {asset}},
                  {"taskIntent", "image"}}));
}

}  // namespace
}  // namespace zarvo
