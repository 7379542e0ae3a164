// Word conversions of the "cli-runtime:" answers and payloads, and the two
// bodies that answer with an execution.
#include "commands/cli_runtime/cli_views.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app_state/store_save.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/sandbox.h"
#include "core/runtime.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"

namespace zarvo {

namespace {

constexpr size_t kDefaultMaxChars = 4000;

std::string replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Walks the value with the key each value stands under; `convert` decides
// for a text under a key. Texts directly inside arrays have no key.
template <class Convert>
void walk_texts(Json& value, std::optional<std::string_view> key, const Convert& convert) {
  if (value.is_string()) {
    if (key) convert(*key, value.get_ref<std::string&>());
  } else if (value.is_array()) {
    for (Json& element : value) walk_texts(element, std::nullopt, convert);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) walk_texts(it.value(), std::string_view(it.key()), convert);
  }
}

int mode_looseness(CliExecutionMode mode) { return static_cast<int>(mode); }

// A caller outside the window runs no looser than the setting (one from
// outside the app always confined), and in a
// folder that resolves inside the active workspace; the folder goes on as
// the real path that was checked, so nothing later reads it against another
// folder.
Status confine_outside_request(AppState& state, CliExecuteRequest& request, ChannelCaller caller) {
  ZARVO_TRY_STATUS(clamp_outside_execution_mode(state, request.execution_mode, caller));
  if (!request.cwd || !json_self_text(Json(*request.cwd))) return ok_status();
  ZARVO_TRY_ASSIGN(std::string root_text, current_workspace_root(state));
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::canonical(root_text, ec);
  if (ec) return Error{"cwd must be inside the workspace"};
  fs::path asked = *request.cwd;
  if (asked.is_relative()) asked = root / asked;
  const fs::path real = fs::canonical(asked, ec);
  if (ec) return Error{"cwd must be inside the workspace"};
  auto rel = real.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return Error{"cwd must be inside the workspace"};
  request.cwd = real.string();
  return ok_status();
}

}  // namespace

Status clamp_outside_execution_mode(AppState& state, std::optional<CliExecutionMode>& mode, ChannelCaller caller) {
  ZARVO_TRY_ASSIGN(CliExecutionMode ceiling, cli_execution_mode_setting(state));
  // "unrestricted" is the user's choice for their own agent: a caller from
  // outside the app always runs in the sandbox, and what it needs beyond
  // that waits for the user's approval.
  if (caller == ChannelCaller::Outside) {
    if (mode_looseness(ceiling) > mode_looseness(CliExecutionMode::kHostCompatible))
      ceiling = CliExecutionMode::kHostCompatible;
    if (!mode) mode = ceiling;
  }
  if (mode && mode_looseness(*mode) > mode_looseness(ceiling)) mode = ceiling;
  return ok_status();
}

Json present_status_words(Json value) {
  walk_texts(value, std::nullopt, [](std::string_view key, std::string& text) {
    if (key == "status") {
      text = text == "awaiting_escalation" ? std::string("waiting-approval") : replaced(std::move(text), '_', '-');
    } else if (key == "source" || key == "health" || key == "scope" || key == "verificationStatus") {
      text = replaced(std::move(text), '_', '-');
    }
  });
  return value;
}

Json normalize_scope_words(Json value) {
  walk_texts(value, std::nullopt, [](std::string_view key, std::string& text) {
    if (key == "scope" || key == "preferredScope") text = replaced(std::move(text), '-', '_');
  });
  return value;
}

std::string execution_status_word(CliExecutionStatus status) {
  if (status == CliExecutionStatus::kAwaitingEscalation) return "waiting-approval";
  return replaced(cli_enum_text(status), '_', '-');
}

size_t requested_max_chars(const Json& payload) {
  const Json* value = payload.is_object() ? find_member(payload, "maxChars") : nullptr;
  if (!value) return kDefaultMaxChars;
  if (value->is_number_unsigned()) return static_cast<size_t>(value->get<uint64_t>());
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return static_cast<size_t>(value->get<int64_t>());
  return kDefaultMaxChars;
}

namespace {

// The execution with its output tails, as the snapshot reads them.
Result<Json> execution_answer(const AppState& state, const CliExecutionRecord& execution, size_t max_chars) {
  Json answer = present_status_words(cli_execution_record_to_value(execution));
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionSnapshot> snapshot,
                   load_cli_execution_snapshot(state, execution.id, max_chars));
  if (!snapshot) return answer;
  answer["stdoutTail"] = snapshot->stdout_text;
  answer["stdoutText"] = snapshot->stdout_text;
  answer["stderrTail"] = snapshot->stderr_text;
  answer["stderrText"] = snapshot->stderr_text;
  return answer;
}

}  // namespace

Result<Json> run_execute_channel(AppState& state, const Json& payload, ChannelCaller caller) {
  ZARVO_TRY_ASSIGN(CliExecuteRequest request, read_strict_payload<CliExecuteRequest>(normalize_scope_words(payload)));
  // Who asks is the caller's, never the payload's: a local program's
  // request is confined, carded and granted as one.
  request.from_local_program = caller == ChannelCaller::Outside;
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_request(state, request, caller));
  ZARVO_TRY_ASSIGN(CliExecutionRecord execution,
                   cli_execute(state, request, kShellForegroundLimit, CliLastRecordWrite::kAtOnce));
  const size_t max_chars = requested_max_chars(payload);
  // The run's last record goes to the disk while its last events are sent
  // and its answer is made: the run starts its write at once, the answer is
  // read beside the wait for it, and the router's own wait then finds the
  // record written (or answers the failure of its write).
  Result<Json> answer = Error{"cli execution answer not made"};
  run_beside(
      [&] {
        answer = execution_answer(state, execution, max_chars);
        // The record is let go here too, not after the wait.
        CliExecutionRecord answered = std::move(execution);
      },
      [&] { (void)wait_for_store_saved(state, kTypedChangeSaveLimit); });
  return answer;
}

Result<Json> answer_execution_snapshot(AppState& state, const Json& payload) {
  std::optional<std::string> id = first_payload_text(payload, {"executionId", "id"});
  if (!id) return Error{"executionId is required"};
  const size_t max_chars = requested_max_chars(payload);
  ZARVO_TRY_STATUS(poll_cli_execution(state, *id));
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionSnapshot> snapshot, load_cli_execution_snapshot(state, *id, max_chars));
  if (!snapshot) return Json(nullptr);
  return present_status_words(cli_execution_snapshot_to_value(*snapshot));
}

}  // namespace zarvo
