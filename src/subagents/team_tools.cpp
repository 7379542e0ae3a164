// The 21 team tools over the collaboration operations.
#include "subagents/team_tools.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app_state/app_store.h"
#include "records/record.h"
#include "collab/collab_lifecycle.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_matching.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_reports.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"
#include "collab/collab_values.h"

namespace zarvo {

namespace {

using ToolStep = Result<Json> (*)(AppStore&, const Json&);

template <class Record>
Result<Json> record_value(Result<Record> result) {
  if (!result) return std::move(result).take_error();
  return record_to_value(*result);
}

template <class Record>
Result<Json> records_value(Result<std::vector<Record>> result) {
  if (!result) return std::move(result).take_error();
  return collab_values(*result);
}

Result<std::string> required_text(const Json& input, std::string_view key) {
  if (auto text = collab_text(input, {key})) return std::move(*text);
  return make_error(collab_missing(key));
}

// A limit counts only as a non-negative integer.
std::optional<int64_t> limit_argument(const Json& input, std::string_view key) {
  auto value = collab_int(input, key);
  if (value && *value < 0) return std::nullopt;
  return value;
}

Result<Json> session_create(AppStore& store, const Json& input) {
  CollabSessionRecord session = collab_create_session(store, input);
  ZARVO_TRY_ASSIGN(CollabCoordinator coordinator, collab_ensure_coordinator(store, session.id));
  return record_to_value(coordinator.session);
}

Result<Json> session_get(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string session_id, required_text(input, "sessionId"));
  auto snapshot = collab_session_snapshot(store, session_id, 100, 100);
  if (!snapshot) return Json(nullptr);
  return collab_session_snapshot_to_value(*snapshot);
}

Result<Json> session_list(AppStore& store, const Json&) {
  std::vector<CollabSessionRecord> sessions = store.collab_sessions;
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
  return collab_values(sessions);
}

Result<Json> members_list(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string session_id, required_text(input, "sessionId"));
  std::vector<CollabMemberRecord> members;
  for (const CollabMemberRecord& member : store.collab_members)
    if (member.session_id == session_id) members.push_back(member);
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
  return collab_values(members);
}

Result<Json> member_spawn(AppStore& store, const Json& input) { return record_value(collab_add_member(store, input)); }
Result<Json> member_match(AppStore& store, const Json& input) { return collab_match_members(store, input); }
Result<Json> member_rename(AppStore& store, const Json& input) {
  return record_value(collab_update_member_profile(store, input));
}
Result<Json> member_shutdown(AppStore& store, const Json& input) {
  return record_value(collab_set_member_status(store, input));
}
Result<Json> message_send(AppStore& store, const Json& input) {
  return record_value(collab_send_message(store, input));
}
Result<Json> message_read(AppStore& store, const Json& input) {
  return records_value(collab_read_mailbox(store, input));
}

Result<Json> message_history(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string session_id, required_text(input, "sessionId"));
  return collab_values(collab_query_mailbox(store, session_id, collab_text(input, {"memberId"}),
                                            collab_text(input, {"taskId"}), false, limit_argument(input, "limit")));
}

Result<Json> mailbox_cleanup(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string session_id, required_text(input, "sessionId"));
  auto keep = limit_argument(input, "keepLatestRead");
  const size_t kept = keep ? static_cast<size_t>(*keep) : kDefaultKeptReadMessages;
  return Json{{"removed", collab_cleanup_mailbox(store, session_id, kept)}};
}

Result<Json> task_create(AppStore& store, const Json& input) { return record_value(collab_create_task(store, input)); }
Result<Json> task_update(AppStore& store, const Json& input) { return record_value(collab_update_task(store, input)); }

Result<Json> task_move(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string task_id, required_text(input, "taskId"));
  ZARVO_TRY_ASSIGN(std::string status, required_text(input, "status"));
  return record_value(collab_update_task(store, Json{{"taskId", task_id}, {"status", status}}));
}

Result<Json> task_list(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string session_id, required_text(input, "sessionId"));
  return collab_values(collab_list_session_tasks(store, session_id));
}

Result<Json> report_submit(AppStore& store, const Json& input) {
  return record_value(collab_submit_report(store, input));
}
Result<Json> report_request(AppStore& store, const Json& input) {
  return record_value(collab_request_report(store, input));
}

Result<Json> report_list(AppStore& store, const Json& input) {
  ZARVO_TRY_ASSIGN(std::string session_id, required_text(input, "sessionId"));
  return collab_values(collab_list_reports(store, session_id, collab_text(input, {"taskId"}),
                                           collab_text(input, {"memberId"}), limit_argument(input, "limit")));
}

Result<Json> artifact_attach(AppStore& store, const Json& input) {
  return record_value(collab_attach_artifact(store, input));
}

Result<Json> blocker_raise(AppStore& store, const Json& input) {
  std::string text =
      collab_text(input, {"blocker"}).value_or(collab_text(input, {"summary"}).value_or(kDefaultBlockerText));
  if (!input.is_object()) return make_error("blocker payload must be an object");
  Json report = input;
  const std::pair<const char*, Json> fills[] = {{"status", "blocked"},
                                                {"reportType", "blocker"},
                                                {"summary", text},
                                                {"blockers", Json::array({text})}};
  for (const auto& [key, value] : fills)
    if (!report.contains(key)) report[key] = value;
  return record_value(collab_submit_report(store, report));
}

constexpr std::array<std::pair<std::string_view, ToolStep>, kTeamToolCount> kTeamTools = {{
    {"team.session.create", session_create},
    {"team.session.get", session_get},
    {"team.session.list", session_list},
    {"team.members.list", members_list},
    {"team.member.spawn", member_spawn},
    {"team.member.match", member_match},
    {"team.member.rename", member_rename},
    {"team.member.shutdown", member_shutdown},
    {"team.message.send", message_send},
    {"team.message.read", message_read},
    {"team.message.history", message_history},
    {"team.mailbox.cleanup", mailbox_cleanup},
    {"team.task.create", task_create},
    {"team.task.update", task_update},
    {"team.task.move", task_move},
    {"team.task.list", task_list},
    {"team.report.submit", report_submit},
    {"team.report.request", report_request},
    {"team.report.list", report_list},
    {"team.artifact.attach", artifact_attach},
    {"team.blocker.raise", blocker_raise},
}};

ToolStep find_tool(std::string_view name) {
  for (const auto& [tool, step] : kTeamTools)
    if (tool == name) return step;
  return nullptr;
}

}  // namespace

bool is_team_tool_name(std::string_view name) { return find_tool(name) != nullptr; }

Result<Json> execute_team_tool(AppStore& store, const std::string& action, const Json& input) {
  ToolStep step = find_tool(action);
  if (!step) return make_error("unsupported team tool action: " + action);
  return step(store, input);
}

}  // namespace zarvo
