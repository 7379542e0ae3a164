// The window command table and the handler that starts its commands.
#include "shell/window_commands.h"

#include "advisors/advisor_template_record.h"
#include "advisors/advisors_list.h"
#include "commands/ipc.h"
#include "commands/knowledge/knowledge_catalog_channels.h"
#include "commands/torvane/runner_control_channels.h"
#include "commands/window_forwarders.h"
#include "core/runtime.h"
#include "helpers/sandboxed_child.h"
#include "knowledge/document_source_confirm.h"
#include "knowledge/knowledge_library.h"
#include "knowledge_index/file_index_dashboard.h"
#include "shell/command_args.h"
#include "shell/richpost_render_command.h"
#include "shell/system_notification.h"
#include "torvane/torvane_runner_view.h"
#include "workspace/spaces_list.h"

namespace zarvo {

namespace {

AppState& state_of(const ShellApp& app) { return *app.state; }

// The call's "payload" where it stands in the arguments (absent or null:
// null), so that a large payload reaches the channel without a copy.
Result<const Json*> channel_payload_arg(const WindowCall& call) {
  static const Json kNoPayload;
  ZARVO_TRY_ASSIGN(const Json* payload, arg_member(call, "payload"));
  return payload ? payload : &kNoPayload;
}

// Both run on the blocking pool already (see window_command_handler), so the
// channel runs right here: one hand-off per call.
Result<Json> cmd_ipc_invoke(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::string channel, read_required_arg<std::string>(call, "channel"));
  ZARVO_TRY_ASSIGN(const Json* payload, channel_payload_arg(call));
  return ipc_invoke(state_of(app), channel, *payload);
}

// Failures of a detached turn reach the page as events, never as this reply.
Result<Json> cmd_ipc_send(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::string channel, read_required_arg<std::string>(call, "channel"));
  ZARVO_TRY_ASSIGN(const Json* payload, channel_payload_arg(call));
  ZARVO_TRY_STATUS(ipc_send(state_of(app), channel, *payload));
  return Json();
}

template <const char* Channel>
Result<Json> cmd_tasks(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::optional<Json> payload, read_optional_arg<Json>(call, "payload"));
  return agent_runs_command(state_of(app), Channel, payload);
}

constexpr char kTasksList[] = "tasks:list";
constexpr char kTasksCreate[] = "tasks:create";
constexpr char kTasksPatch[] = "tasks:patch";

Result<Json> cmd_session_bridge_create_session(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::optional<Json> payload, read_optional_arg<Json>(call, "payload"));
  return session_bridge_command(state_of(app), "session-bridge:create-session", payload);
}

Result<Json> cmd_spaces_list(const ShellApp& app, const WindowCall&) { return list_spaces(state_of(app)); }

Result<Json> cmd_advisors_list(const ShellApp& app, const WindowCall&) {
  (void)seed_advisors_from_workspace(state_of(app));
  return list_advisor_records(state_of(app));
}

Result<Json> cmd_advisors_list_templates(const ShellApp&, const WindowCall&) { return list_advisor_templates(); }

Result<Json> cmd_torvane_runner_status(const ShellApp& app, const WindowCall&) {
  (void)load_active_space_into_empty_store(state_of(app));
  return torvane_runner_status_view(state_of(app));
}

Result<Json> cmd_knowledge_list(const ShellApp& app, const WindowCall&) { return list_knowledge_notes(state_of(app)); }

Result<Json> cmd_knowledge_list_youtube(const ShellApp& app, const WindowCall&) {
  return list_youtube_videos(state_of(app));
}

Result<Json> cmd_knowledge_docs_list(const ShellApp& app, const WindowCall&) {
  return list_document_sources(state_of(app));
}

Result<Json> cmd_knowledge_list_page(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(auto request, read_required_arg<KnowledgeListPageRequest>(call, "payload"));
  return list_knowledge_page(state_of(app), request);
}

Result<Json> cmd_knowledge_get_item_detail(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(auto request, read_required_arg<KnowledgeItemDetailRequest>(call, "payload"));
  return get_knowledge_item_detail(state_of(app), request);
}

Result<Json> cmd_knowledge_get_index_status(const ShellApp& app, const WindowCall&) {
  return get_knowledge_index_status(state_of(app));
}

Result<Json> cmd_knowledge_rebuild_catalog(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(auto request, read_optional_arg<KnowledgeRebuildCatalogRequest>(call, "payload"));
  return rebuild_knowledge_catalog(state_of(app), request.value_or(KnowledgeRebuildCatalogRequest{}));
}

Result<Json> cmd_knowledge_open_index_root(const ShellApp& app, const WindowCall&) {
  return knowledge_open_index_root(state_of(app), Json());
}

Result<Json> cmd_knowledge_get_file_index_dashboard(const ShellApp& app, const WindowCall&) {
  ZARVO_TRY_ASSIGN(FileIndexDashboard dashboard, build_file_index_dashboard(state_of(app)));
  Json answer = file_index_dashboard_json(dashboard);
  // A source's scope says why its folder is not read, as its row in 文档源.
  if (auto scopes = answer.find("scopes"); scopes != answer.end())
    mark_unread_document_sources(state_of(app), *scopes, "scopeId");
  return answer;
}

// Whether the tools that read videos and PDFs (confined by bubblewrap) can
// run here, and bwrap's own reason when they cannot.
Result<Json> cmd_content_tools_status(const ShellApp&, const WindowCall&) {
  Status available = check_sandbox_available();
  return Json{{"available", available.ok()}, {"reason", available.ok() ? "" : available.error()}};
}

