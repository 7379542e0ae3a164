// Saving a recorded voice sample.
#include "voice/recorded_sample.h"

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "file_refs/file_import.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "voice/voice_sample.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kWavHeaderBytes = 44;
// Room for the "-999" a taken name may get.
constexpr size_t kSuffixRoom = 4;

bool is_wav_file(std::string_view bytes) {
  return bytes.size() >= kWavHeaderBytes && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

// One name inside the folder: no separator, no "." or "..", no hidden
// name, no control character.
bool is_plain_wav_name(std::string_view name) {
  if (name.empty() || name.front() == '.' || !is_valid_utf8(name)) return false;
  if (name.size() + kSuffixRoom > kMaxFileNameBytes) return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return lowercase_extension(fs::path(std::string(name))) == "wav";
}

}  // namespace

Result<RecordedVoiceSample> save_recorded_voice_sample(AppState& state, std::string_view audio_base64,
                                                       const std::optional<std::string>& file_name) {
  if (is_blank(audio_base64)) return Error{"录音样本没有音频数据"};
  std::string name = file_name.value_or("voice-sample-" + std::to_string(std::max<int64_t>(now_millis(), 0)) + ".wav");
  if (!is_plain_wav_name(name)) return Error{"录音样本的文件名无效：" + utf8_lossy(name) + "（只能是 .wav 文件名）"};
  auto decoded = decode_base64_strict(trim_text(audio_base64), true);
  if (!decoded.ok()) return Error{"录音样本的音频数据无法解码：" + decoded.error()};
  if (!is_wav_file(*decoded)) return Error{"录音样本不是有效的 WAV 音频"};

  // Beneath the samples' folder held in the workspace: a link in its place,
  // or at a name in it, is never written through.
  auto folder = held_workspace_folder(state, fs::path("media") / "voice-samples");
  if (!folder.ok()) return Error{"录音样本保存失败：" + folder.error(), folder.error_kind()};
  std::string stem = name.substr(0, name.rfind('.'));
  std::string extension = name.substr(name.rfind('.'));
  Result<std::string> kept = write_new_file_in(
      *folder, [&](int attempt) { return attempt == 0 ? name : stem + "-" + std::to_string(attempt) + extension; },
      *decoded);
  if (!kept.ok()) return Error{"录音样本保存失败：" + kept.error()};
  RecordedVoiceSample saved;
  saved.path = folder->shown(*kept);
  saved.relative_path = "media/voice-samples/" + *kept;
  saved.file_name = *kept;
  saved.byte_length = decoded->size();
  return saved;
}

}  // namespace zarvo
