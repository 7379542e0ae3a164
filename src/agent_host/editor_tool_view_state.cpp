// The editor tool's view-state actions: read what the manuscript editor
// shows for the session, and move its selection, panels, playhead, zoom and
// scroll.
#include <algorithm>
#include <array>

#include "agent_host/editor_tool_call.h"
#include "agent_host/tool_executor.h"
#include "helpers/json_members.h"

namespace zarvo {

namespace {

constexpr std::string_view kReadChannel = "manuscripts:get-editor-runtime-state";
constexpr std::string_view kUpdateChannel = "manuscripts:update-editor-runtime-state";

struct ViewName {
  std::string_view name;
  bool hyphen_form;
};

constexpr auto kReadActions = std::to_array<ViewName>({
    {"panel_read", true},
    {"selection_read", false},
    {"playhead_read", false},
    {"timeline_zoom_read", true},
    {"timeline_scroll_read", true},
});

constexpr auto kUpdateActions = std::to_array<ViewName>({
    {"focus_clip", true},
    {"focus_item", true},
    {"selection_set", true},
    {"panel_open", true},
    {"playhead_seek", true},
    {"timeline_zoom_set", true},
    {"timeline_scroll_set", true},
});

std::string hyphenated(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

template <size_t N>
std::optional<std::string_view> canonical_in(const std::array<ViewName, N>& table, std::string_view written) {
  for (const ViewName& row : table) {
    if (row.name == written || (row.hyphen_form && hyphenated(row.name) == written)) return row.name;
  }
  return std::nullopt;
}

// A number member counts only as a JSON number; anything else (a numeric
// text too) leaves the default.
std::optional<double> number_argument(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Result<Json> update_view(const EditorCall& call, Json members, const char* type, const char* summary,
                         Json checkpoint_members) {
  Json payload = {{"filePath", call.target},
                  {"sessionId", call.ctx.session_id ? Json(*call.ctx.session_id) : Json(nullptr)}};
  payload.update(members);
  Json checkpoint = {{"filePath", call.target}};
  checkpoint.update(checkpoint_members);
  return editor_follow_up(call, kUpdateChannel, std::move(payload), {type, summary, std::move(checkpoint)});
}

Result<Json> run_update(const EditorCall& call, std::string_view name) {
  const Json& args = call.arguments;
  constexpr const char* kSelection = "editor.selection_changed";
  constexpr const char* kSelectionSummary = "editor selection changed";
  constexpr const char* kViewport = "editor.viewport_changed";
  constexpr const char* kViewportSummary = "editor viewport changed";
  if (name == "focus_clip") {
    Json clip = json_non_empty_string(args, "clipId").value_or("");
    return update_view(call, {{"selectedClipId", clip}}, kSelection, kSelectionSummary, {{"clipId", clip}});
  }
  if (name == "focus_item") {
    Json clip = editor_text_or_null(args, "clipId");
    Json scene = editor_text_or_null(args, "sceneId");
    return update_view(call, {{"selectedClipId", clip}, {"selectedSceneId", scene}}, kSelection, kSelectionSummary,
                       {{"clipId", clip}, {"sceneId", scene}});
  }
  if (name == "selection_set") {
    Json clip = editor_text_or_null(args, "clipId");
    return update_view(call, {{"selectedClipId", clip}}, kSelection, kSelectionSummary, {{"clipId", clip}});
  }
  if (name == "panel_open") {
    Json members = Json::object();
    for (const char* key : {"previewTab", "activePanel", "drawerPanel"}) members[key] = editor_text_or_null(args, key);
    return update_view(call, members, "editor.panel_changed", "editor panel changed", members);
  }
  if (name == "playhead_seek") {
    double seconds = std::max(0.0, number_argument(args, "seconds").value_or(0.0));
    return update_view(call, {{"playheadSeconds", seconds}}, "editor.playhead_changed", "editor playhead changed",
                       {{"seconds", seconds}});
  }
  if (name == "timeline_zoom_set") {
    double zoom = std::clamp(number_argument(args, "zoomPercent").value_or(100.0), 25.0, 400.0);
    return update_view(call, {{"timelineZoomPercent", zoom}}, kViewport, kViewportSummary, {{"zoomPercent", zoom}});
  }
  // timeline_scroll_set: the limit never lies before the offset.
  double offset = std::max(0.0, number_argument(args, "scrollLeft").value_or(0.0));
  double limit = std::max(number_argument(args, "maxScrollLeft").value_or(offset), offset);
  return update_view(call, {{"viewportScrollLeft", offset}, {"viewportMaxScrollLeft", limit}}, kViewport,
                     kViewportSummary, {{"scrollLeft", offset}, {"maxScrollLeft", limit}});
}

}  // namespace

std::optional<Result<Json>> run_editor_view_action(const EditorCall& call, std::string_view action) {
  if (canonical_in(kReadActions, action)) return editor_direct(call, kReadChannel, Json{{"filePath", call.target}});
  if (auto name = canonical_in(kUpdateActions, action)) return run_update(call, *name);
  return std::nullopt;
}

}  // namespace zarvo
