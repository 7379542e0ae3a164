// What every live scenario body shares: the started app and the daemon
// calls of one run, bounded by its deadline, the outcome a body hands back,
// and the readers of the app's answers and transcripts.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/model_fixture.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"
#include "bin/zarvo_runtime_probe/scenario_outcome.h"

namespace probe {

using Clock = std::chrono::steady_clock;

// The started app and the daemon calls of one live run, bounded by its deadline.
struct LiveRun {
  ProbeRoots roots;
  DaemonAddress daemon;
  DaemonToken token;
  fs::path data_dir;
  ScriptedModelServer* model = nullptr;
  // The started app, for what only the window may do.
  AppProcess* app = nullptr;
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

// The step a person takes at the window of the throwaway app (the daemon's
// callers are refused it).
inline Result<Json> window_call(LiveRun& run, const std::string& channel, const Json& payload) {
  if (!run.app) return fail("no app to call " + channel + " in");
  return run.app->window_call(channel, payload, run.deadline);
}

struct LiveOutcome {
  ScenarioOutcome outcome;
  bool skipped = false;
};

ProbeAssertion source_assertion(const char* name, const fs::path& root, const char* module);
LiveOutcome skipped(const std::string& scenario, const std::string& why);
// A string member of an object, else the empty text.
std::string text_of(const Json& value, const char* key);
// At most `bytes` of `text`, never cutting a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, size_t bytes);
// The (role, content) of each message line of a session's transcript.
std::vector<std::pair<std::string, std::string>> transcript_messages(const fs::path& data_dir, const std::string& id);
bool holds_message(const std::vector<std::pair<std::string, std::string>>& messages, const std::string& role,
                   const std::string& content);
// A bridge session, and a turn in a session.
Result<std::string> create_session(LiveRun& run);
Result<Json> send_turn(LiveRun& run, const std::string& session_id, const std::string& text);
std::string response_of(const Result<Json>& answer);

// The scripted model's tool calls that the app answered, from the requests it
// recorded: each call of an assistant message with the result of the "tool"
// message that answers it (empty while none does).
struct SeenToolCall {
  std::string name;
  std::string arguments;
  std::string result;
};
std::vector<SeenToolCall> answered_tool_calls(const std::vector<std::string>& requests);
// A tool result the app answered with that is no refusal or failure.
bool tool_succeeded(const std::string& result);
// The skills whose bodies one request's system prompt activated
// ("### <name> [<hook>]" lines).
std::vector<std::string> activated_skills(const std::string& request);

}  // namespace probe
