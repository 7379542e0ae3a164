// The editor tool's package binding, script gate, channel calls and payloads.
#include "agent_host/editor_guards.h"

#include <array>
#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_cleanup.h"
#include "records/chat_records.h"

namespace zarvo {

namespace {

using Keys = std::span<const std::string_view>;

constexpr auto kNoKeys = std::array<std::string_view, 0>{};
constexpr auto kFfmpegEdit = std::to_array<std::string_view>({"operations", "intentSummary"});
constexpr auto kScriptUpdate = std::to_array<std::string_view>({"content", "source"});
constexpr auto kInsertAtPlayhead = std::to_array<std::string_view>({"assetId", "track", "order", "durationMs"});
constexpr auto kTrackAdd = std::to_array<std::string_view>({"kind"});
constexpr auto kToggle = std::to_array<std::string_view>({"clipId", "enabled"});
constexpr auto kReplaceAsset = std::to_array<std::string_view>({"clipId", "assetId"});
constexpr auto kClipUpdate =
    std::to_array<std::string_view>({"clipId", "name", "assetKind", "subtitleStyle", "textStyle", "transitionStyle",
                                     "track", "order", "durationMs", "trimInMs", "trimOutMs", "enabled"});
constexpr auto kTrackId = std::to_array<std::string_view>({"trackId"});
constexpr auto kTextAdd = std::to_array<std::string_view>({"text", "track", "durationMs", "textStyle"});
constexpr auto kClipMove = std::to_array<std::string_view>({"clipId", "track", "order"});
constexpr auto kDuplicate = std::to_array<std::string_view>({"clipId", "trackId", "fromMs"});
constexpr auto kClipId = std::to_array<std::string_view>({"clipId"});
constexpr auto kSubtitleAdd = std::to_array<std::string_view>({"text", "track", "order", "durationMs"});
constexpr auto kSplit = std::to_array<std::string_view>({"clipId", "splitRatio"});
constexpr auto kReorder = std::to_array<std::string_view>({"trackId", "direction"});
constexpr auto kMarkerAdd = std::to_array<std::string_view>({"frame", "color", "label"});
constexpr auto kMarkerUpdate = std::to_array<std::string_view>({"markerId", "frame", "color", "label"});
constexpr auto kMarkerId = std::to_array<std::string_view>({"markerId"});

struct ActionChannel {
  std::string_view action;
  std::string_view channel;
  Keys keys;
};

constexpr auto kActionChannels = std::to_array<ActionChannel>({
    {"export", "manuscripts:render-remotion-video", kNoKeys},
    {"ffmpeg_edit", "manuscripts:ffmpeg-edit", kFfmpegEdit},
    {"script_update", "manuscripts:update-package-script", kScriptUpdate},
    {"clip_insert_at_playhead", "manuscripts:insert-package-clip-at-playhead", kInsertAtPlayhead},
    {"track_add", "manuscripts:add-package-track", kTrackAdd},
    {"clip_toggle_enabled", "manuscripts:update-package-clip", kToggle},
    {"clip_replace_asset", "manuscripts:replace-editor-project-clip-asset", kReplaceAsset},
    {"clip_update", "manuscripts:update-package-clip", kClipUpdate},
    {"track_delete", "manuscripts:delete-package-track", kTrackId},
    {"text_add", "manuscripts:insert-package-text-at-playhead", kTextAdd},
    {"clip_move", "manuscripts:update-package-clip", kClipMove},
    {"clip_duplicate", "manuscripts:duplicate-editor-project-clip", kDuplicate},
    {"clip_delete", "manuscripts:delete-package-clip", kClipId},
    {"subtitle_add", "manuscripts:insert-package-subtitle-at-playhead", kSubtitleAdd},
    {"clip_split", "manuscripts:split-package-clip", kSplit},
    {"track_reorder", "manuscripts:move-package-track", kReorder},
    {"marker_add", "manuscripts:add-editor-project-marker", kMarkerAdd},
    {"marker_update", "manuscripts:update-editor-project-marker", kMarkerUpdate},
    {"marker_delete", "manuscripts:delete-editor-project-marker", kMarkerId},
});

constexpr auto kGatedActions = std::to_array<std::string_view>({"undo",
                                                                "redo",
                                                                "export",
                                                                "text_add",
                                                                "track_add",
                                                                "clip_move",
                                                                "clip_split",
                                                                "marker_add",
                                                                "clip_update",
                                                                "clip_delete",
                                                                "ffmpeg_edit",
                                                                "track_delete",
                                                                "subtitle_add",
                                                                "track_reorder",
                                                                "marker_update",
                                                                "marker_delete",
                                                                "clip_duplicate",
                                                                "clip_replace_asset",
                                                                "clip_toggle_enabled",
                                                                "clip_insert_at_playhead"});

std::optional<std::string> metadata_text(const Json& metadata, const char* key) {
  auto it = metadata.find(key);
  return it == metadata.end() ? std::nullopt : json_trimmed_string(*it);
}

}  // namespace

Result<std::string> editor_target_file(AppState& state, const std::optional<std::string>& session_id,
                                       const Json& arguments) {
  if (arguments.is_object()) {
    auto it = arguments.find("filePath");
    if (it != arguments.end()) {
      if (auto text = json_trimmed_string(*it)) return *text;
    }
  }
  if (session_id) return editor_session_binding(state, *session_id);
  return make_error("filePath is required for editor tool calls outside a bound session");
}

Result<std::string> editor_session_binding(AppState& state, const std::string& session_id) {
  auto bound = with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    const ChatSessionRecord* session = find_chat_session(std::as_const(store), session_id);
    if (!session || !session->metadata || !session->metadata->is_object()) return std::nullopt;
    if (auto path = metadata_text(*session->metadata, "associatedFilePath")) return path;
    return metadata_text(*session->metadata, "contextId");
  });
  if (!bound.ok()) return std::move(bound).take_error();
  if (!bound.value()) return make_error("editor session is not bound to a manuscript package");
  return *bound.value();
}

