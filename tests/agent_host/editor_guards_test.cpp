// The editor's package binding, script gate and channel payloads over a
// scripted manuscripts router and real sessions in a test store.
#include <gtest/gtest.h>

#include "agent_host/editor_guards.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::TempEnv;

TEST(EditorGuards, TargetFile) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(
      testing::add_chat_session(*state, "bound", Json{{"associatedFilePath", " /p/a "}, {"contextId", "/p/c"}}));
  ASSERT_TRUE(testing::add_chat_session(*state, "ctx", Json{{"associatedFilePath", "  "}, {"contextId", "/p/c"}}));
  ASSERT_TRUE(testing::add_chat_session(*state, "plain", Json{{"other", 1}}));
  ASSERT_TRUE(testing::add_chat_session(*state, "bare", std::nullopt));
  const std::string unbound = "editor session is not bound to a manuscript package";
  struct Case {
    std::optional<std::string> session;
    Json args;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, {{"filePath", " /x "}}, "/x"},
      {std::nullopt, Json::object(), "filePath is required for editor tool calls outside a bound session"},
      {"bound", {{"filePath", "   "}}, "/p/a"},
      {"ctx", Json::object(), "/p/c"},
      {"plain", Json::object(), unbound},
      {"bare", Json::object(), unbound},
      {"missing", Json::object(), unbound},
  };
  for (const Case& c : cases) {
    auto r = editor_target_file(*state, c.session, c.args);
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.expected) << c.args.dump();
  }
}

TEST(EditorGuards, ScriptGate) {
  const std::string refusal =
      "脚本尚未确认，暂时不能执行 `clip_split`。请先使用 `script_read` 读取脚本，再用 `script_update` "
      "写入脚本草案，让用户阅读；用户明确确认后，再调用 `script_confirm`，之后才能剪辑或导出。";
  struct Case {
    std::optional<Result<Json>> answer;
    std::string expected;  // "" = passes
  };
  const Case cases[] = {
      {Result<Json>(Json::parse(R"({"script":{"approval":{"status":"confirmed"}}})")), ""},
      {Result<Json>(Json::parse(R"({"script":{"approval":{"status":"draft"}}})")), refusal},
      {Result<Json>(Json::parse(R"({"script":{"approval":{"status":true}}})")), refusal},
      {Result<Json>(Json::parse(R"({"script":[1]})")), refusal},
      {Result<Json>(Json("confirmed")), refusal},
      {Result<Json>(make_error("package missing")), "package missing"},
      {std::nullopt, "Manuscript channel not handled: manuscripts:get-package-script-state"},
  };
  for (const Case& c : cases) {
    Json seen;
    ManuscriptsChannelRouter router = [&](const std::string& channel, Json payload) {
      EXPECT_EQ(channel, "manuscripts:get-package-script-state");
      seen = std::move(payload);
      return c.answer;
    };
    auto gate = require_confirmed_package_script(router, "/p/a", "clip_split");
    EXPECT_EQ(gate.ok() ? "" : gate.error(), c.expected);
    EXPECT_EQ(seen, (Json{{"filePath", "/p/a"}}));
  }
  EXPECT_TRUE(editor_action_needs_confirmed_script("undo"));
  EXPECT_TRUE(editor_action_needs_confirmed_script("clip_insert_at_playhead"));
  EXPECT_FALSE(editor_action_needs_confirmed_script("script_update"));
  EXPECT_FALSE(editor_action_needs_confirmed_script("script_confirm"));
}

TEST(EditorGuards, PayloadsCopyOnlyTheListedKeys) {
  auto move = editor_channel_keys("clip_move");
  ASSERT_TRUE(move);
  EXPECT_EQ(move->channel, "manuscripts:update-package-clip");
  EXPECT_EQ(editor_channel_payload("/p", Json{{"clipId", "c"}, {"track", 2}, {"extra", 1}}, move->keys),
            (Json{{"filePath", "/p"}, {"clipId", "c"}, {"track", 2}}));
  auto exported = editor_channel_keys("export");
  ASSERT_TRUE(exported);
  EXPECT_EQ(editor_channel_payload("/p", Json{{"clipId", "c"}}, exported->keys), (Json{{"filePath", "/p"}}));
  EXPECT_FALSE(editor_channel_keys("undo"));
  auto none = call_manuscripts_channel(nullptr, "manuscripts:x", Json::object());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Manuscript channel not handled: manuscripts:x");
}

}  // namespace
}  // namespace zarvo
