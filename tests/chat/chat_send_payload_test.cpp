// A chat send's payload read as its record: texts trimmed and taken when not
// blank, a member of another type or null as not given, a null attachment
// kept as one, and anything but an object as an empty send.
#include <gtest/gtest.h>

#include "chat/chat_send_payload.h"

namespace zarvo {
namespace {

TEST(ChatSendPayloadRead, MembersOfOtherTypesCountAsNotGiven) {
  ChatSendPayload full = read_chat_send_payload(Json{{"message", " hi "},
                                                     {"displayContent", " shown "},
                                                     {"sessionId", " s1 "},
                                                     {"retryLastMessage", true},
                                                     {"knowledgeReferences", {1, 2}},
                                                     {"assetReferences", {{{"id", "a"}}}},
                                                     {"metadata", {{"outputLanguage", "en"}}},
                                                     {"taskHints", {{"taskIntent", "image"}}},
                                                     {"modelConfig", {{"modelName", "m"}}},
                                                     {"attachments", {{{"name", "f"}}}},
                                                     {"memberMention", {{"advisorId", " m1 "}}}});
  EXPECT_EQ(full.message, "hi");
  EXPECT_EQ(full.display_content, std::optional<std::string>("shown"));
  EXPECT_EQ(full.session_id, std::optional<std::string>("s1"));
  EXPECT_TRUE(full.retry_last_message);
  EXPECT_EQ(full.knowledge_references, (std::vector<Json>{1, 2}));
  EXPECT_EQ(full.asset_references.size(), 1u);
  EXPECT_EQ(full.metadata, std::optional<Json>(Json{{"outputLanguage", "en"}}));
  EXPECT_EQ(full.task_hints, (Json{{"taskIntent", "image"}}));
  EXPECT_EQ(full.model_config, std::optional<Json>(Json{{"modelName", "m"}}));
  EXPECT_EQ(full.attachment, std::optional<Json>(Json::array({{{"name", "f"}}})));
  EXPECT_EQ(full.member_id, std::optional<std::string>("m1"));

  ChatSendPayload odd = read_chat_send_payload(Json{{"message", 5},
                                                    {"displayContent", "  "},
                                                    {"sessionId", nullptr},
                                                    {"retryLastMessage", "true"},
                                                    {"knowledgeReferences", {{"a", 1}}},
                                                    {"modelConfig", nullptr},
                                                    {"attachments", Json::array()},
                                                    {"attachment", nullptr}});
  EXPECT_EQ(odd.message, "");
  EXPECT_EQ(odd.display_content, std::nullopt);
  EXPECT_EQ(odd.session_id, std::nullopt);
  EXPECT_FALSE(odd.retry_last_message);
  EXPECT_TRUE(odd.knowledge_references.empty());
  EXPECT_EQ(odd.model_config, std::nullopt);
  EXPECT_EQ(odd.attachment, std::optional<Json>(Json(nullptr)));
  EXPECT_TRUE(odd.task_hints.is_null());

  for (const Json& payload : {Json("text"), Json::array({1}), Json(nullptr)}) {
    ChatSendPayload none = read_chat_send_payload(payload);
    EXPECT_EQ(none.message, "") << payload.dump();
    EXPECT_EQ(none.session_id, std::nullopt) << payload.dump();
    EXPECT_EQ(none.attachment, std::nullopt) << payload.dump();
    EXPECT_EQ(none.member_id, std::nullopt) << payload.dump();
  }
}

}  // namespace
}  // namespace zarvo
