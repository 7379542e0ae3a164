// The Operate entry: the request's normalisation, the choice of form, and
// the checks of a structured action against the session's allowed list and
// tool policy (names compared exactly).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "app_state/app_store.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/operate_app_cli.h"

namespace zarvo {
namespace {

TEST(OperateRequest, OtherMembersFoldIntoThePayloadWhichWins) {
  struct Case {
    Json input;
    Json payload;
  };
  const Case cases[] = {
      {{{"action", " memory.search "}, {"query", "b"}}, {{"query", "b"}}},
      {{{"action", "x"}, {"payload", {{"query", "a"}}}, {"query", "b"}, {"limit", 2}}, {{"limit", 2}, {"query", "a"}}},
      {{{"action", "x"}, {"payload", {1, 2}}, {"limit", 5}}, {{"limit", 5}}},
      {{{"action", "x"}, {"command", "c"}, {"__compat", {{"legacyToolName", "List"}}}}, Json::object()},
  };
  for (const Case& c : cases) {
    const Json request = normalize_operate_request(c.input, "memory.search");
    EXPECT_EQ(request["payload"], c.payload) << c.input.dump();
    EXPECT_EQ(request["action"], "memory.search");
    EXPECT_EQ(request.contains("command"), c.input.contains("command"));
    EXPECT_EQ(request.contains("__compat"), c.input.contains("__compat"));
  }
}

class Operate : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Result<Json> call(const Json& args, std::optional<std::string> session = std::nullopt) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::nullopt};
    return operate_app_cli(ctx, args);
  }
  Json failure(const Json& args, std::optional<std::string> session = std::nullopt) {
    auto r = call(args, std::move(session));
    EXPECT_FALSE(r.ok());
    return r.ok() ? Json() : Json::parse(r.error(), nullptr, false);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(Operate, WithoutActionOrCommandAnActionIsRequired) {
  for (const Json& args : {Json::object(), Json{{"action", ""}}, Json{{"action", "  "}, {"command", " "}},
                           Json::array(), Json{{"action", 3}}}) {
    const Json e = failure(args);
    EXPECT_EQ(e["error"]["code"], "ACTION_REQUIRED") << args.dump();
    EXPECT_EQ(e["error"]["message"], "Operate requires a structured action");
    EXPECT_FALSE(e.contains("action"));
  }
}

TEST_F(Operate, TheFormIsChosenByTheUsableMember) {
  // A blank action beside a command runs the command form.
  auto command = call(Json{{"action", " "}, {"command", " spaces list "}});
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error(), "workflow channel not handled: spaces:list");
  // A usable action wins over a command.
  const Json action = failure(Json{{"action", " memory.search "}, {"command", "spaces list"}});
  EXPECT_EQ(action["action"], "memory.search");
  EXPECT_EQ(action["error"]["message"], "workflow channel not handled: memory:search");
}

TEST_F(Operate, ActionsSpelledOtherwiseThanThePolicyAreNotAvailable) {
  const Json e = failure(Json{{"action", "Memory.Search"}});
  EXPECT_EQ(e["action"], "Memory.Search");
  EXPECT_EQ(e["error"]["code"], "ACTION_NOT_AVAILABLE");
  EXPECT_EQ(e["error"]["details"]["runtimeMode"], "chat");
  EXPECT_TRUE(e["error"]["details"]["directActions"].is_array());
  EXPECT_FALSE(e["error"]["details"]["directActions"].empty());
}

TEST_F(Operate, WebFetchSkipsTheChecksInEverySessionAndRefusesTheLoopback) {
  // A server on the loopback that counts what reaches it: nothing may.
  httplib::Server server;
  std::atomic<int> requests{0};
  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("secret", "text/plain");
  });
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"allowedAppCliActions", {"memory.search"}}}));
  for (std::optional<std::string> session : {std::optional<std::string>(), std::optional<std::string>("s1")}) {
    const Json e =
        failure(Json{{"action", "web.fetch"}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/"}}, session);
    EXPECT_EQ(e["action"], "web.fetch");
    EXPECT_EQ(e["error"]["code"], "ACTION_FAILED");
    EXPECT_EQ(e["error"]["message"], "private or local network urls are not available to agents");
  }
  // The text form's search answers its fixed text.
  auto search = call(Json{{"command", "web search tea"}});
  ASSERT_FALSE(search.ok());
  EXPECT_EQ(search.error(), "web search is not available; provide a URL and use Read(path=\"https://...\")");
  EXPECT_EQ(call(Json{{"command", "web post"}}).error(), "unsupported web action: post");
  server.stop();
  thread.join();
  EXPECT_EQ(requests.load(), 0);
}

TEST_F(Operate, TheSessionsAllowedListComesFirst) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1",
                                        Json{{"allowedAppCliActions", {"memory.search", "voice.list"}},
                                             {"runtimeMode", "chat"}}));
  const Json refused = failure(Json{{"action", "memory.add"}}, "s1");
  EXPECT_EQ(refused["error"]["code"], "ACTION_NOT_ALLOWED");
  EXPECT_EQ(refused["error"]["message"], "Operate action is not allowed in this session");
  EXPECT_EQ(refused["error"]["details"], (Json{{"allowedActions", {"memory.search", "voice.list"}}}));
  // Listed and directly exposed: the action runs.
  const Json ran = failure(Json{{"action", "memory.search"}}, "s1");
  EXPECT_EQ(ran["error"]["code"], "ACTION_FAILED");
}

TEST_F(Operate, AListedActionTheRuntimeDoesNotExposeIsNotAvailable) {
  // "manuscripts.writeCurrent" is listed but the chat runtime has no such row
  // directly (its mode list is the editor's).
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"allowedOperateActions", {"no.such.action"}}}));
  const Json e = failure(Json{{"action", "no.such.action"}}, "s1");
  EXPECT_EQ(e["error"]["code"], "ACTION_NOT_AVAILABLE");
  EXPECT_EQ(e["error"]["details"], (Json{{"allowedActions", {"no.such.action"}}, {"runtimeMode", "chat"}}));
}

TEST_F(Operate, ADeferredActionAsksForToolSearch) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"maxDirectActions", 1}}));
  // With one direct action, most of the catalog is deferred.
  auto policy = resolve_tool_policy_locked(*state, "chat", std::string("s1"), std::nullopt);
  ASSERT_TRUE(policy.ok());
  ASSERT_FALSE(policy.value().deferred_actions.empty());
  const DeferredAction deferred = policy.value().deferred_actions.front();
  auto r = call(Json{{"action", deferred.name}}, "s1");
  ASSERT_FALSE(r.ok());
  const Json e = Json::parse(r.error());
  ASSERT_EQ(e["error"]["code"], "ACTION_DEFERRED") << r.error();
  EXPECT_EQ(e["error"]["retryable"], true);
  EXPECT_EQ(e["error"]["details"]["suggestedAction"], "tool_search");
  EXPECT_TRUE(e["error"]["details"]["queryHint"].get<std::string>().starts_with(deferred.namespace_name + " "));
  EXPECT_TRUE(e["error"]["details"]["deferredNamespaces"].is_array());
}

TEST_F(Operate, ABrokenStoreLockIsReportedPlainByThePolicyRead) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"allowedAppCliActions", {"memory.search"}}}));
  state->store->mark_broken();
  auto r = call(Json{{"action", "memory.search"}}, "s1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