std::optional<std::string> editor_package_kind(std::filesystem::path package) { return read_package_kind(package); }

Result<Json> call_manuscripts_channel(const ManuscriptsChannelRouter& router, const std::string& channel,
                                      Json payload) {
  auto answer = router ? router(channel, std::move(payload)) : std::nullopt;
  if (!answer) return make_error("Manuscript channel not handled: " + channel);
  return std::move(*answer);
}

Status require_confirmed_package_script(const ManuscriptsChannelRouter& router, const std::string& package_path,
                                        const std::string& action) {
  auto state =
      call_manuscripts_channel(router, "manuscripts:get-package-script-state", Json{{"filePath", package_path}});
  if (!state.ok()) return std::move(state).take_error();
  const Json* status = &state.value();
  for (const char* key : {"script", "approval", "status"}) {
    if (!status->is_object() || !status->contains(key)) {
      status = nullptr;
      break;
    }
    status = &status->at(key);
  }
  if (status && status->is_string() && status->get_ref<const std::string&>() == "confirmed") return {};
  return make_error(
      "脚本尚未确认，暂时不能执行 `" + action +
      "`。请先使用 `script_read` 读取脚本，再用 `script_update` 写入脚本草案，让用户阅读；用户明确确认后，再调用 "
      "`script_confirm`，之后才能剪辑或导出。");
}

bool editor_action_needs_confirmed_script(std::string_view action) {
  for (std::string_view gated : kGatedActions) {
    if (gated == action) return true;
  }
  return false;
}

Json editor_channel_payload(const std::string& package_path, const Json& arguments,
                            std::span<const std::string_view> keys) {
  Json payload = {{"filePath", package_path}};
  if (!arguments.is_object()) return payload;
  for (std::string_view key : keys) {
    auto it = arguments.find(std::string(key));
    if (it != arguments.end()) payload[std::string(key)] = *it;
  }
  return payload;
}

std::optional<EditorChannelKeys> editor_channel_keys(std::string_view action) {
  for (const ActionChannel& entry : kActionChannels) {
    if (entry.action == action) return EditorChannelKeys{entry.channel, entry.keys};
  }
  return std::nullopt;
}

}  // namespace zarvo
