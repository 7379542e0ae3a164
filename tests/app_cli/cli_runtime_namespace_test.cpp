// The CLI runtime namespace over a recording chain: each command's channel
// and payload with its defaults, the required values' texts before any
// channel, the group verbs' defaults and the scope's spellings.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/cli_runtime_namespace.h"

namespace zarvo {
namespace {

class CliRuntimeTool : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "cli-runtime:create-environment" && payload["scope"] == "odd") return Error{"unknown scope"};
    return RecordingNamespace::answer(channel, payload);
  }
};

constexpr const char* kExecuteDefaults =
    R"("cwd":null,"env":{},"environmentId":null,"executionMode":null,"runtimeId":null,"sessionId":null,"taskId":null,"toolId":null,"usePty":false,"verificationRules":[])";

TEST_F(CliRuntimeTool, EachCommandSendsItsChannelAndPayload) {
  const testing::SendCase cases[] = {
      {"cli_runtime execute ls -la --version", nullptr,
       std::string(R"(cli-runtime:execute {"argv":["ls","-la"],)") + kExecuteDefaults + "}"},
      {"cli-runtime execute ls", Json{{"argv", nullptr}},
       std::string(R"(cli-runtime:execute {"argv":null,)") + kExecuteDefaults + "}"},
      {"cli_runtime execute --cwd /w --tool-id t --mode sandbox",
       Json{{"argv", {"git"}}, {"usePty", true}, {"env", {{"A", "1"}}}},
       R"(cli-runtime:execute {"argv":["git"],"cwd":"/w","env":{"A":"1"},"environmentId":null,"executionMode":"sandbox","runtimeId":null,"sessionId":null,"taskId":null,"toolId":"t","usePty":true,"verificationRules":[]})"},
      {"cli_runtime get", Json{{"executionId", "   "}, {"id", " x1 "}},
       R"(cli-runtime:get-execution {"executionId":"x1","maxChars":null})"},
      {"cli_runtime get --execution-id x --max-chars 2000", nullptr,
       R"(cli-runtime:get-execution {"executionId":"x","maxChars":2000})"},
      {"cli_runtime get --id 5 --max-chars=2000", Json{{"maxChars", 9}},
       R"(cli-runtime:get-execution {"executionId":"5","maxChars":2000})"},
      {"cli_runtime get --id x", Json{{"maxChars", 2.5}},
       R"(cli-runtime:get-execution {"executionId":"x","maxChars":null})"},
      {"cli_runtime get --id x", Json{{"maxChars", 300}},
       R"(cli-runtime:get-execution {"executionId":"x","maxChars":300})"},
      {"cli_runtime execution", Json{{"executionId", "e"}},
       R"(cli-runtime:get-execution {"executionId":"e","maxChars":null})"},
      {"cli_runtime execution poll --execution-id e", nullptr,
       R"(cli-runtime:get-execution {"executionId":"e","maxChars":null})"},
      {"cli_runtime detect git node", nullptr,
       R"(cli-runtime:detect {"commands":["git","node"],"sessionId":null,"taskId":null})"},
      {"cli_runtime detect", Json{{"taskId", " t "}},
       R"(cli-runtime:detect {"commands":[],"sessionId":null,"taskId":"t"})"},
      {"cli_runtime detect git", Json{{"commands", "all"}},
       R"(cli-runtime:detect {"commands":"all","sessionId":null,"taskId":null})"},
      {"cli_runtime verify --executionId e", Json{{"rules", {1}}},
       R"(cli-runtime:verify {"executionId":"e","rules":[1]})"},
      {"cli_runtime verify", Json{{"executionId", "e"}}, R"(cli-runtime:verify {"executionId":"e","rules":[]})"},
      {"cli_runtime inspect --name rg", Json{{"id", "tool-1"}},
       R"(cli-runtime:inspect {"command":"rg","executable":"rg","toolId":"tool-1"})"},
      {"cli_runtime inspect", Json{{"executable", "fd"}, {"command", "rg"}},
       R"(cli-runtime:inspect {"command":"rg","executable":"fd","toolId":null})"},
      {"cli_runtime install --install-method npm", Json{{"name", "prettier"}},
       R"(cli-runtime:install {"env":{},"environmentId":null,"executionMode":null,"installMethod":"npm","runtimeId":null,"sessionId":null,"spec":"prettier","taskId":null,"toolName":"prettier"})"},
      {"cli_runtime install --installMethod pip --spec black --environment-id env1",
       Json{{"toolName", "black"}, {"runtimeId", "r"}},
       R"(cli-runtime:install {"env":{},"environmentId":"env1","executionMode":null,"installMethod":"pip","runtimeId":"r","sessionId":null,"spec":"black","taskId":null,"toolName":"black"})"},
      {"cli_runtime discover --q 7 --limit ' 12 '", Json{{"limit", 3}},
       R"(cli-runtime:discover {"limit":12,"query":"7","sessionId":null,"taskId":null})"},
      {"cli_runtime discover", Json{{"query", "jq"}, {"limit", 3}},
       R"(cli-runtime:discover {"limit":3,"query":"jq","sessionId":null,"taskId":null})"},
      {"cli_runtime diagnose rg", nullptr,
       R"(cli-runtime:diagnose {"command":"rg","cwd":null,"environmentId":null,"executionMode":null})"},
      {"cli_runtime diagnose rg --command fd", nullptr,
       R"(cli-runtime:diagnose {"command":"fd","cwd":null,"environmentId":null,"executionMode":null})"},
      {"cli_runtime escalation deny --escalation-id e1", nullptr,
       R"(cli-runtime:deny-escalation {"escalationId":"e1","reason":null})"},
      {"cli_runtime escalation deny", Json{{"escalationId", "e2"}, {"reason", " no "}},
       R"(cli-runtime:deny-escalation {"escalationId":"e2","reason":"no"})"},
      {"cli_runtime environment", nullptr, "cli-runtime:list-environments {}"},
      {"cli_runtime environment list --x 1", Json{{"x", 2}}, "cli-runtime:list-environments {}"},
      {"cli_runtime environment create --scope Workspace", nullptr,
       R"(cli-runtime:create-environment {"scope":"workspace-local","taskId":null,"workspaceRoot":null})"},
      {"cli_runtime environment create --task-id t", Json{{"name", "NPM_GLOBAL"}, {"workspaceRoot", "/w"}},
       R"(cli-runtime:create-environment {"scope":"app-global","taskId":"t","workspaceRoot":"/w"})"},
  };
  expect_sends(cases);
}

