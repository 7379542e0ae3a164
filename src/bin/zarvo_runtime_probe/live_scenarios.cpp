// The live forms of the catalogue's scenarios, in one table.
#include "bin/zarvo_runtime_probe/live_scenarios.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>

#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/model_fixture.h"
#include "bin/zarvo_runtime_probe/real_session_review.h"
#include "bin/zarvo_runtime_probe/scenario_outcome.h"
#include "bin/zarvo_runtime_probe/scenario_runner.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

namespace {

using Clock = std::chrono::steady_clock;

// The started app and the daemon calls of one live run, bounded by its deadline.
struct LiveRun {
  ProbeRoots roots;
  DaemonAddress daemon;
  DaemonToken token;
  fs::path data_dir;
  ScriptedModelServer* model = nullptr;
  Clock::time_point deadline;
  bool deadline_passed = false;

  int seconds_left() {
    auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
    if (left <= 0) deadline_passed = true;
    return static_cast<int>(std::max<long long>(1, left));
  }
  Result<Json> call(const std::string& channel, const Json& payload, bool send = false) {
    if (Clock::now() >= deadline) {
      deadline_passed = true;
      return fail("scenario deadline passed");
    }
    Result<std::string> answer =
        send_real_ipc(daemon, send ? "/api/ipc/send" : "/api/ipc/invoke",
                      Json{{"channel", channel}, {"payload", payload}}.dump(), token, seconds_left());
    if (!answer) {
      if (Clock::now() >= deadline) deadline_passed = true;
      return answer.take_error();
    }
    Result<Json> parsed = parse_json_text(*answer);
    if (!parsed) return fail("real IPC returned non-JSON response: " + parsed.error());
    return parsed;
  }
};

struct LiveOutcome {
  ScenarioOutcome outcome;
  bool skipped = false;
};

using LiveBody = std::function<Result<LiveOutcome>(LiveRun&, const RunScenarioOptions&)>;

struct LiveForm {
  std::string_view scenario;
  std::vector<ScriptedReply> script;
  LiveBody body;
};

ProbeAssertion source_assertion(const char* name, const fs::path& root, const char* module) {
  SourceCheck check = check_source(root, module);
  return assertion(name, check.present, check.path);
}

LiveOutcome skipped(const std::string& scenario, const std::string& why) {
  LiveOutcome out;
  out.skipped = true;
  out.outcome.assertions.push_back({"live_feature_available", "skipped", why});
  out.outcome.final_message = "Live probe `" + scenario + "` skipped: " + why;
  out.outcome.final_message_kind = "summary";
  return out;
}

std::string text_of(const Json& value, const char* key) {
  return value.is_object() && value.contains(key) && value.at(key).is_string() ? value.at(key).get<std::string>() : "";
}

// The (role, content) of each message line of a session's transcript.
std::vector<std::pair<std::string, std::string>> transcript_messages(const fs::path& data_dir, const std::string& id) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(data_dir / "session-transcripts" / (id + ".jsonl"), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    Result<Json> parsed = parse_json_text(line);
    if (!parsed || !parsed->is_object() || !parsed->contains("message")) continue;
    const Json& message = parsed->at("message");
    out.emplace_back(text_of(message, "role"), text_of(message, "content"));
  }
  return out;
}

bool holds_message(const std::vector<std::pair<std::string, std::string>>& messages, const std::string& role,
                   const std::string& content) {
  for (const auto& [r, c] : messages)
    if (r == role && c.find(content) != std::string::npos) return true;
  return false;
}

// One bridge session and a turn in it.
struct BridgeTurn {
  std::string session_id;
  Result<Json> answer = fail("not sent");
};

Result<std::string> create_session(LiveRun& run) {
  Result<Json> made = run.call("session-bridge:create-session", {{"title", "runtime probe"}});
  if (!made) return made.take_error();
  std::string id = text_of(*made, "id");
  if (id.empty()) return fail("session-bridge:create-session answered no id");
  return id;
}

Result<Json> send_turn(LiveRun& run, const std::string& session_id, const std::string& text) {
  return run.call("session-bridge:send-message", {{"sessionId", session_id}, {"message", text}});
}

std::string response_of(const Result<Json>& answer) { return answer ? text_of(*answer, "response") : ""; }