Result<Json> cmd_notifications_permission(const ShellApp&, const WindowCall&) {
  return notification_permission_granted();
}

Result<Json> cmd_notifications_show_system(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::string title, read_required_arg<std::string>(call, "title"));
  ZARVO_TRY_ASSIGN(auto body, read_optional_arg<std::string>(call, "body"));
  ZARVO_TRY_ASSIGN(auto sound, read_optional_arg<std::string>(call, "sound"));
  return show_system_notification(*app.services, title, body, sound);
}

Result<Json> cmd_notifications_sync_remote(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(auto cursor, read_optional_arg<std::string>(call, "cursor"));
  ZARVO_TRY_ASSIGN(auto limit, read_optional_arg<uint64_t>(call, "limit"));
  ZARVO_TRY_ASSIGN(auto unread_only, read_optional_arg<bool>(call, "unreadOnly"));
  return sync_remote_notifications(state_of(app), cursor, limit, unread_only);
}

Result<Json> cmd_notifications_list_remote(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(auto limit, read_optional_arg<uint64_t>(call, "limit"));
  ZARVO_TRY_ASSIGN(auto unread_only, read_optional_arg<bool>(call, "unreadOnly"));
  return list_remote_notifications(state_of(app), limit, unread_only);
}

Result<Json> cmd_notifications_mark_remote_read(const ShellApp& app, const WindowCall& call) {
  ZARVO_TRY_ASSIGN(std::string id, read_required_arg<std::string>(call, "notificationId"));
  return mark_remote_notification_read(state_of(app), id);
}

Result<Json> cmd_notifications_mark_all_remote_read(const ShellApp& app, const WindowCall&) {
  return mark_all_remote_notifications_read(state_of(app));
}

Result<Json> cmd_render_richpost_pages(const ShellApp& app, const WindowCall& call) {
  return render_richpost_pages_command(state_of(app), call);
}

Result<Json> run_command(const WindowCommand& command, const ShellApp& app, const WindowCall& call) {
  return run_guarded([&] { return command.run(app, call); });
}

}  // namespace

const std::vector<WindowCommand>& window_command_table() {
  using enum CommandRuns;
  // The four remote notification commands wait for the official service; they
  // run as tasks so that a slow network never freezes the window's event loop.
  static const std::vector<WindowCommand> table = {
      {"ipc_invoke", Task, cmd_ipc_invoke},
      {"ipc_send", Task, cmd_ipc_send},
      {"tasks_list", Task, cmd_tasks<kTasksList>},
      {"tasks_create", Task, cmd_tasks<kTasksCreate>},
      {"tasks_patch", Task, cmd_tasks<kTasksPatch>},
      {"session_bridge_create_session", Task, cmd_session_bridge_create_session},
      {"spaces_list", Task, cmd_spaces_list},
      {"advisors_list", Task, cmd_advisors_list},
      {"advisors_list_templates", Task, cmd_advisors_list_templates},
      {"torvane_runner_status", Task, cmd_torvane_runner_status},
      {"knowledge_list", Task, cmd_knowledge_list},
      {"knowledge_list_youtube", Task, cmd_knowledge_list_youtube},
      {"knowledge_docs_list", Task, cmd_knowledge_docs_list},
      {"knowledge_list_page", Task, cmd_knowledge_list_page},
      {"knowledge_get_item_detail", Task, cmd_knowledge_get_item_detail},
      {"knowledge_get_index_status", Task, cmd_knowledge_get_index_status},
      {"knowledge_rebuild_catalog", Task, cmd_knowledge_rebuild_catalog},
      {"knowledge_open_index_root", Task, cmd_knowledge_open_index_root},
      {"knowledge_get_file_index_dashboard", Task, cmd_knowledge_get_file_index_dashboard},
      {"content_tools_status", Task, cmd_content_tools_status},
      {"notifications_permission_state", Handler, cmd_notifications_permission},
      {"notifications_request_permission", Handler, cmd_notifications_permission},
      {"notifications_show_system", Handler, cmd_notifications_show_system},
      {"notifications_sync_remote", Task, cmd_notifications_sync_remote},
      {"notifications_list_remote", Task, cmd_notifications_list_remote},
      {"notifications_mark_remote_read", Task, cmd_notifications_mark_remote_read},
      {"notifications_mark_all_remote_read", Task, cmd_notifications_mark_all_remote_read},
      {"render_richpost_pages", Task, cmd_render_richpost_pages},
  };
  return table;
}

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name);
  text += " not found";
  return text;
}

bool window_command_handler(const ShellApp& app, WindowCall call, const std::function<void()>& hand_on) {
  const WindowCommand* found = nullptr;
  for (const auto& command : window_command_table()) {
    if (command.name.size() == call.command.size() && command.name == call.command) {
      found = &command;
      break;
    }
  }
  if (!found) return false;
  if (found->runs == CommandRuns::Handler) {
    call.reply.send(run_command(*found, app, call));
    return true;
  }
  if (hand_on) {
    hand_on();
    call.reply.send(run_command(*found, app, call));
    return true;
  }
  // Commands wait on locks, files and the network: they run on the blocking
  // pool and reply from there, so no task-pool thread ever waits for them.
  spawn_blocking([command = *found, app, call = std::move(call)] { call.reply.send(run_command(command, app, call)); });
  return true;
}

}  // namespace zarvo
