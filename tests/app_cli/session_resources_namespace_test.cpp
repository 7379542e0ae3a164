// The session resources of the command tool: whose session is listed, the
// limits, the child-session flag, and the lookup by id, reference or path
// within the first 100 items.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/operate_app_cli.h"
#include "tools/app_cli/session_resources_namespace.h"

namespace zarvo {
namespace {

class SessionResourcesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(testing::add_chat_session(*state, "p", std::nullopt));
    ASSERT_TRUE(testing::add_chat_session(*state, "c", Json{{"parentSessionId", "p"}}));
    ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
      auto& messages = store_list<ChatMessageRecord>(store);
      for (int i = 0; i < 130; ++i) {
        ChatMessageRecord m;
        m.id = "m" + std::to_string(i);
        m.session_id = "p";
        m.role = "user";
        char created[8];
        std::snprintf(created, sizeof created, "%04d", 1000 - i);  // newest first: m0 leads
        m.created_at = created;
        m.attachment = Json{{"path", "/w/f" + std::to_string(i) + ".png"}};
        messages.push_back(m);
      }
      ChatMessageRecord child;
      child.id = "cm";
      child.session_id = "c";
      child.role = "user";
      child.created_at = "9999";
      child.attachment = Json{{"path", "/w/child.wav"}};
      messages.push_back(child);
      return true;
    }));
  }
  Result<Json> list(std::optional<std::string> session, const Json& payload) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::nullopt};
    return app_cli_session_resource_list(ctx, payload);
  }
  Result<Json> get(std::optional<std::string> session, const Json& payload) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::nullopt};
    return app_cli_session_resource_get(ctx, payload);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(SessionResourcesTool, TheContextsSessionWinsAndOneIsNeeded) {
  auto own = list("c", Json{{"sessionId", "p"}});
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own.value()["sessionId"], "c");
  EXPECT_EQ(own.value()["items"].size(), 1u);
  auto payload_session = list(std::nullopt, Json{{"sessionId", " c "}});
  ASSERT_TRUE(payload_session.ok());
  EXPECT_EQ(payload_session.value()["sessionId"], "c");
  for (const Json& payload : {Json::object(), Json{{"sessionId", "  "}}}) {
    auto none = list(std::nullopt, payload);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "session.resources.list requires an active session");
  }
}

TEST_F(SessionResourcesTool, LimitsAndTheChildSessionFlag) {
  struct Case {
    Json payload;
    size_t items;
  };
  const Case cases[] = {
      {{{"limit", 0}}, 1},     {{{"limit", 250}}, 100}, {{{"limit", -5}}, 20}, {{{"limit", 12.5}}, 20},
      {{{"limit", "10"}}, 20}, {Json::object(), 20},    {{{"limit", 3}}, 3},
  };
  for (const Case& c : cases) {
    auto r = list("p", c.payload);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value()["items"].size(), c.items) << c.payload.dump();
  }
  auto total = [&](const Json& flag) { return list("p", Json{{"includeChildSessions", flag}}).value()["total"]; };
  EXPECT_EQ(total(" No "), 130);
  EXPECT_EQ(total("maybe"), 131);
  EXPECT_EQ(total(false), 130);
}

TEST_F(SessionResourcesTool, GetMatchesIdReferenceOrPathInTheFirstHundred) {
  auto listed = list("p", Json{{"limit", 100}, {"includeChildSessions", false}});
  ASSERT_TRUE(listed.ok());
  const Json first = listed.value()["items"][0];
  auto by_path = get("p", Json{{"id", first["path"]}, {"reference", "ignored"}});
  ASSERT_TRUE(by_path.ok()) << by_path.error();
  EXPECT_EQ(by_path.value(), (Json{{"item", first}, {"success", true}}));
  auto by_reference = get("p", Json{{"reference", first["reference"]}});
  ASSERT_TRUE(by_reference.ok());
  // Only the id is used when both are given.
  auto id_first = get("p", Json{{"id", "nope"}, {"reference", first["reference"]}});
  ASSERT_FALSE(id_first.ok());
  EXPECT_EQ(id_first.error(), "session resource not found: nope");
  // The newest 100 of 131 are looked at: the oldest message's file is beyond.
  auto beyond = get("p", Json{{"id", "/w/f129.png"}});
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error(), "session resource not found: /w/f129.png");
  EXPECT_EQ(get("p", Json::object()).error(), "session.resources.get requires id or reference");
  EXPECT_EQ(get(std::nullopt, Json{{"id", "x"}}).error(), "session.resources.list requires an active session");
}

TEST_F(SessionResourcesTool, ReachedAsActionsAndCommands) {
  InteractiveToolContext ctx{*state, "chat", std::string("p"), std::nullopt};
  auto command = operate_app_cli(ctx, Json{{"command", "session_resources search"}, {"payload", {{"limit", 2}}}});
  ASSERT_TRUE(command.ok()) << command.error();
  EXPECT_EQ(command.value()["data"]["items"].size(), 2u);
  auto bad = operate_app_cli(ctx, Json{{"command", "session-resources drop"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "unsupported session-resources action: drop");
  state->store->mark_broken();
  EXPECT_EQ(list("p", Json::object()).error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
