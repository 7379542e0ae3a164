// A session's history as provider messages: dialog selection, the runtime's
// injected notices left out, asset references spelled out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "session/history_messages.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

const std::string kBudgetNotice =
    "你已经用完本次会话允许的工具轮次预算。不要继续调用工具；基于已有上下文和工具结果直接完成最终答复，如果仍有缺口，请明确指出缺口。";

Json user(Json content) { return Json{{"role", "user"}, {"content", std::move(content)}}; }

Json with_assets(Json value, Json refs) {
  value["metadata"] = Json{{"explicitAssetRefs", std::move(refs)}};
  return value;
}

std::vector<std::string> provider_contents(const std::vector<Json>& values) {
  std::vector<std::string> out;
  for (const Json& m : history_to_provider_messages(values))
    out.push_back(m.at("role").get<std::string>() + "|" + m.at("content").get<std::string>());
  return out;
}

TEST(HistoryToProvider, NoticesRolesAndContents) {
  struct Case {
    const char* name;
    Json value;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"budget notice alone", user(kBudgetNotice), {}},
      {"budget notice padded", user(" \n" + kBudgetNotice + "\u3000"), {}},
      {"budget notice with more", user(kBudgetNotice + "然后"), {"user|" + kBudgetNotice + "然后"}},
      {"skills opening after spaces", user("  系统状态更新：以下技能已激活并写入当前会话：a, b"), {}},
      {"skills this turn", user("系统状态更新：以下技能已激活并加入当前轮上下文：x"), {}},
      {"manuscript bound", user("当前写稿工程已创建并绑定为 `p`"), {}},
      {"empty workflow call", user("你刚才发送了空的 `workflow` 调用，请补全"), {}},
      {"execution task", user("当前任务是执行型创作任务，不要先输出计划、承诺或阶段说明。继续"), {}},
      {"required actions", user("当前任务还没有完成这些必需动作：save"), {}},
      {"assistant keeps notice text",
       Json{{"role", "assistant"}, {"content", "你刚才发送了空的 `workflow` 调用"}},
       {"assistant|你刚才发送了空的 `workflow` 调用"}},
      {"tool role", Json{{"role", "tool"}, {"content", "x"}}, {}},
      {"system role", Json{{"role", "system"}, {"content", "x"}}, {}},
      {"upper-case role", Json{{"role", "User"}, {"content", "x"}}, {}},
      {"no role", Json{{"content", "x"}}, {}},
      {"blank content", user(" \n\t"), {}},
      {"number content", user(5), {}},
      {"array content", user(Json::array({"x"})), {}},
      {"not an object", Json("user"), {}},
      {"trimmed content", user("  hello \n"), {"user|hello"}},
  };
  for (const Case& c : cases) EXPECT_EQ(provider_contents({c.value}), c.want) << c.name;
}

TEST(HistoryToProvider, AssetNotes) {
  const std::string header =
      "\n\nReferenced assets from this user message:\n- These are resolved asset-library selections originally made "
      "with `@`.";
  Json thirteen = Json::array();
  for (int i = 1; i <= 13; ++i) thirteen.push_back(Json{{"assetId", "a" + std::to_string(i)}, {"name", "n"}});
  std::string twelve_lines;
  for (int i = 1; i <= 12; ++i) twelve_lines += "\n" + std::to_string(i) + ". name: n; id: a" + std::to_string(i);

  struct Case {
    const char* name;
    Json value;
    std::string want;
  };
  const Case cases[] = {
      {"thirteen usable refs give twelve lines", with_assets(user("hi"), thirteen), "hi" + header + twelve_lines},
      {"first without id, second numbered 1",
       with_assets(user("hi"), Json::array({Json{{"name", "x"}}, Json{{"assetId", "b"}, {"name", "B"}}})),
       "hi" + header + "\n1. name: B; id: b"},
      {"present non-text assetId hides id",
       with_assets(user("hi"), Json::array({Json{{"assetId", 7}, {"id", "usable"}}})), "hi"},
      {"padded id, empty name hides title",
       with_assets(user("hi"), Json::array({Json{{"id", "  c  "}, {"name", ""}, {"title", "T"}}})),
       "hi" + header + "\n1. name: 未命名资产; id: c"},
      {"title used when name is absent", with_assets(user("hi"), Json::array({Json{{"id", "d"}, {"title", " T "}}})),
       "hi" + header + "\n1. name: T; id: d"},
      {"empty refs", with_assets(user("hi"), Json::array()), "hi"},
      {"assistant refs add nothing",
       with_assets(Json{{"role", "assistant"}, {"content", "hi"}}, Json::array({Json{{"assetId", "a"}}})), "hi"},
  };
  for (const Case& c : cases) {
    auto out = history_to_provider_messages({c.value});
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].at("content"), c.want) << c.name;
  }
}

TEST(DialogMessages, SelectionAndValues) {
  auto message = [](std::string id, std::string session, std::string role) {
    ChatMessageRecord m;
    m.id = std::move(id);
    m.session_id = std::move(session);
    m.role = std::move(role);
    m.content = " text ";
    m.created_at = "1";
    return m;
  };
  std::vector<ChatMessageRecord> messages = {message("1", "s", "user"), message("2", "S", "user"),
                                             message("3", "s", "tool"), message("4", "s", "assistant"),
                                             message("5", "other", "assistant")};
  messages[3].metadata = Json{{"k", 1}};
  auto dialog = collect_session_dialog_messages(messages, "s");
  ASSERT_EQ(dialog.size(), 2u);
  EXPECT_EQ(dialog[0].id, "1");
  EXPECT_EQ(dialog[1].id, "4");
  EXPECT_EQ(session_dialog_message_refs(messages, "s").size(), 2u);
  EXPECT_EQ(dialog_message_value(dialog[0]), (Json{{"content", " text "}, {"role", "user"}}));
  EXPECT_EQ(dialog_message_value(dialog[1]),
            (Json{{"content", " text "}, {"metadata", {{"k", 1}}}, {"role", "assistant"}}));
}

TEST(MemorySection, NoSectionWhileTheMemoryContextIsNotAvailable) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_FALSE(memory_summary_section(*state, "team", std::string("s"), 8).has_value());
}

// The memories of a turn are recalled for the message it answers: the
// session's newest user message, trimmed, the runtime's notices passed over;
// without one, the runtime mode.
TEST(MemorySection, TheRecallTextIsTheNewestUserMessage) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto message = [](std::string session, std::string role, std::string content) {
    ChatMessageRecord m;
    m.id = session + role + content;
    m.session_id = std::move(session);
    m.role = std::move(role);
    m.content = std::move(content);
    m.created_at = "1";
    return m;
  };
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store.chat_messages = {message("s", "user", "older question"),
                           message("s", "assistant", "an answer"),
                           message("s", "user", "  What is the brand's posting day?  "),
                           message("other", "user", "another session"),
                           message("s", "tool", "a tool result"),
                           message("n", "user", "asked before the notice"),
                           message("n", "user", kBudgetNotice),
                           message("b", "user", "   ")};
    return true;
  }));
  struct Case {
    std::optional<std::string> session;
    std::string text;
  };
  const std::vector<Case> cases = {
      {std::string("s"), "What is the brand's posting day?"},
      {std::string("n"), "asked before the notice"},
      {std::string("b"), "team"},
      {std::string("empty"), "team"},
      {std::nullopt, "team"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memory_recall_text(*state, "team", c.session), c.text) << c.session.value_or("-");
}

}  // namespace
}  // namespace zarvo
