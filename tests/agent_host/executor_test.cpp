// The tool executor over scripted router outcomes and targets: the dispatch
// order, which errors go back plain or enveloped, the texts of an escaping
// exception, and the stamps on results and errors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "agent_host/tool_executor.h"
#include "agent_host/tool_result_decoration.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::TempEnv;

const Json kRoutedArgs = {{"action", " workspace.read "}, {"path", "notes.md"}};

class Executor : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    route.normalized_tool_name = "resource";
    route.arguments = kRoutedArgs;
    route.tool_plan_fingerprint = "fp-1";
  }

  // Every target records its step and the arguments it was given; the
  // named step answers `answer`, the others decline.
  ToolTargets scripted(const std::string& answering, std::optional<Result<Json>> answer) {
    ToolTargets t;
    t.route = [this](const InteractiveToolContext&, const std::string&, const Json&) -> Result<ToolRouteOutcome> {
      steps.push_back("route");
      if (route_refusal) return make_error(*route_refusal);
      return route;
    };
    auto step = [this, answering, answer](const std::string& name, const Json& args) -> ToolTargetAnswer {
      steps.push_back(name);
      seen_args.push_back(args);
      if (name == answering) return answer;
      return std::nullopt;
    };
    t.mcp_tool = [step](const InteractiveToolContext&, const McpToolTarget&, const ToolRouteOutcome& r) {
      return step("mcp_tool", r.arguments);
    };
    t.mcp_resource = [step](const InteractiveToolContext&, const ToolRouteOutcome& r, McpResourceTool) {
      return step("mcp_resource", r.arguments);
    };
    t.tool_search = [step](const InteractiveToolContext&, const ToolRouteOutcome& r) {
      return step("tool_search", r.arguments);
    };
    t.shell = [step](const InteractiveToolContext&, const ToolRouteOutcome& r) { return step("shell", r.arguments); };
    auto own = [this](const std::string& name) {
      return [this, name](const InteractiveToolContext&, const ToolRouteOutcome& r,
                          const ToolDecoration&) -> Result<Json> {
        steps.push_back(name);
        seen_args.push_back(r.arguments);
        if (own_throws) throw std::runtime_error(*own_throws);
        return Json{{"from", name}};
      };
    };
    t.resource = own("resource");
    t.editor = own("editor");
    return t;
  }

  Result<Json> call(const ToolTargets& targets, const std::string& tool = "Read") {
    InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
    return execute_tool_call(ctx, tool, Json{{"raw", true}}, targets);
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
  ToolRouteOutcome route;
  std::optional<std::string> route_refusal;
  std::optional<std::string> own_throws;
  std::vector<std::string> steps;
  std::vector<Json> seen_args;
};

TEST_F(Executor, DeclinedTargetsPassTheCallOnInOrderWithTheRoutedArguments) {
  route.mcp_tool = McpToolTarget{"srv", "t"};
  route.mcp_resource = McpResourceTool::ReadResource;
  auto r = call(scripted("shell", Result<Json>(Json{{"n", 1}})));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(steps, (std::vector<std::string>{"route", "mcp_tool", "mcp_resource", "tool_search", "shell"}));
  for (const Json& args : seen_args) EXPECT_EQ(args, kRoutedArgs);
  EXPECT_EQ(r.value(), (Json{{"ok", true},
                             {"tool", "resource"},
                             {"action", "workspace.read"},
                             {"data", {{"n", 1}}},
                             {"meta", {{"toolPlanFingerprint", "fp-1"}}}}));
}

TEST_F(Executor, StepsWithoutTheirRouteMemberAreSkipped) {
  auto r = call(scripted("none", std::nullopt));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(steps, (std::vector<std::string>{"route", "tool_search", "shell", "resource"}));
  EXPECT_EQ(r.value()["data"], (Json{{"from", "resource"}}));
  EXPECT_EQ(seen_args.back(), kRoutedArgs);
}

TEST_F(Executor, RouterRefusalIsPlainAndTargetErrorsAreEnveloped) {
  route_refusal = "tool Bash is not allowed in this mode";
  auto refused = call(scripted("none", std::nullopt));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "tool Bash is not allowed in this mode");
  EXPECT_EQ(steps, std::vector<std::string>{"route"});

  route_refusal.reset();
  auto failed = call(scripted("tool_search", Result<Json>(make_error("index missing"))));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), decorate_tool_error("resource", "workspace.read", "index missing", "fp-1"));
}

