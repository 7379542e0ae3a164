// Clearing a session's task hints in the store: which keys go, when the
// update time moves, and when the conditional form leaves the session alone.
#include <gtest/gtest.h>

#include "agent/session_task_hint_clearing.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(TaskHintClearing, WhichKeysGoAndWhenTheSessionIsStamped) {
  struct Case {
    const char* name;
    bool only_with_task_hints;
    const char* metadata;
    const char* want;  // metadata afterwards
    bool stamped;
  };
  const Case cases[] = {
      {"intent goes", false, R"({"intent": "x", "contextId": "c"})", R"({"contextId": "c"})", true},
      {"no taskHints: conditional form keeps all", true, R"({"intent": "x", "contextId": "c"})",
       R"({"intent": "x", "contextId": "c"})", false},
      {"taskHints and platform go", false, R"({"taskHints": {"a": 1}, "platform": "p", "advisorId": "a"})",
       R"({"advisorId": "a"})", true},
      {"taskHints and platform go, conditional", true, R"({"taskHints": {"a": 1}, "platform": "p", "advisorId": "a"})",
       R"({"advisorId": "a"})", true},
      {"no hint keys", false, R"({"advisorId": "a"})", R"({"advisorId": "a"})", false},
      {"not an object", false, R"(["intent"])", R"(["intent"])", false},
  };
  for (const Case& c : cases) {
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(testing::add_chat_session(*state, "s", Json::parse(c.metadata)));
    ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                  store.chat_sessions[0].updated_at = "1";
                  return true;
                }).ok());
    Status done = c.only_with_task_hints ? clear_session_task_hints_if_present(*state, "s")
                                         : clear_session_task_hints(*state, "s");
    ASSERT_TRUE(done.ok()) << c.name;
    auto session = with_store(*state, [](const AppStore& store) { return store.chat_sessions[0]; });
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session.value().metadata, std::optional<Json>(Json::parse(c.want))) << c.name;
    EXPECT_EQ(session.value().updated_at != "1", c.stamped) << c.name;
  }
}

TEST(TaskHintClearing, AnUnknownSessionChangesNothingAndSucceeds) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "s", Json{{"intent", "x"}}));
  EXPECT_TRUE(clear_session_task_hints(*state, "other").ok());
  auto metadata = with_store(*state, [](const AppStore& store) { return store.chat_sessions[0].metadata; });
  ASSERT_TRUE(metadata.ok());
  EXPECT_EQ(metadata.value(), std::optional<Json>(Json{{"intent", "x"}}));
}

}  // namespace
}  // namespace zarvo
