// The generation request a chat send builds, its torvane-context flag, the
// send payload of "ai:start-chat" and the torvane test of a session.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_send.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(ChatSendRequest, FieldsAndTorvaneFlag) {
  ChatSendRequest send =
      build_chat_send_request("s", "m", "d", std::nullopt, Json{{"name", "a.png"}}, WorkOrigin::user());
  EXPECT_EQ(send.request.session_id, std::optional<std::string>("s"));
  EXPECT_EQ(send.request.message, "m");
  EXPECT_EQ(send.request.display_content, "d");
  EXPECT_EQ(send.request.model_config, std::nullopt);
  EXPECT_EQ(send.request.attachments, (Json{{"name", "a.png"}}));
  EXPECT_EQ(send.request.kind, ChatGenerationKind::ChatSend);
  EXPECT_EQ(send.request.summary, std::nullopt);
  EXPECT_EQ(send.request.title, std::nullopt);

  struct Case {
    const char* id;
    bool torvane;
  } cases[] = {{"context-session:torvane:x", true},
               {"context-session:torvane:", true},
               {"context-session:torvane", false},
               {"context-session:Torvane:x", false},
               {"session-1", false}};
  for (const Case& c : cases)
    EXPECT_EQ(build_chat_send_request(c.id, "", "", std::nullopt, std::nullopt, WorkOrigin::user()).torvane_context,
              c.torvane)
        << c.id;
}

TEST(ChatSendRequest, StartChatAlwaysOpensANewSession) {
  EXPECT_EQ(start_chat_payload(Json{{"message", " hi "}, {"sessionId", "old"}}),
            (Json{{"displayContent", "hi"}, {"message", "hi"}, {"modelConfig", nullptr}}));
  EXPECT_EQ(start_chat_payload(
                Json{{"message", "hi"}, {"displayContent", "shown"}, {"modelConfig", {{"modelName", "m"}}}}),
            (Json{{"displayContent", "shown"}, {"message", "hi"}, {"modelConfig", {{"modelName", "m"}}}}));
  EXPECT_EQ(start_chat_payload(Json("text")),
            (Json{{"displayContent", ""}, {"message", ""}, {"modelConfig", nullptr}}));
}

TEST(ChatSendRequest, TorvaneSessionsByTheirContext) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "session-7", Json{{"contextType", "torvane"}}));
  EXPECT_TRUE(*is_torvane_session(*state, "session-7"));
  EXPECT_TRUE(*is_torvane_session(*state, "context-session:torvane:job"));
  EXPECT_FALSE(*is_torvane_session(*state, "session-8"));
}

}  // namespace
}  // namespace zarvo
