// The chat attachment channels.
#include "commands/chat_sessions_wander/attachment_channels.h"

#include <filesystem>

#include "app_state/workspace.h"
#include "chat/chat_attachment_staging.h"
#include "commands/chat_sessions_wander/base64_payload.h"
#include "commands/chat_sessions_wander/session_payloads.h"
#include "commands/system/file_dialogs.h"
#include "core/error_output.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "helpers/mime_type.h"
#include "knowledge/chat_attachment_import.h"
#include "logging/host_log.h"
#include "media/video_thumbnail.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_job_control.h"
#include "session/chat_attachment_registry.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Json attachment_reply(Json record) { return Json{{"success", true}, {"attachment", std::move(record)}}; }

void log_thumbnail_line(AppState& state, const std::string& line) {
  write_error_line(line);
  log_debug(state, line);
}

}  // namespace

Result<Json> chat_pick_attachment(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> paths, show_open_file_dialog("选择要发送给 AI 的文件", false, false));
  if (paths.empty()) return Json{{"success", true}, {"canceled", true}};
  ZARVO_TRY_ASSIGN(Json record, stage_chat_attachment(state, paths.front()));
  return Json{{"success", true}, {"canceled", false}, {"attachment", std::move(record)}};
}

Result<Json> chat_create_path_attachment(AppState& state, const Json& payload, ChannelCaller caller) {
  auto path = payload_text(payload, "path");
  if (!path) return Error{"缺少文件路径"};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(check_outside_caller_name(state, *path));
  ZARVO_TRY_ASSIGN(Json record, stage_chat_attachment(state, *path));
  return attachment_reply(std::move(record));
}

Result<Json> chat_create_video_thumbnail(AppState& state, const Json& payload) {
  auto source = payload_text(payload, "path");
  if (!source) source = payload_text(payload, "source");
  if (!source) return Error{"缺少视频路径"};
  fs::path resolved = asset_url_to_local_path(*source).value_or(fs::path(*source));
  log_thumbnail_line(state, "[chat-thumbnail] request source=" + *source + " resolved=" + resolved.string());
  // The program's end stops a hung ffmpeg.
  JobCancelWatch watch(state, "");
  auto url = ensure_video_thumbnail(state, resolved.string());
  if (!url && watch.ending()) return Error{kMediaWorkEndedText};
  if (!url) return Error{"无法生成视频封面: " + resolved.string()};
  log_thumbnail_line(state, "[chat-thumbnail] success source=" + resolved.string() + " thumbnail=" + *url);
  return Json{{"success", true}, {"thumbnailUrl", *url}, {"thumbnailDataUrl", *url}};
}

Result<Json> chat_create_inline_attachment(AppState& state, const Json& payload) {
  auto data_url = payload_text(payload, "dataUrl");
  if (!data_url) return Error{"缺少 dataUrl"};
  std::string name =
      sanitize_attachment_file_name(payload_text(payload, "fileName").value_or(default_inline_image_name()));
  ZARVO_TRY_ASSIGN(fs::path data_dir, app_data_dir(state));
  const fs::path dir = data_dir / "tmp" / "chat-inline-attachments";
  ZARVO_TRY_STATUS(create_private_dirs(dir));
  std::error_code ec;
  std::string millis = std::to_string(std::max<int64_t>(now_millis(), 0));
  ZARVO_TRY_ASSIGN(fs::path written, write_base64_payload_to_file(*data_url, dir, millis + "-" + name));
  const uint64_t size = fs::file_size(written, ec);
  if (ec) return Error{ec.message()};
  const MimeGuess guess = guess_mime_type(written);

  fs::path effective = written;
  std::optional<std::string> relative;
  std::optional<MediaAssetRecord> asset;
  if (guess.kind == "image") {
    if (auto imported = import_chat_attachment(state, written); imported.ok()) {
      asset = std::move(imported).value();
      if (asset->absolute_path) effective = *asset->absolute_path;
    }
  }
  if (!asset && !is_audio_or_video_kind(guess.kind)) {
    auto staged = stage_into_chat_attachments(state, written, size);
    if (!staged) return Error{staging_refusal_text(size)};
    effective = staged->path;
    relative = staged->workspace_relative_path;
  }
  Json record = classify_chat_attachment(state, written, effective, size, relative, asset);
  register_chat_attachment(state, record);
  return attachment_reply(std::move(record));
}

Result<Json> chat_discard_attachments(AppState& state, const Json& payload) {
  std::optional<Json> attachments;
  if (const Json* value = find_member(payload, "attachments")) attachments = *value;
  ZARVO_TRY_STATUS(discard_chat_attachments(state, attachments));
  return success_reply();
}

}  // namespace zarvo
