// What a session's id and metadata say about its context: the context id,
// the runtime mode, the newest session, the context binding and the output
// language codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "session/chat_session_context.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(ChatSessionContext, ContextIdFromSessionId) {
  struct Case {
    const char* id;
    std::optional<std::string> want;
  } cases[] = {{"context-session:note: a:b ", "a:b"},     {"context-session:note:", std::nullopt},
               {"context-session:note", std::nullopt},    {"context-session:note:  ", std::nullopt},
               {"context-sessions:note:x", std::nullopt}, {"file-session: /a/b ", " /a/b "},
               {"file-session:  ", std::nullopt},         {"session-1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(context_id_from_session_id(c.id), c.want) << c.id;
}

TEST(ChatSessionContext, SessionContextTypeAndLatestKey) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto with = [&](auto fn) { return with_store(*state, fn).value(); };
  EXPECT_EQ(with([](const AppStore& s) { return latest_confirmation_key(s); }), "tool-confirmation");
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    auto& sessions = store_list<ChatSessionRecord>(store);
    sessions.push_back({.id = "m",
                        .updated_at = "20",
                        .metadata = Json{{"agentProfile", "manuscript-editor"}, {"contextType", "wander"}}});
    sessions.push_back({.id = "w", .updated_at = "3", .metadata = Json{{"contextType", "wander"}}});
    sessions.push_back({.id = "context-session:torvane:x", .updated_at = "20"});
    sessions.push_back({.id = "n", .updated_at = "2", .metadata = Json{{"contextType", 5}}});
    return true;
  }));
  struct Case {
    const char* id;
    const char* want;
  } cases[] = {{"m", "team"},  // the agent profile of "manuscript-editor"
               {"w", "wander"},
               {"context-session:torvane:x", "torvane"},
               {"context-session:note:x", "knowledge"},
               {"n", "team"},
               {"missing", "team"}};
  for (const Case& c : cases)
    EXPECT_EQ(with([&](const AppStore& s) { return session_context_type(s, c.id); }), c.want) << c.id;
  // "3" sorts above "20" as text; of the equal "20"s the later one wins.
  EXPECT_EQ(with([](const AppStore& s) { return latest_confirmation_key(s); }), "w");
}

TEST(ChatSessionContext, ApplyContextBinding) {
  ChatSessionRecord session{.id = "s", .metadata = Json{{"keep", 1}, {"advisorId", "old"}}};
  apply_advisor_discussion_context(session, " advisor-discussion ", "a1", std::string("  hello "));
  EXPECT_EQ(*session.metadata, (Json{{"advisorId", "a1"},
                                     {"contextId", "a1"},
                                     {"contextType", " advisor-discussion "},
                                     {"initialContext", "hello"},
                                     {"isContextBound", true},
                                     {"keep", 1}}));
  ChatSessionRecord other{.id = "t", .metadata = Json::array()};
  apply_advisor_discussion_context(other, "note", "n1", std::string(" "));
  EXPECT_EQ(*other.metadata, (Json{{"contextId", "n1"}, {"contextType", "note"}, {"isContextBound", true}}));
}

TEST(ChatSessionContext, OutputLanguageCodes) {
  struct Case {
    const char* text;
    std::optional<std::string> code, name;
  } cases[] = {{" ZH-Hans ", "zh-CN", "Simplified Chinese"},
               {"en-US", "en-US", "English"},
               {"ms", "ms-MY", "Malay"},
               {"th-th", "th-TH", "Thai"},
               {"vi", "vi-VN", "Vietnamese"},
               {"zh-tw", std::nullopt, std::nullopt},
               {"", std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_output_language_code(c.text), c.code) << c.text;
    EXPECT_EQ(output_language_name(c.text), c.name) << c.text;
  }
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(ChatSessionContext, MatchesContextAndDiagnosticsDefaults) {
  struct Case {
    std::optional<Json> metadata;
    bool matches;
  } cases[] = {
      {Json{{"contextType", " note "}, {"contextId", "a "}}, true},
      {Json{{"contextType", "note"}, {"contextId", "b"}}, false},
      {Json{{"contextType", "note"}}, false},
      {Json{{"contextType", "note"}, {"contextId", 1}}, false},
      {Json::array({"note", "a"}), false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    ChatSessionRecord session{.id = "s", .metadata = c.metadata};
    EXPECT_EQ(session_matches_context(session, "note", " a"), c.matches) << (c.metadata ? c.metadata->dump() : "none");
  }
  ChatContextDefaults diagnostics = developer_diagnostics_context();
  EXPECT_EQ(diagnostics.context_type, "diagnostics");
  EXPECT_EQ(diagnostics.context_id, "developer-diagnostics");
  EXPECT_EQ(diagnostics.title, "Developer Diagnostics");
}

}  // namespace
}  // namespace zarvo