TEST_F(CliRuntimeTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
      {"cli_runtime execute --version", nullptr, "cli_runtime execute requires argv"},
      {"cli_runtime get", Json{{"executionId", "  "}}, "cli_runtime get requires --execution-id"},
      {"cli_runtime verify", Json{{"id", "e"}}, "cli_runtime verify requires --execution-id"},
      {"cli_runtime install", Json{{"spec", "x"}}, "cli_runtime install requires --install-method"},
      {"cli_runtime install", nullptr, "cli_runtime install requires --install-method"},
      {"cli_runtime install --install-method npm", Json{{"name", "a"}, {"toolName", "a"}},
       "cli_runtime install requires --spec"},
      {"cli_runtime diagnose", Json{{"command", " "}}, "cli_runtime diagnose requires --command"},
      {"cli_runtime execution get", nullptr, "cli_runtime execution.get requires --execution-id"},
      {"cli_runtime execution list", nullptr, "unsupported cli_runtime execution action: list"},
      {"cli_runtime escalation", nullptr, "unsupported cli_runtime escalation action: "},
      {"cli_runtime escalation deny", nullptr, "cli_runtime escalation.deny requires --escalation-id"},
      {"cli_runtime escalation approve --escalation-id e1 --scope once", nullptr, kUserOnlyApprovalText},
      {"cli_runtime environment create", Json{{"scope", "  "}}, "cli_runtime environment.create requires --scope"},
      {"cli_runtime environment remove", nullptr, "unsupported cli_runtime environment action: remove"},
      {"cli_runtime environment create --", nullptr, "invalid empty option"},
      {"cli_runtime tools", nullptr, "unsupported cli_runtime action: tools"},
      {"cli_runtime Execute ls", nullptr, "unsupported cli_runtime action: Execute"},
      {"cli_runtime tools --", nullptr, "invalid empty option"},
  };
  expect_refused(cases);
  auto help = run("cli-runtime");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("cli_runtime"));
  // A scope the table does not know is sent as written; the channel refuses it.
  auto odd = run("cli_runtime environment create --scope odd");
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error(), "unknown scope");
  EXPECT_EQ(sent.size(), 1u);
}

TEST(CliEnvironmentScope, SpellingsMadeOne) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"task", "task-ephemeral"},
      {" Ephemeral ", "task-ephemeral"},
      {"TASK_EPHEMERAL", "task-ephemeral"},
      {"global", "app-global"},
      {"npm-global", "app-global"},
      {"App_Global", "app-global"},
      {"workspace", "workspace-local"},
      {"workspace_local", "workspace-local"},
      {" Custom ", " Custom "},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, scope] : cases) EXPECT_EQ(normalize_cli_environment_scope(text), scope) << text;
}

}  // namespace
}  // namespace zarvo