TEST_F(Executor, OwnToolsAreChosenByTheExactNormalizedName) {
  struct Case {
    std::string normalized;
    std::optional<std::string> ran;
  };
  const Case cases[] = {{"resource", "resource"}, {"editor", "editor"}, {"Resource", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    steps.clear();
    route.normalized_tool_name = c.normalized;
    auto r = call(scripted("none", std::nullopt));
    if (c.ran) {
      ASSERT_TRUE(r.ok()) << c.normalized;
      EXPECT_EQ(steps.back(), *c.ran);
      EXPECT_EQ(r.value()["tool"], c.normalized);
    } else {
      ASSERT_FALSE(r.ok()) << c.normalized;
      EXPECT_EQ(r.error(), decorate_tool_error(c.normalized, "workspace.read",
                                               "unsupported interactive tool: " + c.normalized, "fp-1"));
    }
  }
}

TEST_F(Executor, AnEscapingExceptionBecomesThePanicTextNamingTheModelsTool) {
  struct Case {
    std::function<void()> thrower;
    std::string expected;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("  disk vanished \n"); }, "工具 Read 执行时发生 panic：disk vanished"},
      {[] { throw std::runtime_error(" \t "); }, "工具 Read 执行时发生 panic"},
      {[] { throw std::string(" owned text "); }, "工具 Read 执行时发生 panic：owned text"},
      {[] { throw "constant text"; }, "工具 Read 执行时发生 panic：constant text"},
      {[] { throw 42; }, "工具 Read 执行时发生 panic"},
  };
  for (const Case& c : cases) {
    ToolTargets t = scripted("none", std::nullopt);
    t.resource = [&c](const InteractiveToolContext&, const ToolRouteOutcome&, const ToolDecoration&) -> Result<Json> {
      c.thrower();
      return Json();
    };
    auto r = call(t);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST_F(Executor, TheRealRouterRefusesOrRoutes) {
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  // A refused alias comes back as the router wrote it.
  auto refused = execute_tool_call(ctx, "zarvo_list_spaces", Json::object());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(Json::parse(refused.error())["error"]["code"], "LEGACY_TOOL_ALIAS_DISABLED");
  // A Write outside the manuscripts becomes a workflow command (the help of
  // its unknown namespace), answered in the command tool's envelope with the
  // legacy form and the plan's fingerprint.
  auto routed = execute_tool_call(ctx, "Write", Json{{"path", "a.md"}});
  ASSERT_TRUE(routed.ok()) << routed.error();
  EXPECT_EQ(routed.value()["tool"], "workflow");
  EXPECT_EQ(routed.value()["action"], "app_cli.command");
  EXPECT_EQ(routed.value()["compat"]["legacyToolName"], "Write");
  EXPECT_EQ(routed.value()["data"]["commands"], Json::array({"help"}));
  EXPECT_TRUE(routed.value()["meta"].contains("toolPlanFingerprint"));
}

TEST(ToolDecorations, RequestedAction) {
  struct Case {
    Json args;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{{"action", "  "}, {"__compat", {{"translatedAction", "workspace.read"}}}}, "workspace.read"},
      {{{"action", " list "}, {"__compat", {{"translatedAction", "workspace.read"}}}}, "list"},
      {{{"action", 3}, {"__compat", {{"translatedAction", " keep "}}}}, " keep "},
      {{{"__compat", {{"translatedAction", " "}}}}, std::nullopt},
      {{{"__compat", "workspace.read"}}, std::nullopt},
      {Json::array({"action"}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(compat_requested_action(c.args), c.expected) << c.args.dump();
}

TEST(ToolDecorations, Successes) {
  Json own = {{"ok", true}, {"items", {1, 2}}, {"tool", "old"}};
  EXPECT_EQ(decorate_tool_success("resource", "list", own, "fp"), (Json{{"ok", true},
                                                                        {"items", {1, 2}},
                                                                        {"tool", "resource"},
                                                                        {"action", "list"},
                                                                        {"meta", {{"toolPlanFingerprint", "fp"}}}}));
  for (const Json& other : {Json{{"ok", false}}, Json{{"ok", 1}}, Json::array({1}), Json("text")}) {
    EXPECT_EQ(decorate_tool_success("t", std::nullopt, other, " "), (Json{{"ok", true}, {"tool", "t"}, {"data", other}}))
        << other.dump();
  }
  EXPECT_EQ(decorate_tool_success("t", "  ", Json{{"ok", true}, {"meta", "kept"}}, "fp"),
            (Json{{"ok", true}, {"tool", "t"}, {"meta", "kept"}}));
  EXPECT_EQ(decorate_tool_success("t", std::nullopt, Json{{"ok", true}, {"meta", {{"a", 1}}}}, "fp")["meta"],
            (Json{{"a", 1}, {"toolPlanFingerprint", "fp"}}));
}

TEST(ToolDecorations, ErrorsAreIndentedWithSortedKeys) {
  EXPECT_EQ(decorate_tool_error("resource", "workspace.bogus", "unsupported fs action: workspace.bogus", "fp"),
            "{\n"
            "  \"action\": \"workspace.bogus\",\n"
            "  \"error\": {\n"
            "    \"code\": \"ACTION_FAILED\",\n"
            "    \"message\": \"unsupported fs action: workspace.bogus\",\n"
            "    \"retryable\": false\n"
            "  },\n"
            "  \"meta\": {\n"
            "    \"toolPlanFingerprint\": \"fp\"\n"
            "  },\n"
            "  \"ok\": false,\n"
            "  \"tool\": \"resource\"\n"
            "}");
  EXPECT_EQ(decorate_tool_error("mcp", std::nullopt, "{\"ok\":false,\"error\":{\"code\":\"E1\"}}", ""),
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"E1\"\n"
            "  },\n"
            "  \"ok\": false,\n"
            "  \"tool\": \"mcp\"\n"
            "}");
  // A JSON text that is not an object is an ordinary message.
  Json wrapped = Json::parse(decorate_tool_error("t", std::nullopt, "[1]", ""));
  EXPECT_EQ(wrapped["error"]["message"], "[1]");
}

}  // namespace
}  // namespace zarvo