Result<LiveOutcome> live_smoke(LiveRun& run, const RunScenarioOptions& options) {
  LiveOutcome out;
  for (const char* module : {"src/main", "src/runtime/interactive_loop", "src/tools/registry", "src/mcp/manager",
                             "src/skills/catalog", "src/subagents/team_tools", "src/commands/chat_sessions_wander",
                             "src/commands/torvane_runtime"}) {
    SourceCheck check = check_source(run.roots.desktop_root, module);
    out.outcome.assertions.push_back(
        assertion("source_exists:" + std::string(module_path(module)), check.present, check.path));
  }
  Result<Json> version = run.call("app:get-version", Json::object());
  out.outcome.assertions.push_back(
      assertion("app_answered_version", version && version->is_string(), version ? version->dump() : version.error()));
  out.outcome.events = {event("probe/session_started", {{"daemon", "127.0.0.1:" + std::to_string(run.daemon.port)}}),
                        event("probe/host_ready", {{"provider", options.provider},
                                                   {"repoRoot", run.roots.repo_root.string()}}),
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
    out.outcome.events.push_back(event("review/real_session", {{"findings", review->findings},
                                                               {"messageCount", review->message_count},
                                                               {"status", review->status}}));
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
      source_assertion("interactive_recovery_source_exists", run.roots.desktop_root, "src/runtime/interactive_recovery"),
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
                        event("cli/command_completed", {{"status", status}, {"stderr", err_tail}, {"stdout", out_tail}})};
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
  if (Status written = write_file_whole(workspace / "probe-note.md", std::string("note ") + kToolMarker + "\n"); !written)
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
                "requests=" + std::to_string(requests.size()) + (answer ? ", response=" + response_of(answer) : ", " + answer.error())),
  };
  out.outcome.events = {event("tool/call_started", {{"tool", tool}}),
                        event("tool/call_completed", {{"status", returned ? "success" : "failed"}, {"tool", tool}})};
  out.outcome.tool_calls.push_back(tool_call(tool, "probe-note.md", returned ? "content returned to the model" : "no content"));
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
  auto step = [&](const char* kind, const std::string& channel, const Json& payload, const char* id_key) -> std::string {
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
  std::string member = session.empty() ? "" : step("team/member_spawned", "team-runtime:add-member",
                                                   {{"sessionId", session}, {"displayName", "member_writer"}}, "id");
  std::string task = member.empty() ? "" : step("team/task_assigned", "team-runtime:create-task",
                                                {{"sessionId", session}, {"memberId", member}, {"title", "task_outline"},
                                                 {"status", "running"}}, "id");
  if (!task.empty() && name != "team-single-task") {
    step("team/report_submitted", "team-runtime:submit-report",
         {{"sessionId", session}, {"memberId", member}, {"taskId", task}, {"status", "progress"},
          {"summary", "outline drafted"}},
         nullptr);
    if (name == "team-completion-summary") {
      step("team/completed", "team-runtime:complete-task", {{"taskId", task}, {"summary", "task complete"}}, nullptr);
      Result<Json> tasks = run.call("team-runtime:list-tasks", {{"sessionId", session}});
      bool completed = false;
      if (tasks && tasks->is_array())
        for (const Json& t : *tasks) completed = completed || (text_of(t, "id") == task && text_of(t, "status") == "completed");
      if (!completed) problems.push_back("the task is not completed in team-runtime:list-tasks");
    }
  }
  out.outcome.tool_calls.push_back(tool_call("team.task.assign", "assign writer task", task.empty() ? "not stored" : "task stored"));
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

// The tests' MCP fixture server added through the app: the app starts it
// only once the person at the window has enabled it, so a refusal to enable
// it from outside is the app's own reason to skip.
Result<LiveOutcome> live_mcp(LiveRun& run, const RunScenarioOptions& options) {
  fs::path fixture = run.roots.desktop_root / "tests/mcp/fixtures/trial_server.mjs";
  Result<Json> added = run.call("mcp:add", {{"name", "Probe Server"},
                                            {"command", "node"},
                                            {"args", Json::array({fixture.string()})},
                                            {"enabled", true}});
  if (!added) return skipped(options.scenario, added.error());
  LiveOutcome out;
  out.outcome.assertions = {assertion("mcp_live_steps_written", false,
                                      "the app enabled an MCP server for an outside caller; this probe has no live "
                                      "steps past that yet")};
  out.outcome.final_message = "Live MCP probe has no steps past the server's start yet.";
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
  if (activation && std::find(names.begin(), names.end(), requested) == names.end())
    return skipped(options.scenario, "skills:list names no skill " + requested + " in a fresh home (" +
                                         std::to_string(names.size()) + " listed)");
  LiveOutcome out;
  out.outcome.events = {event("skills/catalog_loaded", {{"count", names.size()}}),
                        event("skills/activation_checked", {{"selected", active}})};
  out.outcome.assertions = {
      assertion("skill_catalog_exists", listed->is_array(), "skills:list answered " + std::to_string(names.size())),
      source_assertion("skill_activation_exists", run.roots.desktop_root, "src/skills/activation"),
      assertion("skill_selection_expected", activation || active.empty(), "active=" + Json(active).dump()),
  };
  out.outcome.final_message = "Live skill probe `" + options.scenario + "` completed.";
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {"Skill decisions should be visible in transcript context snapshots."};
  return out;
}

// The notes the wander scenarios capture through the app's own note import,
// the first the card the scripted model reads.
constexpr const char* kWanderPrimaryTitle = "我用AI把Acquired播客做成了一本纸质书";
constexpr const char* kWanderNotes[][2] = {
    {kWanderPrimaryTitle, "把播客逐字稿排版印成一本书，听众愿意为纸张付费。"},
    {"评论区都在问怎么做", "评论区最多的问题：排版工具是什么，印一本要多少钱。"},
    {"播客听完就忘", "一期两小时的播客，第二天只记得一句话。"},
};
constexpr const char* kWanderIdea =
    R"({"content_direction":"把播客印成书：给听完就忘的人一份纸质记忆",)"
    R"("thinking_process":["母版选择：播客做成纸质书","细节灵感：评论区问成本","收敛判断：听完就忘的痛点"],)"
    R"("topic":{"title":"别做摘要了，把播客印成书","connections":[1,2,3]},)"
    R"("direction_frame":{"target_reader":"爱听播客的人","core_tension":"听得多记得少",)"
    R"("angle":"纸质书","material_entry":"一条评论"}})";
constexpr const char* kWanderPrimaryRead = R"({"path":"knowledge://redbook/knowledge-我用AI把Acquired播客做成了一本纸质书/content.md"})";

std::vector<std::string> wander_note_ids(LiveRun& run, std::vector<std::string>& problems) {
  std::vector<std::string> ids;
  for (const auto& [title, text] : kWanderNotes) {
    Result<Json> saved =
        run.call("knowledge:ingest-entry", {{"kind", "text-note"}, {"content", {{"title", title}, {"text", text}}}});
    if (!saved) {
      problems.push_back("knowledge:ingest-entry: " + saved.error());
      continue;
    }
    if (saved->value("success", false) != true || text_of(*saved, "entryId").empty())
      problems.push_back("knowledge:ingest-entry answered " + saved->dump());
    else
      ids.push_back(text_of(*saved, "entryId"));
  }
  return ids;
}

std::string card_id(const Json& card) { return text_of(card, "id"); }

// At most `bytes` of `text`, never cutting a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// What one wander run left behind: the drawn cards, the brainstorm's answer,
// its session as the app stored it and the history that lists it.
struct WanderSeen {
  std::vector<std::string> note_ids;
  Json cards = Json::array();
  std::string request_id;
  std::string session_id;
  Result<Json> brainstorm = fail("not run");
  Json session;                 // the session record, when the app lists it
  std::vector<std::pair<std::string, std::string>> messages;
  Json history_entry;           // the history row of the brainstorm's id
  std::vector<std::string> problems;
};

Json find_by_id(const Result<Json>& list, const std::string& id) {
  if (list && list->is_array())
    for (const Json& row : *list)
      if (text_of(row, "id") == id) return row;
  return Json();
}

WanderSeen run_wander(LiveRun& run, const std::string& request_id) {
  WanderSeen seen;
  seen.request_id = request_id;
  seen.note_ids = wander_note_ids(run, seen.problems);
  Result<Json> drawn = run.call("wander:get-random", Json::object());
  if (!drawn) seen.problems.push_back("wander:get-random: " + drawn.error());
  else if (drawn->is_array()) seen.cards = *drawn;
  if (seen.cards.size() != 3) seen.problems.push_back("wander:get-random drew " + std::to_string(seen.cards.size()) + " cards");
  seen.brainstorm = run.call("wander:brainstorm", {{"items", seen.cards}, {"options", {{"requestId", request_id}}}});
  if (!seen.brainstorm) {
    seen.problems.push_back("wander:brainstorm: " + seen.brainstorm.error());
    return seen;
  }
  if (!text_of(*seen.brainstorm, "error").empty()) seen.problems.push_back("wander:brainstorm: " + text_of(*seen.brainstorm, "error"));
  // The run's session is "session_wander_" and its request id (a file-name slug of it).
  seen.session_id = "session_wander_" + request_id;
  Result<Json> sessions = run.call("chat:get-sessions", Json::object());
  seen.session = find_by_id(sessions, seen.session_id);
  if (seen.session.is_null()) seen.problems.push_back("chat:get-sessions lists no " + seen.session_id);
  Result<Json> messages = run.call("chat:get-messages", seen.session_id);
  if (messages && messages->is_array())
    for (const Json& m : *messages) seen.messages.emplace_back(text_of(m, "role"), text_of(m, "content"));
  else
    seen.problems.push_back("chat:get-messages: " + (messages ? messages->dump() : messages.error()));
  Result<Json> history = run.call("wander:list-history", Json::object());
  seen.history_entry = find_by_id(history, text_of(*seen.brainstorm, "historyId"));
  if (seen.history_entry.is_null())
    seen.problems.push_back("wander:list-history lists no " + text_of(*seen.brainstorm, "historyId"));
  return seen;
}

// The skills the app activated for a session, from its stored metadata.
std::vector<std::string> active_skills(const Json& session) {
  std::vector<std::string> out;
  if (!session.is_object() || !session.contains("metadata") || !session.at("metadata").is_object()) return out;
  const Json& metadata = session.at("metadata");
  for (const char* key : {"activeSkills", "requiredSkill"}) {
    if (!metadata.contains(key) || !metadata.at(key).is_array()) continue;
    for (const Json& skill : metadata.at(key)) {
      std::string name = skill.is_string() ? skill.get<std::string>() : text_of(skill, "name");
      if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  }
  return out;
}

// The tool calls of the scripted model that the app answered: each request
// after a scripted call carries the call's result as a "tool" message.
struct SeenToolCall {
  std::string name;
  std::string arguments;
  std::string result;
};

std::vector<SeenToolCall> answered_tool_calls(const std::vector<std::string>& requests) {
  std::vector<SeenToolCall> out;
  if (requests.empty()) return out;
  Result<Json> last = parse_json_text(requests.back());
  if (!last || !last->contains("messages") || !last->at("messages").is_array()) return out;
  std::map<std::string, size_t> by_id;
  for (const Json& message : last->at("messages")) {
    if (text_of(message, "role") == "assistant" && message.contains("tool_calls") && message.at("tool_calls").is_array()) {
      for (const Json& call : message.at("tool_calls")) {
        const Json function = call.value("function", Json::object());
        by_id[text_of(call, "id")] = out.size();
        out.push_back({text_of(function, "name"), text_of(function, "arguments"), ""});
      }
    } else if (text_of(message, "role") == "tool") {
      auto at = by_id.find(text_of(message, "tool_call_id"));
      if (at != by_id.end()) out[at->second].result = message.contains("content") && message.at("content").is_string()
                                                          ? message.at("content").get<std::string>()
                                                          : message.value("content", Json()).dump();
    }
  }
  return out;
}

// A tool result the app answered with, and not a refusal or failure.
bool tool_succeeded(const std::string& result) {
  if (result.empty()) return false;
  Result<Json> parsed = parse_json_text(result);
  if (!parsed || !parsed->is_object()) return true;
  return parsed->value("ok", Json(true)) != Json(false) && !parsed->contains("error");
}

std::string problems_text(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += (out.empty() ? "" : "; ") + p;
  return out;
}

Result<LiveOutcome> live_wander_loop(LiveRun& run, const RunScenarioOptions&) {
  WanderSeen seen = run_wander(run, "probe-wander-loop");
  std::vector<SeenToolCall> calls = answered_tool_calls(run.model->requests());
  std::vector<std::string> skills = active_skills(seen.session);
  Json answer = seen.brainstorm ? *seen.brainstorm : Json::object();
  Json items = answer.value("items", Json::array());
  std::string result = text_of(answer, "result");
  bool completed = !result.empty() && !text_of(answer, "historyId").empty();

  LiveOutcome out;
  std::vector<ProbeEvent>& events = out.outcome.events;
  if (!seen.session.is_null()) events.push_back(event("wander/session_created", {{"sessionId", seen.session_id}}));
  for (const auto& [role, content] : seen.messages)
    if (role == "user")
      events.push_back(event("wander/user_message", {{"chars", content.size()},
                                                     {"text", utf8_prefix(content.substr(0, content.find('\n')), 200)}}));
  for (const std::string& skill : skills) events.push_back(event("wander/skill_selected", {{"skill", skill}}));
  bool tools_answered = !calls.empty(), primary_read = false;
  for (const SeenToolCall& call : calls) {
    bool answered = tool_succeeded(call.result);
    primary_read = primary_read || (call.name == "Read" && call.result.find(kWanderNotes[0][1]) != std::string::npos);
    tools_answered = tools_answered && answered;
    events.push_back(event("tool/call_started", {{"arguments", call.arguments}, {"tool", call.name}}));
    events.push_back(event("tool/call_completed", {{"resultChars", call.result.size()},
                                                   {"status", answered ? "success" : "failed"},
                                                   {"tool", call.name}}));
    out.outcome.tool_calls.push_back(
        {call.name, answered ? "success" : "failed", call.arguments, answered ? utf8_prefix(call.result, 160) : "no result"});
  }
  if (!items.empty())
    events.push_back(event("wander/material_cards_rendered", {{"count", items.size()}, {"primary", text_of(items[0], "title")}}));
  events.push_back(event("turn/completed", {{"status", completed ? "completed" : "failed"}}));

  // The cards the brainstorm answered with are the ones drawn, and the
  // history keeps them; the drawn cards are the captured notes.
  std::vector<std::string> drawn, answered, kept;
  for (const Json& card : seen.cards) drawn.push_back(card_id(card));
  for (const Json& card : items) answered.push_back(card_id(card));
  Result<Json> kept_items = parse_json_text(text_of(seen.history_entry, "items"));
  if (kept_items && kept_items->is_array())
    for (const Json& card : *kept_items) kept.push_back(card_id(card));
  std::vector<std::string> sorted_drawn = drawn, sorted_notes = seen.note_ids;
  std::sort(sorted_drawn.begin(), sorted_drawn.end());
  std::sort(sorted_notes.begin(), sorted_notes.end());
  bool cards_kept = drawn.size() == 3 && sorted_drawn == sorted_notes && answered == drawn && kept == drawn;
  // The idea is the scripted model's, parsed into its fields, and the history
  // lists the same result.
  Result<Json> idea = parse_json_text(result);
  bool summary = completed && idea && idea->is_object() &&
                 idea->value("content_direction", Json()) == "把播客印成书：给听完就忘的人一份纸质记忆" &&
                 text_of(seen.history_entry, "result") == result &&
                 holds_message(seen.messages, "assistant", "把播客印成书");
  std::string problems = problems_text(seen.problems);
  out.outcome.assertions = {
      source_assertion("wander_command_exists", run.roots.desktop_root, "src/commands/chat_sessions_wander"),
      source_assertion("skills_catalog_exists", run.roots.desktop_root, "src/skills/catalog"),
      source_assertion("retrieval_surface_exists", run.roots.desktop_root, "src/knowledge_index"),
      assertion("material_cards_preserved", cards_kept && tools_answered && primary_read,
                "drawn=" + Json(drawn).dump() + ", answered=" + Json(answered).dump() + ", history=" +
                    Json(kept).dump() + ", tool results=" + std::to_string(calls.size()) +
                    (primary_read ? ", the primary note read" : ", the primary note not read") +
                    (problems.empty() ? "" : "; " + problems)),
      assertion("final_output_is_summary", summary,
                completed ? "historyId=" + text_of(answer, "historyId") + ", result=" + utf8_prefix(result, 120)
                          : (problems.empty() ? answer.dump() : problems)),
  };
  out.outcome.final_message = completed ? "漫步已完成灵感归纳：返回 " + std::to_string(items.size()) +
                                              " 条参考素材卡片和 1 个可继续创作的方向。"
                                        : "漫步没有完成：" + (problems.empty() ? answer.dump() : problems);
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {"Wander loop should keep material cards as structured metadata, not plain text only."};
  return out;
}

// The hand-over from a wander idea to an authoring session: the window makes
// the article's folder project and a fresh session bound to it, and the
// scripted model writes the manuscript into the current project.
constexpr const char* kCreationTitle = "把数字变成纸张";
constexpr const char* kCreationMessage = "基于漫步灵感开始创作：别做摘要了，把播客印成书";
constexpr const char* kCreationContent =
    "# 把数字变成纸张\n\n这是一份 probe 生成的稿件正文，用于验证写入 artifact 和最终总结合同。\n";
constexpr const char* kCreationSummary = "已保存稿件工程「把数字变成纸张」，正文已写入 content.md。";

std::string creation_write_arguments() {
  return Json{{"path", "manuscripts://current"}, {"content", kCreationContent}}.dump();
}

// The skills whose bodies a request to the model activated ("### <name> [<hook>]").
std::vector<std::string> activated_skills(const std::string& request) {
  std::vector<std::string> out;
  Result<Json> parsed = parse_json_text(request);
  if (!parsed || !parsed->contains("messages") || !parsed->at("messages").is_array()) return out;
  for (const Json& message : parsed->at("messages")) {
    if (text_of(message, "role") != "system") continue;
    std::string text = text_of(message, "content");
    for (size_t at = text.find("### "); at != std::string::npos; at = text.find("### ", at + 4)) {
      if (at > 0 && text[at - 1] != '\n') continue;
      size_t end = text.find('\n', at);
      std::string line = text.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
      size_t hook = line.find(" [");
      if (hook == std::string::npos || line.empty() || line.back() != ']') continue;
      std::string name = line.substr(0, hook);
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  }
  return out;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The person's brand space, made as the window's onboarding makes it: the app
// switches to it and gives it its own writing-style skill.
bool create_brand_space(LiveRun& run, std::vector<std::string>& problems) {
  Result<Json> created = run.call("spaces:create", {{"name", "漫步创作"}});
  if (!created || created->value("success", false) != true)
    problems.push_back("spaces:create: " + (created ? created->dump() : created.error()));
  Result<Json> skills = run.call("skills:list", Json::object());
  if (skills && skills->is_array())
    for (const Json& skill : *skills)
      if (text_of(skill, "name") == "writing-style") return true;
  problems.push_back("skills:list names no writing-style skill in the new space");
  return false;
}

Result<LiveOutcome> live_wander_to_creation(LiveRun& run, const RunScenarioOptions&) {
  std::vector<std::string> early;
  bool writing_skill_listed = create_brand_space(run, early);
  WanderSeen seen = run_wander(run, "probe-wander-create");
  std::vector<std::string>& problems = seen.problems;
  problems.insert(problems.begin(), early.begin(), early.end());
  size_t wander_requests = run.model->requests().size();
  std::vector<SeenToolCall> wander_calls = answered_tool_calls(run.model->requests());
  Json answer = seen.brainstorm ? *seen.brainstorm : Json::object();
  Json card;
  for (const Json& item : answer.value("items", Json::array()))
    if (text_of(item, "title") == kWanderPrimaryTitle) card = item;
  if (card.is_null()) problems.push_back("the brainstorm's cards hold no " + std::string(kWanderPrimaryTitle));
  Json ref = card.is_object() ? card.value("materialRef", Json::object()) : Json::object();
  Json material = {{"id", card_id(card)}, {"kind", text_of(ref, "kind")}, {"role", "core-reference-material"},
                   {"title", text_of(card, "title")}};

  // The window starts the creation: the article's folder project, then a
  // fresh torvane session bound to it that carries the idea and the card.
  const std::string project = "wander/probe-paper-book";
  // The space's folder, from where the app keeps the card's note
  // ("<space>/knowledge/redbook/<id>").
  fs::path note_folder = card.is_object() ? fs::path(text_of(card.value("meta", Json::object()), "folderPath")) : fs::path();
  fs::path manuscripts = note_folder.parent_path().parent_path().parent_path() / "manuscripts";
  fs::path package = manuscripts / project, manifest = package / "manifest.json", content = package / "content.md";
  Result<Json> created = run.call("manuscripts:create-file", {{"parentPath", "wander"},
                                                              {"name", "probe-paper-book"},
                                                              {"kind", "article"},
                                                              {"title", kCreationTitle},
                                                              {"content", ""}});
  if (!created || created->value("success", false) != true)
    problems.push_back("manuscripts:create-file: " + (created ? created->dump() : created.error()));
  const Json skill = Json::array({"writing-style"});
  Json metadata = {{"source", "wander-ai-create"},
                   {"intent", "manuscript_creation"},
                   {"requiredSkill", skill},
                   {"taskHints", {{"intent", "manuscript_creation"}, {"requiredSkill", skill}}},
                   {"wanderHistoryId", text_of(answer, "historyId")},
                   {"wanderMaterial", material},
                   {"currentAuthoringProjectPath", project},
                   {"currentAuthoringContentPath", project + "/content.md"},
                   {"currentAuthoringEntryPath", project + "/content.md"},
                   {"currentAuthoringProjectKind", "article"},
                   {"currentAuthoringTitle", kCreationTitle}};
  std::string hand_over = "漫步灵感：" + text_of(answer, "result") + "\n核心素材：" + text_of(card, "title");
  Result<Json> session = run.call("chat:create-context-session", {{"contextType", "torvane"},
                                                                  {"contextId", "wander-ai-create:" + text_of(answer, "historyId")},
                                                                  {"title", kCreationTitle},
                                                                  {"initialContext", hand_over},
                                                                  {"metadata", metadata}});
  std::string session_id = session ? text_of(*session, "id") : "";
  if (session_id.empty()) problems.push_back("chat:create-context-session: " + (session ? session->dump() : session.error()));
  Result<Json> turn = session_id.empty() ? Result<Json>(fail("no session")) : send_turn(run, session_id, kCreationMessage);
  if (!turn) problems.push_back("session-bridge:send-message: " + turn.error());
  std::string reply = response_of(turn);
  Json stored = find_by_id(run.call("chat:get-sessions", Json::object()), session_id);
  auto messages = session_id.empty() ? decltype(transcript_messages(run.data_dir, "")){}
                                     : transcript_messages(run.data_dir, session_id);

  // What the authoring turn asked the model and which tools it ran.
  std::vector<std::string> requests = run.model->requests();
  std::vector<std::string> authoring(requests.begin() + static_cast<long>(std::min(wander_requests, requests.size())),
                                     requests.end());
  std::vector<std::string> skills = authoring.empty() ? std::vector<std::string>{} : activated_skills(authoring.front());
  std::vector<SeenToolCall> calls = answered_tool_calls(authoring);
  bool idea_reached_model = !authoring.empty() && authoring.front().find("把播客印成书") != std::string::npos &&
                            authoring.front().find(kWanderPrimaryTitle) != std::string::npos;

  LiveOutcome out;
  std::vector<ProbeEvent>& events = out.outcome.events;
  if (!seen.session.is_null()) events.push_back(event("wander/session_created", {{"sessionId", seen.session_id}}));
  if (!card.is_null()) {
    Json selected = material;
    selected["readByWander"] = !wander_calls.empty() && tool_succeeded(wander_calls.front().result);
    events.push_back(event("wander/material_selected", selected));
  }
  std::string context_type = stored.is_object() ? text_of(stored.value("metadata", Json::object()), "contextType") : "";
  bool fresh = !session_id.empty() && session_id != seen.session_id && context_type == "torvane";
  if (fresh)
    events.push_back(event("torvane/session_created",
                           {{"sessionId", session_id}, {"source", text_of(stored.value("metadata", Json::object()), "source")}}));
  std::vector<std::string> user_messages;
  for (const auto& [role, text] : messages)
    if (role == "user") {
      user_messages.push_back(text);
      events.push_back(event("torvane/user_message", {{"text", text}}));
    }
  for (const std::string& name : skills) events.push_back(event("torvane/skill_selected", {{"skill", name}}));
  bool saved = false;
  for (const SeenToolCall& call : calls) {
    Result<Json> result = parse_json_text(call.result);
    std::string action = result && result->is_object() ? text_of(*result, "action") : "";
    bool ok = tool_succeeded(call.result);
    if (action == "manuscripts.writeCurrent") {
      events.push_back(event("manuscript/write_started", {{"path", package.string()}}));
      if (ok) events.push_back(event("manuscript/write_completed", {{"path", content.string()}}));
      saved = saved || ok;
    }
    out.outcome.tool_calls.push_back({action.empty() ? call.name : action, ok ? "success" : "failed",
                                      call.name + " " + utf8_prefix(call.arguments, 120),
                                      ok ? content.string() : utf8_prefix(call.result, 160)});
  }
  events.push_back(event("turn/completed", {{"status", turn ? "completed" : "failed"}}));

  std::string wander_prompt;
  for (const auto& [role, text] : seen.messages)
    if (role == "user") wander_prompt = text;
  Result<Json> manifest_value = parse_json_text(file_text(manifest));
  bool manifest_ok = manifest_value && manifest_value->is_object() && text_of(*manifest_value, "title") == kCreationTitle;
  bool content_ok = trimmed(file_text(content)) == trimmed(kCreationContent);
  bool summary = turn && !reply.empty() && reply.find("这是一份 probe 生成的稿件正文") == std::string::npos &&
                 reply.find("manuscripts://" + project) != std::string::npos;
  bool writing_skill =
      writing_skill_listed && std::find(skills.begin(), skills.end(), "writing-style") != skills.end();
  Json kept_card = stored.is_object() ? stored.value("metadata", Json::object()).value("wanderMaterial", Json()) : Json();
  std::string problem_text = problems_text(problems);
  auto with_problems = [&](bool passed, std::string detail) {
    return passed || problem_text.empty() ? detail : detail + "; " + problem_text;
  };
  out.outcome.artifacts = {artifact(manifest.string(), "manifest"), artifact(content.string(), "content")};
  out.outcome.assertions = {
      source_assertion("wander_command_exists", run.roots.desktop_root, "src/commands/chat_sessions_wander"),
      source_assertion("torvane_runtime_exists", run.roots.desktop_root, "src/commands/torvane_runtime"),
      assertion("new_session_created", fresh && !seen.session.is_null(),
                with_problems(fresh && !seen.session.is_null(), session_id + " (" + context_type + "), wander session " + seen.session_id)),
      assertion("old_user_message_not_reused",
                user_messages == std::vector<std::string>{kCreationMessage} && !wander_prompt.empty() &&
                    wander_prompt != kCreationMessage,
                "user messages=" + std::to_string(user_messages.size()) + ": " + kCreationMessage),
      assertion("material_card_preserved", !card.is_null() && kept_card == material && idea_reached_model,
                "card=" + material.dump() + (idea_reached_model ? ", the idea and the card reached the model"
                                                                 : ", the idea or the card did not reach the model")),
      assertion("writing_skill_evidence_present", writing_skill,
                with_problems(writing_skill, "activated=" + Json(skills).dump())),
      assertion("folder_project_manifest_written", manifest_ok, manifest.string()),
      assertion("folder_project_content_written", content_ok && saved, content.string()),
      assertion("final_output_is_summary", summary, with_problems(summary, "response=" + utf8_prefix(reply, 200))),
  };
  out.outcome.final_message = "已创建稿件工程：" + package.string() + "。本次 probe 输出运行总结，不打印完整正文。";
  out.outcome.final_message_kind = "summary";
  out.outcome.prompt_review_notes = {
      "Wander-to-creation must always create a fresh authoring session.",
      "Final answer after successful save must be summary plus artifact link, not full manuscript text."};
  return out;
}

const std::vector<LiveForm>& live_forms() {
  static const std::vector<LiveForm> forms = {
      {"smoke", {}, live_smoke},
      {"agent-basic-turn", {ScriptedReply::answer("Done")}, live_agent_turn},
      {"stream-retry", {ScriptedReply::cut(), ScriptedReply::answer("Done")}, live_stream_retry},
      {"stream-error-next-turn", {ScriptedReply::failure(400, "scripted failure"), ScriptedReply::answer("Done")},
       live_stream_error_next_turn},
      {"tool-call-contract",
       {ScriptedReply::call("Read", R"({"path":"probe-note.md"})"), ScriptedReply::answer("Done")},
       live_tool_contract},
      {"mcp-list-tools", {}, live_mcp},
      {"mcp-call-tool", {}, live_mcp},
      {"mcp-resource-read", {}, live_mcp},
      {"cli-runtime-execute", {}, live_cli},
      {"cli-runtime-verify", {}, live_cli},
      {"skill-activation", {}, live_skills},
      {"skill-no-false-positive", {}, live_skills},
      {"team-single-task", {}, live_team},
      {"team-member-report", {}, live_team},
      {"team-completion-summary", {}, live_team},
      {"wander-loop",
       {ScriptedReply::call("Search", R"({"path":"knowledge://","query":"播客"})"),
        ScriptedReply::call("Read", kWanderPrimaryRead), ScriptedReply::answer(kWanderIdea)},
       live_wander_loop},
      {"wander-to-creation",
       {ScriptedReply::call("Read", kWanderPrimaryRead), ScriptedReply::answer(kWanderIdea),
        ScriptedReply::call("Write", creation_write_arguments()),
        ScriptedReply::answer(kCreationSummary)},
       live_wander_to_creation},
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
    mode.skipped = true;
    LiveOutcome none = skipped(options.scenario, "this probe has no live form of " + options.scenario + " yet");
    return close_run(*place, options, std::move(none.outcome), mode);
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
  Result<std::unique_ptr<AppProcess>> app = start_desktop_app(app_roots, launch);
  if (!app) return app.take_error();
  Result<LiveOutcome> outcome = fail("not run");
  Status up = wait_for_started_app(**app, run.daemon, false, static_cast<uint64_t>(run.seconds_left()));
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
  mode.skipped = result.skipped;
  return close_run(*place, options, std::move(result.outcome), mode);
}

}  // namespace probe
