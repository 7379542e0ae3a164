// The live forms of the catalogue's scenarios, in one table.
#include "bin/zarvo_runtime_probe/live_scenarios.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/live_home.h"
#include "bin/zarvo_runtime_probe/live_run.h"
#include "bin/zarvo_runtime_probe/live_wander.h"
#include "bin/zarvo_runtime_probe/model_fixture.h"
#include "bin/zarvo_runtime_probe/real_session_review.h"
#include "bin/zarvo_runtime_probe/scenario_outcome.h"
#include "bin/zarvo_runtime_probe/scenario_runner.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

namespace {

using LiveBody = std::function<Result<LiveOutcome>(LiveRun&, const RunScenarioOptions&)>;

using LiveHome = Result<HomeSetup> (*)(const ProbeRoots&);

struct LiveForm {
  std::string_view scenario;
  std::vector<ScriptedReply> script;
  LiveBody body;
  // What the person set up in the window before this scenario, if anything.
  LiveHome home = nullptr;
};

Result<LiveOutcome> live_smoke(LiveRun& run, const RunScenarioOptions& options) {
  LiveOutcome out;
  for (const char* module :
       {"src/main", "src/runtime/interactive_loop", "src/tools/registry", "src/mcp/manager", "src/skills/catalog",
        "src/subagents/team_tools", "src/commands/chat_sessions_wander", "src/commands/torvane_runtime"}) {
    SourceCheck check = check_source(run.roots.desktop_root, module);
    out.outcome.assertions.push_back(
        assertion("source_exists:" + std::string(module_path(module)), check.present, check.path));
  }
  Result<Json> version = run.call("app:get-version", Json::object());
  out.outcome.assertions.push_back(
      assertion("app_answered_version", version && version->is_string(), version ? version->dump() : version.error()));
  out.outcome.events = {event("probe/session_started", {{"daemon", "127.0.0.1:" + std::to_string(run.daemon.port)}}),
                        event("probe/host_ready",
                              {{"provider", options.provider}, {"repoRoot", run.roots.repo_root.string()}}),
                        event("probe/session_completed", {{"status", version ? "passed" : "failed"}})};
  out.outcome.artifacts.push_back(artifact(run.roots.desktop_root.string(), "desktop_root"));
  out.outcome.final_message = "Live smoke reached the app's daemon.";
  out.outcome.final_message_kind = "summary";
  return out;
}

Result<LiveOutcome> live_agent_turn(LiveRun& run, const RunScenarioOptions&) {
  Result<std::string> session = create_session(run);
  if (!session) return session.take_error();
  const std::string text = "hello from runtime probe";
  Result<Json> first = send_turn(run, *session, text);
  Result<Json> second = send_turn(run, *session, "and once more");
  auto messages = transcript_messages(run.data_dir, *session);
  // The same transcript through the real session review, as review-real reads it.
  Result<RealSessionReview> review = review_real_transcript(run.data_dir, *session);
  bool seen = response_of(first) == "Done" && holds_message(messages, "user", text) &&
              holds_message(messages, "assistant", "Done") && review && review->status == "passed";
  LiveOutcome out;
  out.outcome.assertions = {
      source_assertion("interactive_loop_source_exists", run.roots.desktop_root, "src/runtime/interactive_loop"),
      assertion("turn_completed_event_seen", seen,
                first ? "response=" + response_of(first) + ", transcript messages=" + std::to_string(messages.size())
                      : first.error()),
      assertion("session_released_after_turn", second && response_of(second) == "Done",
                second ? "the next turn was accepted" : second.error()),
  };
  out.outcome.events = {event("turn/started", {{"sessionId", *session}}), event("item/user_message", {{"text", text}}),
                        event("item/assistant_message", {{"text", response_of(first)}}),
                        event("turn/completed", {{"status", first ? "completed" : "failed"}})};
  if (review)
    out.outcome.events.push_back(
        event("review/real_session",
              {{"findings", review->findings}, {"messageCount", review->message_count}, {"status", review->status}}));
  out.outcome.final_message = "Live probe completed a basic agent turn against the scripted model.";
  out.outcome.final_message_kind = "summary";
  return out;
}

Result<LiveOutcome> live_stream_retry(LiveRun& run, const RunScenarioOptions&) {
  Result<std::string> session = create_session(run);
  if (!session) return session.take_error();
  Result<Json> answer = send_turn(run, *session, "stream please");
  size_t attempts = run.model->requests().size();
  LiveOutcome out;
  out.outcome.assertions = {
      source_assertion("transport_error_classifier_exists", run.roots.desktop_root, "src/llm_transport/error"),
      assertion("stream_retry_attempted", attempts == 2, "attempt count = " + std::to_string(attempts)),
      assertion("final_turn_completed", response_of(answer) == "Done",
                answer ? "response=" + response_of(answer) : answer.error()),
  };
  out.outcome.events = {event("provider/stream_attempt", {{"attempts", attempts}}),
                        event("turn/completed", {{"status", answer ? "completed" : "failed"}})};
  out.outcome.final_message = "Live stream retry: a cut-off reply, then the answer.";
  out.outcome.final_message_kind = "summary";
  return out;
}

Result<LiveOutcome> live_stream_error_next_turn(LiveRun& run, const RunScenarioOptions&) {
  Result<std::string> session = create_session(run);
  if (!session) return session.take_error();
  Result<Json> failed = send_turn(run, *session, "this turn fails");
  Result<Json> next = send_turn(run, *session, "this turn succeeds");
  LiveOutcome out;
  out.outcome.assertions = {
      source_assertion("interactive_recovery_source_exists", run.roots.desktop_root,
                       "src/runtime/interactive_recovery"),
      assertion("first_turn_failed", !failed, failed ? "the failing turn was answered" : failed.error()),
      assertion("failed_turn_released", bool(next), next ? "turn 2 accepted after turn 1 failure" : next.error()),
      assertion("next_turn_completed", response_of(next) == "Done", "response=" + response_of(next)),
  };
  out.outcome.events = {event("turn/completed", {{"status", failed ? "completed" : "failed"}, {"turn", 1}}),
                        event("turn/completed", {{"status", next ? "completed" : "failed"}, {"turn", 2}})};
  out.outcome.final_message = "Live recovery: the failed turn was released and the next one completed.";
  out.outcome.final_message_kind = "summary";
  return out;
}

Result<LiveOutcome> live_cli(LiveRun& run, const RunScenarioOptions& options) {
  bool verify = options.scenario == "cli-runtime-verify";
  Json argv = verify ? Json::array({"sh", "-c", "echo verify-failed >&2; exit 7"})
                     : Json::array({"printf", "%s", R"({"ok":true,"source":"zarvo_runtime_probe"})"});
  Result<Json> ran = run.call("cli-runtime:execute", {{"argv", argv}, {"cwd", "."}});
  if (!ran) return ran.take_error();
  std::string status = text_of(*ran, "status");
  std::string out_tail = text_of(*ran, "stdoutTail"), err_tail = text_of(*ran, "stderrTail");
  bool behaved;
  if (verify) {
    behaved = status != "completed" && err_tail.find("verify-failed") != std::string::npos;
  } else {
    Result<Json> parsed = parse_json_text(out_tail);
    behaved = status == "completed" && parsed && parsed->is_object() && parsed->value("ok", false) == true;
  }
  LiveOutcome out;
  out.outcome.assertions = {
      source_assertion("cli_runtime_exists", run.roots.desktop_root, "src/cli_runtime/mod"),
      source_assertion("cli_executor_exists", run.roots.desktop_root, "src/cli_runtime/executor"),
      assertion("cli_command_behavior", behaved, "status " + status),
  };
  out.outcome.events = {event("cli/command_started", {{"scenario", options.scenario}}),
                        event("cli/command_completed",
                              {{"status", status}, {"stderr", err_tail}, {"stdout", out_tail}})};
  out.outcome.final_message = "Live CLI runtime probe `" + options.scenario + "` completed.";
  out.outcome.final_message_kind = "summary";
  return out;
}

// A scripted Read of a file the probe put in the app's workspace: its
// content must come back to the model in the next request.
constexpr const char* kToolMarker = "probe-tool-contract-7f3a";

Result<LiveOutcome> live_tool_contract(LiveRun& run, const RunScenarioOptions& options) {
  std::string tool = options.tool.value_or("Read");
  fs::path workspace = run.data_dir.parent_path().parent_path() / ".zarvo" / "spaces";
  if (Status written = write_file_whole(workspace / "probe-note.md", std::string("note ") + kToolMarker + "\n");
      !written)
    return fail("failed to write the workspace file: " + written.error());
  Result<std::string> session = create_session(run);
  if (!session) return session.take_error();
  Result<Json> answer = send_turn(run, *session, "read probe-note.md");
  std::vector<std::string> requests = run.model->requests();
  bool returned = requests.size() >= 2 && requests[1].find(kToolMarker) != std::string::npos;
  LiveOutcome out;
  out.outcome.assertions = {
      source_assertion("tool_registry_exists", run.roots.desktop_root, "src/tools/registry"),
      source_assertion("tool_executor_exists", run.roots.desktop_root, "src/tools/executor"),
      source_assertion("app_cli_exists", run.roots.desktop_root, "src/tools/app_cli"),
      assertion("tool_result_structured", returned && response_of(answer) == "Done",
                "requests=" + std::to_string(requests.size()) +
                    (answer ? ", response=" + response_of(answer) : ", " + answer.error())),
  };
  out.outcome.events = {event("tool/call_started", {{"tool", tool}}),
                        event("tool/call_completed", {{"status", returned ? "success" : "failed"}, {"tool", tool}})};
  out.outcome.tool_calls.push_back(
      tool_call(tool, "probe-note.md", returned ? "content returned to the model" : "no content"));
  out.outcome.final_message = "Live tool contract probe for `" + tool + "` completed.";
  out.outcome.final_message_kind = "summary";
  return out;
}

// A team session with one member and its task, through the team-runtime
// channels; the report and the completion where the scenario's name asks.
Result<LiveOutcome> live_team(LiveRun& run, const RunScenarioOptions& options) {
  const std::string& name = options.scenario;
  LiveOutcome out;
  std::vector<std::string> problems;
  auto step = [&](const char* kind, const std::string& channel, const Json& payload,
                  const char* id_key) -> std::string {
    Result<Json> answer = run.call(channel, payload);
    if (!answer) {
      problems.push_back(channel + ": " + answer.error());
      return "";
    }
    std::string id = id_key ? text_of(*answer, id_key) : "";
    Json detail = id_key ? Json{{id_key, id}} : *answer;
    out.outcome.events.push_back(event(kind, detail.is_object() ? detail : Json{{"answer", detail}}));
    return id;
  };
  std::string session = step("team/session_created", "team-runtime:create-session",
                             {{"runtimeMode", "team"}, {"objective", "runtime probe"}}, "id");
  std::string member = session.empty() ? ""
                                       : step("team/member_spawned", "team-runtime:add-member",
                                              {{"sessionId", session}, {"displayName", "member_writer"}}, "id");
  std::string task =
      member.empty()
          ? ""
          : step("team/task_assigned", "team-runtime:create-task",
                 {{"sessionId", session}, {"memberId", member}, {"title", "task_outline"}, {"status", "running"}},
                 "id");
  if (!task.empty() && name != "team-single-task") {
    step("team/report_submitted", "team-runtime:submit-report",
         {{"sessionId", session},
          {"memberId", member},
          {"taskId", task},
          {"status", "progress"},
          {"summary", "outline drafted"}},
         nullptr);
    if (name == "team-completion-summary") {
      step("team/completed", "team-runtime:complete-task", {{"taskId", task}, {"summary", "task complete"}}, nullptr);
      Result<Json> tasks = run.call("team-runtime:list-tasks", {{"sessionId", session}});
      bool completed = false;
      if (tasks && tasks->is_array())
        for (const Json& t : *tasks)
          completed = completed || (text_of(t, "id") == task && text_of(t, "status") == "completed");
      if (!completed) problems.push_back("the task is not completed in team-runtime:list-tasks");
    }
  }
  out.outcome.tool_calls.push_back(
      tool_call("team.task.assign", "assign writer task", task.empty() ? "not stored" : "task stored"));
  std::string detail = name;
  for (const std::string& p : problems) detail += "; " + p;
  out.outcome.assertions = {
      source_assertion("collab_runtime_exists", run.roots.desktop_root, "src/runtime/collab_runtime"),
      source_assertion("team_tools_exists", run.roots.desktop_root, "src/subagents/team_tools"),
      assertion("team_events_emitted", problems.empty(), detail),
  };
  out.outcome.final_message = "Live team runtime probe `" + name + "` completed.";
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {"Team completion claims should be based on member reports and artifacts."};
  return out;
}

// The MCP server the person set up in the window (`mcp_server_home`),
// reached from outside as the probe does: its tools listed, its echo tool
// called, or one of its resources read.
std::string mcp_error(const Result<Json>& answer) {
  if (!answer) return answer.error();
  if (answer->is_object() && answer->value("success", false) == true) return "";
  return answer->dump();
}

// The result of the server's JSON-RPC answer that the app hands back.
Json mcp_response(const Result<Json>& answer) {
  if (!answer || !answer->is_object() || !answer->contains("response")) return Json();
  const Json& response = answer->at("response");
  return response.is_object() && response.contains("result") ? response.at("result") : response;
}

Result<LiveOutcome> live_mcp(LiveRun& run, const RunScenarioOptions& options) {
  const std::string& name = options.scenario;
  const Json server = {{"serverId", kProbeMcpServerId}};
  LiveOutcome out;
  std::vector<ProbeAssertion>& checks = out.outcome.assertions;
  checks.push_back(source_assertion("mcp_manager_exists", run.roots.desktop_root, "src/mcp/manager"));
  Result<Json> tools = run.call("mcp:list-tools", server);
  std::vector<std::string> names;
  const Json listed = mcp_response(tools);
  if (listed.is_object() && listed.contains("tools") && listed.at("tools").is_array())
    for (const Json& tool : listed.at("tools")) names.push_back(text_of(tool, "name"));
  bool has_echo = std::find(names.begin(), names.end(), "echo") != names.end();
  std::string listing = mcp_error(tools);
  checks.push_back(assertion("mcp_tools_listed", listing.empty() && has_echo,
                             listing.empty() ? std::to_string(names.size()) + " tools" +
                                                   (has_echo ? "" : ": " + utf8_prefix(tools->dump(), 400))
                                             : listing));
  out.outcome.events.push_back(event("mcp/tools_listed", {{"server", kProbeMcpServerId}, {"tools", names.size()}}));
  if (name == "mcp-call-tool") {
    const std::string message = "hello from runtime probe";
    Json payload = server;
    payload["method"] = "tools/call";
    payload["params"] = {{"name", "echo"}, {"arguments", {{"message", message}}}};
    Result<Json> called = run.call("mcp:call", payload);
    std::string text;
    const Json result = mcp_response(called);
    if (result.is_object() && result.contains("content") && result.at("content").is_array() &&
        !result.at("content").empty())
      text = text_of(result.at("content").at(0), "text");
    std::string error = mcp_error(called);
    checks.push_back(assertion("mcp_tool_answered", error.empty() && text == "Echo: " + message,
                               error.empty() ? "echo answered " + text : error));
    out.outcome.tool_calls.push_back(tool_call("mcp__everything__echo", message, text.empty() ? "no answer" : text));
    out.outcome.events.push_back(
        event("mcp/tool_called", {{"tool", "echo"}, {"status", error.empty() ? "ok" : "failed"}}));
  } else if (name == "mcp-resource-read") {
    Result<Json> resources = run.call("mcp:list-resources", server);
    std::string uri;
    const Json list = mcp_response(resources);
    if (list.is_object() && list.contains("resources") && list.at("resources").is_array() &&
        !list.at("resources").empty())
      uri = text_of(list.at("resources").at(0), "uri");
    std::string text;
    std::string error = uri.empty() ? "mcp:list-resources named no resource: " + mcp_error(resources) : "";
    if (!uri.empty()) {
      Json payload = server;
      payload["method"] = "resources/read";
      payload["params"] = {{"uri", uri}};
      Result<Json> read = run.call("mcp:call", payload);
      const Json result = mcp_response(read);
      if (result.is_object() && result.contains("contents") && result.at("contents").is_array() &&
          !result.at("contents").empty())
        text = text_of(result.at("contents").at(0), "text");
      error = mcp_error(read);
    }
    checks.push_back(assertion("mcp_resource_read", error.empty() && !text.empty(),
                               error.empty() ? uri + ": " + std::to_string(text.size()) + " bytes" : error));
    out.outcome.events.push_back(event("mcp/resource_read", {{"uri", uri}, {"bytes", text.size()}}));
  }
  out.outcome.final_message = "Live MCP probe `" + name + "` reached the user's everything server.";
  out.outcome.final_message_kind = "summary";
  return out;
}

// The skill catalog as the app lists it in a fresh home.
Result<LiveOutcome> live_skills(LiveRun& run, const RunScenarioOptions& options) {
  std::string requested = options.skill.value_or("writing-style");
  Result<Json> listed = run.call("skills:list", Json::object());
  if (!listed) return listed.take_error();
  std::vector<std::string> names, active;
  if (listed->is_array())
    for (const Json& skill : *listed) {
      names.push_back(text_of(skill, "name"));
      if (skill.is_object() && skill.value("active", false) == true) active.push_back(names.back());
    }
  bool activation = options.scenario == "skill-activation";
  bool listed_on = false;
  if (listed->is_array())
    for (const Json& skill : *listed)
      listed_on = listed_on || (text_of(skill, "name") == requested && skill.value("disabled", false) != true);
  LiveOutcome out;
  out.outcome.events = {event("skills/catalog_loaded", {{"count", names.size()}}),
                        event("skills/activation_checked", {{"selected", active}})};
  out.outcome.assertions = {
      assertion("skill_catalog_exists", listed->is_array(),
                "skills:list answered " + std::to_string(names.size()) +
                    (listed->is_array() ? "" : ": " + utf8_prefix(listed->dump(), 400))),
      source_assertion("skill_activation_exists", run.roots.desktop_root, "src/skills/activation"),
      assertion("skill_selection_expected", activation || active.empty(), "active=" + Json(active).dump()),
  };
  if (activation)
    out.outcome.assertions.push_back(assertion("requested_skill_switched_on", listed_on,
                                               "skills:list " +
                                                   std::string(listed_on ? "lists " : "lists no switched-on ") +
                                                   requested + " (" + std::to_string(names.size()) + " listed)"));
  out.outcome.final_message = "Live skill probe `" + options.scenario + "` completed.";
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {"Skill decisions should be visible in transcript context snapshots."};
  return out;
}

const std::vector<LiveForm>& live_forms() {
  static const std::vector<LiveForm> forms = {
      {"smoke", {}, live_smoke},
      {"agent-basic-turn", {ScriptedReply::answer("Done")}, live_agent_turn},
      {"stream-retry", {ScriptedReply::cut(), ScriptedReply::answer("Done")}, live_stream_retry},
      {"stream-error-next-turn",
       {ScriptedReply::failure(400, "scripted failure"), ScriptedReply::answer("Done")},
       live_stream_error_next_turn},
      {"tool-call-contract",
       {ScriptedReply::call("Read", R"({"path":"probe-note.md"})"), ScriptedReply::answer("Done")},
       live_tool_contract},
      {"mcp-list-tools", {}, live_mcp, mcp_server_home},
      {"mcp-call-tool", {}, live_mcp, mcp_server_home},
      {"mcp-resource-read", {}, live_mcp, mcp_server_home},
      {"cli-runtime-execute", {}, live_cli},
      {"cli-runtime-verify", {}, live_cli},
      {"skill-activation", {}, live_skills, writing_style_home},
      {"skill-no-false-positive", {}, live_skills, writing_style_home},
      {"team-single-task", {}, live_team},
      {"team-member-report", {}, live_team},
      {"team-completion-summary", {}, live_team},
      {"wander-loop", wander_loop_script(), live_wander_loop},
      {"wander-to-creation", wander_to_creation_script(), live_wander_to_creation, brand_space_home},
      {"torvane-save-summary", wander_to_creation_script(), live_wander_to_creation, brand_space_home},
  };
  return forms;
}

const LiveForm* live_form(const std::string& scenario) {
  for (const LiveForm& form : live_forms())
    if (form.scenario == scenario) return &form;
  return nullptr;
}

}  // namespace

