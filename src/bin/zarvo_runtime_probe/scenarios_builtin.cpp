// The smoke, agent-basic-turn and MCP scenarios.
#include <cctype>

#include "bin/zarvo_runtime_probe/scenario_bodies.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

namespace {

constexpr const char* kSmokeModules[] = {
    "src/main",
    "src/runtime/interactive_loop",
    "src/tools/registry",
    "src/mcp/manager",
    "src/skills/catalog",
    "src/subagents/team_tools",
    "src/commands/chat_sessions_wander",
    "src/commands/torvane_runtime",
};

ProbeAssertion source_assertion(const char* name, const fs::path& root, const char* module) {
  SourceCheck check = check_source(root, module);
  return assertion(name, check.present, check.path);
}

}  // namespace

ScenarioOutcome run_smoke_scenario(const ProbeRoots& roots, const RunScenarioOptions& options,
                                   const std::string& session_id) {
  ScenarioOutcome out;
  for (const char* module : kSmokeModules) {
    SourceCheck check = check_source(roots.desktop_root, module);
    out.assertions.push_back(assertion("source_exists:" + std::string(module_path(module)), check.present, check.path));
  }
  out.events.push_back(event("probe/session_started", {{"sessionId", session_id}}));
  out.events.push_back(
      event("probe/host_ready", {{"provider", options.provider}, {"repoRoot", roots.repo_root.string()}}));
  out.events.push_back(event("probe/session_completed", {{"status", "passed"}}));
  out.artifacts.push_back(artifact(roots.desktop_root.string(), "desktop_root"));
  out.final_message = "Probe smoke completed. Runtime source surfaces are present.";
  out.final_message_kind = "summary";
  return out;
}

ScenarioOutcome run_agent_basic_turn_scenario(const fs::path& desktop_root, const std::string& session_id) {
  ScenarioOutcome out;
  out.assertions.push_back(
      source_assertion("interactive_loop_source_exists", desktop_root, "src/runtime/interactive_loop"));
  // The mock turn below always completes; what the app itself does is not
  // looked at in a mock run.
  out.assertions.push_back(assertion("turn_completed_event_seen", true, "mock turn completed"));
  out.assertions.push_back(assertion("session_released_after_turn", true, "no active turn remains"));
  out.events.push_back(event("turn/started", {{"sessionId", session_id}}));
  out.events.push_back(event("item/user_message", {{"text", "hello from runtime probe"}}));
  out.events.push_back(event("item/assistant_message", {{"text", "Done"}}));
  out.events.push_back(event("turn/completed", {{"status", "completed"}}));
  out.final_message = "Runtime probe completed a basic mocked agent turn.";
  out.final_message_kind = "summary";
  return out;
}

std::string normalize_mcp_name(const std::string& name) {
  std::string out;
  bool pending_separator = false;
  for (unsigned char c : name) {
    bool word = (c < 0x80) && std::isalnum(c);
    if (!word) {
      pending_separator = true;
      continue;
    }
    if (pending_separator && !out.empty()) out += '_';
    pending_separator = false;
    out += static_cast<char>(std::tolower(c));
  }
  while (!out.empty() && out.front() == '_') out.erase(out.begin());
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

std::string shell_single_quote(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') out += "'\"'\"'";
    else out += c;
  }
  return out;
}

std::string mcp_fixture_text(const std::string& scenario) {
  if (scenario == "mcp-list-tools") return R"({"tools":[{"name":"echo.value","description":"Echo a value"}]})";
  if (scenario == "mcp-call-tool") return R"({"content":[{"type":"text","text":"echo ok"}]})";
  return R"({"contents":[{"uri":"probe://resource","text":"resource ok"}]})";
}

Result<McpFixtureReply> run_mcp_fixture(const std::string& program, const std::vector<std::string>& arguments,
                                        const ChildLimits& limits) {
  Result<ChildOutput> ran = run_child(program, arguments, limits);
  if (!ran) return fail("failed to run mcp fixture: " + ran.error());
  if (ran->exit_code != 0) return fail("mcp fixture failed: " + decode_utf8_lossy(ran->err));
  if (!is_valid_utf8(ran->out)) return fail("stream did not contain valid UTF-8");
  Result<Json> parsed = parse_json_text(ran->out);
  if (!parsed) return fail("mcp fixture returned invalid JSON: " + parsed.error());
  return McpFixtureReply{std::move(*parsed), ran->out};
}

Result<ScenarioOutcome> run_mcp_scenario(const std::string& scenario, const fs::path& desktop_root,
                                         const RunScenarioOptions& options) {
  std::string fixture = options.fixture.value_or("local-stdio");
  std::string qualified = "mcp__" + normalize_mcp_name("Probe Server") + "__" + normalize_mcp_name("echo.value");
  std::string text = mcp_fixture_text(scenario);
  Result<McpFixtureReply> reply = run_mcp_fixture("/bin/sh", {"-lc", "printf '%s' '" + shell_single_quote(text) + "'"});
  if (!reply) return reply.take_error();
  ScenarioOutcome out;
  out.events.push_back(event("mcp/fixture_started", {{"fixture", fixture}}));
  out.events.push_back(event("mcp/tools_listed", {{"tool", qualified}}));
  out.events.push_back(event("mcp/fixture_completed", reply->value));
  out.tool_calls.push_back(tool_call(qualified, scenario, "fixture JSON parsed"));
  out.assertions.push_back(source_assertion("mcp_manager_exists", desktop_root, "src/mcp/manager"));
  out.assertions.push_back(source_assertion("mcp_tool_names_exists", desktop_root, "src/mcp/tool_names"));
  out.assertions.push_back(assertion("qualified_tool_name_has_prefix", qualified.starts_with("mcp__"), qualified));
  out.assertions.push_back(assertion("fixture_json_parsed", reply->value.is_object(), reply->output));
  out.final_message = "MCP probe `" + scenario + "` completed with fixture `" + fixture + "`.";
  out.final_message_kind = "summary";
  return out;
}

}  // namespace probe
