// Voice sample preparation.
#include "voice/voice_sample.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "helpers/mime_type.h"
#include "helpers/subject_rules.h"
#include "media_providers/reference_file_gate.h"
#include "media_providers/reference_media.h"
#include "voice/voice_provider.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDirect[] = {"mp3", "wav", "m4a"};
constexpr std::string_view kConverted[] = {"flac", "opus", "webm", "aac", "ogg", "mp4", "m4v", "mov", "mkv", "avi"};
constexpr std::chrono::minutes kFfmpegTimeLimit{30};
constexpr size_t kFfmpegOutputLimit = size_t{1} << 20;
// A sample the gateway is sent is read whole; a larger one is refused.
constexpr uint64_t kMostSampleBytes = uint64_t{256} << 20;

bool listed(std::string_view ext, std::span<const std::string_view> list) {
  for (auto item : list)
    if (item == ext) return true;
  return false;
}

// A private folder of the system's temporary folder, removed with its file.
struct TemporaryFolder {
  fs::path path;
  ~TemporaryFolder() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

Result<fs::path> make_private_folder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "zarvo-voice-clone-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return Error{std::string(std::strerror(errno))};
  return fs::path(pattern);
}

std::string refused_format(const fs::path& source) {
  std::string label = source.filename().string();
  if (!is_valid_utf8(label) || label.empty()) {
    std::string ext = source.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    label = is_valid_utf8(ext) && !ext.empty() ? ext : "unknown";
  }
  return "声音复刻样本格式不支持：" + label + "。请使用带音轨的视频或 mp3、wav、m4a 文件。";
}

Result<fs::path> resolve_sample_path(AppState& state, std::string_view sample_text,
                                     const std::optional<std::string>& owner_id) {
  fs::path path(trim_text(sample_text));
  if (path.is_absolute()) return path;
  if (owner_id) {
    // The owner id names one folder of the library, never a way out of it.
    if (!is_plain_folder_name(*owner_id)) return Error{std::string(kReferenceOutsideWorkspace) + path.string()};
    ZARVO_TRY_ASSIGN(fs::path library, ensure_subjects_dir(state));
    return library / *owner_id / path;
  }
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  return root / path;
}

}  // namespace

std::string lowercase_extension(const fs::path& path) {
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return "";
  return text_ascii_lower(trim_text(ext));
}

Result<VoiceSample> prepare_voice_sample(AppState& state, std::string_view sample_text,
                                         const std::optional<std::string>& owner_id, const ReferenceFileGate& files) {
  VoiceSample sample;
  ZARVO_TRY_ASSIGN(sample.source_path, resolve_sample_path(state, sample_text, owner_id));
  // The sample is opened once, with no link followed on any part of its
  // path, and judged where it lies: a regular file of the workspace (or of
  // what the window lets the user pick). Whatever is read, converted or
  // sent is that file, through its descriptor, never a name again; a
  // sample missing now is missing, whatever appears under its name later.
  auto admitted = open_gated_file(sample.source_path, files ? files : workspace_file_gate(state));
  if (!admitted.ok()) {
    if (admitted.error_kind() != ErrorKind::NotFound)
      return Error{std::string(kReferenceOutsideWorkspace) + sample.source_path.string()};
    // Of a missing sample, a format the gateway never takes is said first.
    const std::string named_ext = lowercase_extension(sample.source_path);
    if (!listed(named_ext, kDirect) && !listed(named_ext, kConverted)) return Error{refused_format(sample.source_path)};
    return std::move(admitted).take_error();
  }
  OpenedFile opened = std::move(*admitted);
  sample.source_path = opened.real_path;
  std::string ext = lowercase_extension(sample.source_path);
  TemporaryFolder temporary;
  std::optional<OpenedFile> converted;
  if (listed(ext, kDirect)) {
    sample.upload_path = sample.source_path;
  } else if (listed(ext, kConverted)) {
    // ffmpeg, confined, reads the opened file as a self-contained media
    // file and writes the descriptor it is handed.
    auto ffmpeg = content_program_path(ContentProgram::kFfmpeg);
    if (!ffmpeg.ok())
      return Error{"声音复刻样本需要抽取为 wav，但无法启动 ffmpeg：" + ffmpeg.error() +
                   "。请改用带音轨的视频或 mp3、wav、m4a 文件。"};
    auto folder = make_private_folder();
    if (!folder.ok())
      return Error{"声音复刻样本需要抽取为 wav，但无法启动 ffmpeg：" + folder.error() +
                   "。请改用带音轨的视频或 mp3、wav、m4a 文件。"};
    temporary.path = *folder;
    fs::path output =
        temporary.path / ("zarvo-" + std::to_string(std::max<int64_t>(now_millis(), 0)) + "-voice-clone.wav");
    auto made = ChildOutputFile::create(output);
    if (!made.ok())
      return Error{"声音复刻样本需要抽取为 wav，但无法启动 ffmpeg：" + made.error() +
                   "。请改用带音轨的视频或 mp3、wav、m4a 文件。"};
    ContentToolRun run;
    run.leading = {"-y", "-hide_banner", "-loglevel", "error"};
    run.inputs = {ContentInput{opened.file.fd, "", {}, std::nullopt}};
    run.outputs = {made->descriptor()};
    run.trailing = {"-vn", "-ac", "1", "-ar", "24000", "-f", "wav", content_output_name(run, 0)};
    run.time_limit = kFfmpegTimeLimit;
    run.stdout_limit = kFfmpegOutputLimit;
    run.stderr_limit = kFfmpegOutputLimit;
    auto ran = run_content_tool(run);
    if (!ran.ok())
      return Error{"声音复刻样本需要抽取为 wav，但无法启动 ffmpeg：" + ran.error() +
                   "。请改用带音轨的视频或 mp3、wav、m4a 文件。"};
    if (!ran->success()) {
      std::string detail = output_excerpt(trim_view(ran->stderr_bytes));
      if (ran->timed_out && detail.empty()) detail = "ffmpeg 运行超过 30 分钟，已停止";
      if (detail.empty()) return Error{"声音复刻样本抽取失败，请确认视频包含音轨，或改用 mp3、wav、m4a 文件。"};
      return Error{"声音复刻样本抽取失败：" + detail};
    }
    // What ffmpeg wrote is read through the descriptor it wrote.
    OwnedFd written(::fcntl(made->descriptor(), F_DUPFD_CLOEXEC, 0));
    if (written.fd < 0) return Error{voice_sample_read_error(output.string(), std::strerror(errno))};
    ZARVO_TRY_STATUS(made->place());
    converted = OpenedFile{std::move(written), output, made->size(), 0, 0};
    sample.upload_path = output;
  } else {
    return Error{refused_format(sample.source_path)};
  }
  const OpenedFile& read_from = converted ? *converted : opened;
  auto bytes = read_opened_file(read_from, kMostSampleBytes);
  if (!bytes.ok()) return Error{voice_sample_read_error(sample.upload_path.string(), bytes.error())};
  sample.bytes = std::move(*bytes);
  sample.expected_bytes = read_from.size;
  if (sample.bytes.size() != sample.expected_bytes)
    return Error{"音频采样文件读取不完整：" + std::to_string(sample.expected_bytes) + " 字节预期，实际 " +
                 std::to_string(sample.bytes.size()) + " 字节"};
  std::string name = sample.upload_path.filename().string();
  sample.file_name = is_valid_utf8(name) && !name.empty() ? name : "voice-sample.wav";
  sample.mime_type = guess_mime_type(sample.upload_path).mime;
  return sample;
}

}  // namespace zarvo