Result<ProbeReport> run_live_scenario(const ProbeRoots& roots, const RunScenarioOptions& options, uint64_t index,
                                      std::chrono::seconds deadline) {
  RunMode mode{"live-app", "isolated-home", false};
  Result<RunPlace> place = open_run(roots, options.scenario, index);
  if (!place) return place.take_error();
  const LiveForm* form = live_form(options.scenario);
  if (!form) {
    // Every scenario has a live form: one without is a fault of this probe.
    ScenarioOutcome none;
    none.assertions.push_back(
        assertion("live_form_exists", false, "this probe has no live form of " + options.scenario));
    none.final_message = "Live probe `" + options.scenario + "` has no live form.";
    none.final_message_kind = "summary";
    return close_run(*place, options, std::move(none), mode);
  }
  HomeSetup home;
  if (form->home) {
    // Only what this machine lacks skips a scenario; the app never does.
    Result<HomeSetup> made = form->home(roots);
    if (!made) {
      mode.skipped = true;
      return close_run(*place, options, std::move(skipped(options.scenario, made.error()).outcome), mode);
    }
    home = std::move(*made);
  }
  Result<std::unique_ptr<ScriptedModelServer>> model = ScriptedModelServer::start(form->script);
  if (!model) return model.take_error();
  LiveRun run;
  run.roots = roots;
  run.model = model->get();
  run.deadline = Clock::now() + deadline;
  ProbeRoots app_roots = roots;
  app_roots.output_root = place->folder;  // the app's log and home stay with the run
  AppLaunchOptions launch;
  launch.isolated_home = true;
  launch.store_settings = {{"api_endpoint", (*model)->base_url()},
                           {"api_key", "sk-runtime-probe-scripted"},
                           {"model_name", "probe-model"}};
  launch.store_members = std::move(home.store_members);
  launch.home_files = std::move(home.home_files);
  Result<std::unique_ptr<AppProcess>> app = start_desktop_app(app_roots, launch);
  if (!app) return app.take_error();
  Result<LiveOutcome> outcome = fail("not run");
  Status up = wait_for_started_app(**app, run.daemon, static_cast<uint64_t>(run.seconds_left()));
  if (up) {
    run.data_dir = *(*app)->data_dir();
    Result<DaemonToken> token = read_daemon_token(daemon_token_path(run.data_dir));
    outcome = token ? (run.token = *token, form->body(run, options)) : Result<LiveOutcome>(token.take_error());
  } else {
    outcome = up.take_error();
  }
  fs::path log = (*app)->log_path();
  app->reset();
  model->reset();
  LiveOutcome result;
  if (outcome) {
    result = std::move(*outcome);
  } else {
    result.outcome.final_message = "Live probe `" + options.scenario + "` did not finish.";
    result.outcome.final_message_kind = "summary";
    result.outcome.assertions.push_back(assertion("live_run_completed", false, outcome.error()));
  }
  if (run.deadline_passed || Clock::now() >= run.deadline)
    result.outcome.assertions.push_back(assertion("scenario_deadline", false, "scenario deadline passed"));
  result.outcome.artifacts.push_back(artifact(log.string(), "app_log"));
  fs::path calls = place->folder / kDaemonCallsFile;
  if (Status written = write_file_whole(calls, Json{{"channels", run.channels_called}}.dump(2)); written)
    result.outcome.artifacts.push_back(artifact(calls.string(), "daemon_calls"));
  else result.outcome.assertions.push_back(assertion("daemon_calls_recorded", false, written.error()));
  mode.skipped = result.skipped;
  return close_run(*place, options, std::move(result.outcome), mode);
}

}  // namespace probe
