// The editor tool's frame (target, action lookup, video removal, script
// gate) and its script and package actions.
#include "agent_host/editor_tool.h"

#include <array>

#include "agent_host/editor_tool_call.h"
#include "agent_host/tool_executor.h"
#include "app_state/manuscript_place.h"
#include "app_state/workspace.h"
#include "core/installed_hook.h"
#include "events/runtime_events.h"
#include "helpers/folder_beneath.h"
#include "helpers/json_members.h"

namespace zarvo {

namespace {

enum class Answer { Direct, FollowUp, Special };

// A checkpoint member: the trimmed text argument of that name, or null.
using Members = std::span<const std::string_view>;
constexpr auto kNone = std::array<std::string_view, 0>{};
constexpr auto kText = std::to_array<std::string_view>({"text"});
constexpr auto kTrackId = std::to_array<std::string_view>({"trackId"});
constexpr auto kReorder = std::to_array<std::string_view>({"trackId", "direction"});
constexpr auto kClipId = std::to_array<std::string_view>({"clipId"});
constexpr auto kReplace = std::to_array<std::string_view>({"clipId", "assetId"});
constexpr auto kMarkerId = std::to_array<std::string_view>({"markerId"});

struct PackageAction {
  std::string_view name;
  bool hyphen_form;
  bool removed_on_video;
  Answer answer;
  std::string_view channel;  // empty: the channel of the payload key table
  std::string_view checkpoint_summary = {};
  Members members = kNone;
};

constexpr std::string_view kTimelineChanged = "editor.timeline_changed";

constexpr auto kPackageActions = std::to_array<PackageAction>({
    {"clips", false, true, Answer::Special, "manuscripts:get-package-state"},
    {"timeline_read", false, true, Answer::Special, "manuscripts:get-package-state"},
    {"project_read", true, false, Answer::Special, "manuscripts:get-package-state"},
    {"script_read", true, false, Answer::Special, "manuscripts:get-package-script-state"},
    {"script_update", true, false, Answer::Special, ""},
    {"script_confirm", true, false, Answer::Special, "manuscripts:confirm-package-script"},
    {"undo", false, true, Answer::FollowUp, "manuscripts:undo-editor-project", "editor undo"},
    {"redo", false, true, Answer::FollowUp, "manuscripts:redo-editor-project", "editor redo"},
    {"export", false, false, Answer::Direct, ""},
    {"ffmpeg_edit", true, false, Answer::Direct, ""},
    {"text_add", true, true, Answer::FollowUp, "", "editor text added", kText},
    {"subtitle_add", true, true, Answer::FollowUp, "", "editor subtitle added", kText},
    {"track_add", true, true, Answer::Direct, ""},
    {"track_delete", true, true, Answer::FollowUp, "", "editor track deleted", kTrackId},
    {"track_reorder", true, true, Answer::FollowUp, "", "editor track reordered", kReorder},
    {"clip_insert_at_playhead", true, true, Answer::Special, ""},
    {"clip_update", true, true, Answer::Direct, ""},
    {"clip_move", true, true, Answer::Direct, ""},
    {"clip_toggle_enabled", true, true, Answer::Direct, ""},
    {"clip_split", true, true, Answer::Direct, ""},
    {"clip_delete", true, true, Answer::Direct, ""},
    {"clip_duplicate", true, true, Answer::FollowUp, "", "editor clip duplicated", kClipId},
    {"clip_replace_asset", true, true, Answer::FollowUp, "", "editor clip asset replaced", kReplace},
    {"marker_add", true, true, Answer::Special, ""},
    {"marker_update", true, true, Answer::FollowUp, "", "editor marker updated", kMarkerId},
    {"marker_delete", true, true, Answer::FollowUp, "", "editor marker deleted", kMarkerId},
    {"clip_add", true, false, Answer::Special, ""},
});

bool is_hyphen_form_of(std::string_view written, std::string_view name) {
  if (written.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char expected = name[i] == '_' ? '-' : name[i];
    if (written[i] != expected) return false;
  }
  return true;
}

const PackageAction* find_package_action(std::string_view written) {
  for (const PackageAction& row : kPackageActions) {
    if (row.name == written) return &row;
    if (row.hyphen_form && row.name.find('_') != std::string_view::npos && is_hyphen_form_of(written, row.name)) {
      return &row;
    }
  }
  return nullptr;
}

// A target that cannot be resolved or whose kind cannot be read is not a
// video package: the gate and the channel decide about it.
bool is_video_package(AppState& state, const std::string& target) {
  auto place = open_manuscript_place(state, target);
  if (!place.ok() || place->name.empty()) return false;
  // The manifest is read in the package folder opened beneath its parent.
  auto folder = open_place_folder(*place);
  if (!folder.ok()) return false;
  return editor_package_kind(opened_descriptor_name(folder->fd)) == std::optional<std::string>("video");
}

std::string removal_notice(std::string_view name) {
  return "旧稿件时间线编辑动作 `" + std::string(name) +
         "` 已移除。请在 AI 对话中使用可用的视频分析、字幕提取或媒体处理工具。";
}

Json keyed_payload(const EditorCall& call, std::string_view action) {
  auto keys = editor_channel_keys(action);
  return editor_channel_payload(call.target, call.arguments, keys ? keys->keys : std::span<const std::string_view>{});
}

std::string_view channel_of(const PackageAction& row) {
  if (!row.channel.empty()) return row.channel;
  auto keys = editor_channel_keys(row.name);
  return keys ? keys->channel : std::string_view{};
}

Result<Json> insert_clip_at_playhead(const EditorCall& call, const PackageAction& row) {
  auto answer =
      call_manuscripts_channel(call.options.router, std::string(channel_of(row)), keyed_payload(call, row.name));
  if (!answer.ok()) return answer;
  std::string clip_id;
  const Json& value = answer.value();
  if (value.is_object()) {
    auto it = value.find("insertedClipId");
    if (it != value.end() && it->is_string()) clip_id = it->get<std::string>();
  }
  if (!clip_id.empty()) {
    // Selecting the new clip is a courtesy to the view; its outcome does not
    // change what the insert did.
    Json session = call.ctx.session_id ? Json(*call.ctx.session_id) : Json(nullptr);
    (void)call_manuscripts_channel(call.options.router, "manuscripts:update-editor-runtime-state",
                                   Json{{"filePath", call.target}, {"sessionId", session}, {"selectedClipId", clip_id}});
  }
  emit_editor_checkpoint(call,
                         {std::string(kTimelineChanged), "editor timeline changed",
                          Json{{"filePath", call.target}, {"action", "clip_insert_at_playhead"}, {"clipId", clip_id}}});
  if (!clip_id.empty()) {
    emit_editor_checkpoint(call, {"editor.selection_changed", "editor selection changed",
                                  Json{{"filePath", call.target}, {"clipId", clip_id}}});
  }
  return answer;
}

Result<Json> run_special(const EditorCall& call, const PackageAction& row, bool video) {
  const std::string_view name = row.name;
  if (name == "clip_add") return make_error(call.decoration.error("Manuscript media clips have been removed."));
  if (name == "project_read" && video) {
    return make_error(call.decoration.error("Video project manuscripts have been removed."));
  }
  if (name == "clips" || name == "timeline_read" || name == "project_read") {
    return editor_direct(call, row.channel, Json(call.target));
  }
  if (name == "script_read") return editor_direct(call, row.channel, Json{{"filePath", call.target}});
  if (name == "script_update") {
    auto source = json_non_empty_string(call.arguments, "source");
    return editor_follow_up(call, channel_of(row), keyed_payload(call, name),
                            {"editor.script_changed", "editor script changed",
                             Json{{"filePath", call.target},
                                  {"source", source.value_or(std::string(kDefaultScriptSource))}}});
  }
  if (name == "script_confirm") return confirm_editor_script(call);
  if (name == "clip_insert_at_playhead") return insert_clip_at_playhead(call, row);
  // marker_add: the frame goes into the checkpoint as the model gave it.
  Json frame = nullptr;
  if (call.arguments.is_object() && call.arguments.contains("frame")) frame = call.arguments.at("frame");
  return editor_follow_up(call, channel_of(row), keyed_payload(call, name),
                          {std::string(kTimelineChanged), "editor marker added",
                           Json{{"filePath", call.target}, {"frame", frame}}});
}

Result<Json> run_package_action(const EditorCall& call, const PackageAction& row) {
  bool video = false;
  if (row.removed_on_video || row.name == "project_read") video = is_video_package(call.ctx.state, call.target);
  if (row.removed_on_video && video) {
    return make_error(removal_notice(row.name == "clips" ? "timeline_read" : row.name));
  }
  if (editor_action_needs_confirmed_script(row.name)) {
    auto gate = require_confirmed_package_script(call.options.router, call.target, std::string(row.name));
    if (!gate.ok()) return std::move(gate).take_error();
  }
  if (row.answer == Answer::Special) return run_special(call, row, video);
  Json payload = keyed_payload(call, row.name);
  if (row.answer == Answer::Direct) return editor_direct(call, channel_of(row), std::move(payload));
  Json members = {{"filePath", call.target}};
  for (std::string_view key : row.members)
    members[std::string(key)] = editor_text_or_null(call.arguments, std::string(key));
  return editor_follow_up(call, channel_of(row), std::move(payload),
                          {std::string(kTimelineChanged), std::string(row.checkpoint_summary), std::move(members)});
}

}  // namespace

Json editor_text_or_null(const Json& arguments, const std::string& key) {
  auto text = json_non_empty_string(arguments, key);
  return text ? Json(*text) : Json(nullptr);
}

void emit_editor_checkpoint(const EditorCall& call, const EditorCheckpoint& checkpoint) {
  if (!call.ctx.session_id) return;
  emit_runtime_checkpoint(call.ctx.state, std::nullopt, call.ctx.session_id, checkpoint.type, checkpoint.summary,
                          checkpoint.payload);
}

Result<Json> editor_direct(const EditorCall& call, std::string_view channel, Json payload) {
  auto answer = call_manuscripts_channel(call.options.router, std::string(channel), std::move(payload));
  if (!answer.ok()) return make_error(call.decoration.error(answer.error()));
  return answer;
}

Result<Json> editor_follow_up(const EditorCall& call, std::string_view channel, Json payload,
                              const EditorCheckpoint& checkpoint) {
  auto answer = call_manuscripts_channel(call.options.router, std::string(channel), std::move(payload));
  if (!answer.ok()) return answer;
  emit_editor_checkpoint(call, checkpoint);
  return answer;
}

Result<Json> run_editor_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                             const ToolDecoration& decoration, const EditorToolOptions& options) {
  const Json& arguments = route.arguments;
  const std::string action = json_non_empty_string(arguments, "action").value_or("");
  // The target comes first: even an unknown action needs one.
  auto target = editor_target_file(ctx.state, ctx.session_id, arguments);
  if (!target.ok()) return std::move(target).take_error();
  const EditorCall call{ctx, arguments, decoration, options, std::move(target).value()};
  if (const PackageAction* row = find_package_action(action)) return run_package_action(call, *row);
  if (auto answer = run_editor_view_action(call, action)) return std::move(*answer);
  return make_error(decoration.error("unsupported editor action: " + action));
}

namespace {

InstalledHook<EditorManuscriptsRoute>& editor_route() {
  // Never destroyed: a tool call finishing at exit may still ask for it.
  static auto* hook = new InstalledHook<EditorManuscriptsRoute>();
  return *hook;
}

}  // namespace

void install_editor_manuscripts_route(EditorManuscriptsRoute route) { editor_route().install(std::move(route)); }

Result<Json> run_standard_editor_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                      const ToolDecoration& decoration) {
  EditorManuscriptsRoute installed = editor_route().current();
  EditorToolOptions options{};
  if (installed) {
    AppState& state = ctx.state;
    options.router = [&state, installed](const std::string& channel, Json payload) {
      return installed(state, channel, std::move(payload));
    };
  }
  return run_editor_tool(ctx, route, decoration, options);
}

}  // namespace zarvo
