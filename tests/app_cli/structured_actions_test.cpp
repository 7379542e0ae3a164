// The structured actions: keys, the dispatch table against the catalog, and
// the dispatcher's final plain texts and shaped failures.
#include <gtest/gtest.h>

#include <set>

#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/structured_actions.h"
#include "tools/catalog/action_catalog.h"

namespace zarvo {
namespace {

TEST(StructuredActions, KeysKeepAsciiLettersAndDigitsLowered) {
  for (const char* name : {"Voice.BindAsset", "voice_bind_asset", "VOICE-BIND-ASSET", "voice.bindAsset"})
    EXPECT_EQ(structured_action_key(name), "voicebindasset") << name;
  EXPECT_EQ(structured_action_key(" é.Memory 2 "), "memory2");
}

TEST(StructuredActions, EveryWorkflowActionHasARowAndNoResourceActionDoes) {
  std::set<std::string> used;
  for (const ActionDescriptor& action : workflow_action_table()) {
    const std::string key = structured_action_key(action.name);
    EXPECT_NE(find_structured_action(key), nullptr) << action.name;
    used.insert(key);
  }
  for (const ActionDescriptor& action : resource_action_table())
    EXPECT_EQ(find_structured_action(structured_action_key(action.name)), nullptr) << action.name;
  std::set<std::string> extra;
  for (const StructuredActionRow& row : structured_action_table())
    if (!used.contains(std::string(row.key))) extra.insert(std::string(row.key));
  EXPECT_EQ(extra, (std::set<std::string>{"mcpdelete", "skillsdelete", "skillsinstallfromgithub", "subjectscreate",
                                          "subjectsupdate", "subjectsdelete", "subjectscategorieslist",
                                          "subjectscategoriescreate", "generationjobslist", "generationjobsget",
                                          "cliruntimegetexecution", "mediavideoretalk", "manuscriptsread",
                                          "manuscriptsreadcurrent"}));
  std::set<std::string_view> keys;
  for (const StructuredActionRow& row : structured_action_table()) EXPECT_TRUE(keys.insert(row.key).second) << row.key;
}

TEST(StructuredActions, RowsNameTheVerbWordsOfTheTextForm) {
  struct Case {
    const char* action;
    const char* target;
    const char* verb;
    const char* sub_verb;
  };
  const Case cases[] = {
      {"voice.bindAsset", "voice", "bind-asset", ""},
      {"memory.rebuildIndex", "memory", "rebuild-index", ""},
      {"cli_runtime.execution.get", "cli_runtime", "execution", "get"},
      {"cli_runtime.get.execution", "cli_runtime", "execution", "get"},
      {"runtime.tasks.resume", "runtime", "tasks", "resume"},
      {"mcp.delete", "mcp", "remove", ""},
      {"assets.create", "subjects", "create", ""},
      {"approval.request", "approval.request", "", ""},
      {"generation.jobs.get", "generation:get-job", "", ""},
  };
  for (const Case& c : cases) {
    const StructuredActionRow* row = find_structured_action(structured_action_key(c.action));
    ASSERT_NE(row, nullptr) << c.action;
    EXPECT_EQ(row->target, c.target) << c.action;
    EXPECT_EQ(row->verb, c.verb) << c.action;
    EXPECT_EQ(row->sub_verb, c.sub_verb) << c.action;
  }
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Result<Json> run(const std::string& action, const Json& payload) {
    InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
    return dispatch_structured_action(ctx, action, payload);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(Dispatch, UnknownKeyNamesTheKeyAndTheActionAsWritten) {
  auto r = run("workspace.list", Json::object());
  ASSERT_FALSE(r.ok());
  const Json e = Json::parse(r.error());
  EXPECT_EQ(e["action"], "workspace.list");
  EXPECT_EQ(e["error"]["code"], "UNSUPPORTED_ACTION");
  EXPECT_EQ(e["error"]["message"], "unsupported structured Operate action: workspacelist");
  EXPECT_FALSE(e["error"].contains("details"));
}

TEST_F(Dispatch, PlainTextsStayPlainOtherFailuresBecomeActionFailed) {
  struct Case {
    const char* action;
    Json payload;
    std::optional<std::string> plain;  // else an ACTION_FAILED result with this message
    std::string message;
  };
  const Case cases[] = {
      {"manuscripts.read", Json{{"path", "  "}}, "manuscripts.read requires payload.path", ""},
      {"generation.job.get", Json{{"jobId", 7}}, "generation.job.get requires jobId", ""},
      {"generation.job.get", Json{{"jobId", " "}, {"id", " j1 "}}, std::nullopt,
       "workflow channel not handled: generation:get-job"},
      {"manuscripts.read", Json{{"filePath", "a.md"}}, std::nullopt, "workflow channel not handled: manuscripts:read"},
      {"manuscripts.readCurrent", Json::object(), std::nullopt,
       "manuscripts read-current requires an active authoring project"},
      {"Memory.Search", Json::object(), std::nullopt, "workflow channel not handled: memory:search"},
      {"assets.create", Json::object(), std::nullopt, "workflow channel not handled: subjects:create"},
      {"assets.create", Json{{"categoryName", "Shoes"}}, "workflow channel not handled: subjects:categories:list", ""},
  };
  for (const Case& c : cases) {
    auto r = run(c.action, c.payload);
    ASSERT_FALSE(r.ok()) << c.action;
    if (c.plain) {
      EXPECT_EQ(r.error(), *c.plain) << c.action;
      continue;
    }
    const Json e = Json::parse(r.error());
    EXPECT_EQ(e["action"], c.action);
    EXPECT_EQ(e["error"]["code"], "ACTION_FAILED");
    EXPECT_EQ(e["error"]["message"], c.message);
    EXPECT_EQ(e["error"]["retryable"], false);
  }
}

}  // namespace
}  // namespace zarvo
