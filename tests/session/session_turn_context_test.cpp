// The session facts a chat generation reads before it starts.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "session/session_turn_context.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

ChatMessageRecord message(std::string session, std::string role) {
  ChatMessageRecord m;
  m.session_id = std::move(session);
  m.role = std::move(role);
  return m;
}

TEST(IsFreshSession, NoAnswerAndFewerThanTwoMessages) {
  struct Case {
    std::vector<std::string> roles;
    bool fresh;
  };
  const Case cases[] = {
      {{}, true}, {{"user"}, true}, {{"user", "user"}, false}, {{"assistant"}, false}, {{"system"}, true},
  };
  for (const auto& c : cases) {
    AppStore store;
    store.chat_messages.push_back(message("other", "user"));
    store.chat_messages.push_back(message("other", "user"));
    for (const auto& role : c.roles) store.chat_messages.push_back(message("s", role));
    EXPECT_EQ(is_fresh_session(store, "s"), c.fresh) << c.roles.size();
  }
}

TEST(ReadSessionTurnContext, UnderTheLockAndBrokenLockText) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "s", Json{{"contextType", "knowledge"}}));
  auto context = read_session_turn_context(*state, "s");
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_TRUE(context->fresh);
  EXPECT_FALSE(context->context_type.empty());
  state->store->mark_broken();
  EXPECT_EQ(read_session_turn_context(*state, "s").error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
