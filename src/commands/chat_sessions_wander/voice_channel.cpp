// Voice input. Everything about the recording and the service is answered in
// band ("success": false); only the store lock, the data folder and the
// temporary file fail the channel. Each recording gets its own temporary
// file, removed once the service has answered.
#include "commands/chat_sessions_wander/voice_channel.h"

#include <fcntl.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "commands/chat_sessions_wander/base64_payload.h"
#include "commands/chat_sessions_wander/session_payloads.h"
#include "helpers/owned_fd.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "media_providers/transcription_client.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string default_audio_name() {
  return "chat-audio-" + std::to_string(std::max<int64_t>(now_millis(), 0)) + ".webm";
}

// The last component of the given name; the default for none, "." or "..".
std::string audio_file_name(const std::optional<std::string>& given) {
  if (!given) return default_audio_name();
  size_t cut = given->find_last_of("/\\");
  std::string name = trim_text(cut == std::string::npos ? *given : given->substr(cut + 1));
  if (name.empty() || name == "." || name == "..") return default_audio_name();
  return name;
}

}  // namespace

Result<Json> chat_transcribe_audio(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto audio = payload_text(payload, "audioBase64");
  if (!audio) return Json{{"success", false}, {"error", "缺少音频内容"}};
  std::string mime_type = payload_text(payload, "mimeType").value_or("audio/webm");
  std::string file_name = audio_file_name(payload_text(payload, "fileName"));
  auto service = resolve_transcription_settings(settings);
  if (!service)
    return Json{{"success", false}, {"error", "未配置音频转写服务，请先在设置中填写 transcription endpoint/model。"}};
  ZARVO_TRY_ASSIGN(fs::path data_dir, app_data_dir(state));
  const fs::path tmp = data_dir / "tmp";
  ZARVO_TRY_STATUS(create_private_dirs(tmp));
  std::error_code ec;
  ZARVO_TRY_ASSIGN(fs::path file, write_base64_payload_to_file(*audio, tmp, file_name));

  // The recording is sent from the file written, opened once.
  OwnedFd recording(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  TranscriptionRequest request;
  request.service = *service;
  request.audio_fd = recording.fd;
  request.file_name = file.filename().string();
  request.mime_type = mime_type;
  Result<std::string> text =
      recording.fd >= 0 ? request_transcription(request) : Result<std::string>(Error{"录音文件无法打开"});
  std::optional<std::string> diagnostic;
  if (!text.ok()) {
    diagnostic = "mime=" + mime_type;
    if (auto size = fs::file_size(file, ec); !ec) *diagnostic += ", bytes=" + std::to_string(size);
    *diagnostic += ", source_error=" + text.error();
  }
  fs::remove(file, ec);
  if (diagnostic)
    return Json{{"success", false},
                {"reason", "transcription_unavailable"},
                {"error", "音频已接收，但当前转写接口不可用"},
                {"diagnostic", trim_text(*diagnostic)}};
  std::string recognised = trim_text(*text);
  if (recognised.empty())
    return Json{{"success", false}, {"reason", "empty_transcript"}, {"error", "未识别到可用语音内容"}};
  return Json{{"success", true}, {"text", recognised}};
}

}  // namespace zarvo
