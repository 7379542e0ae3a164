// The silences and the merge of an audio sequence.
#include "media_runtime/audio_sequence_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "app_state/workspace.h"
#include "helpers/child_process.h"
#include "helpers/error_text.h"
#include "helpers/sidecar_programs.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_runtime_utils.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr auto kAudioMergeTimeLimit = std::chrono::minutes(10);
constexpr size_t kMostErrorOutput = 64 * 1024;

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  return buffer;
}

// Runs ffmpeg; on failure the half-written output goes and the error names
// the step (`what`).
Status run_ffmpeg(std::vector<std::string> args, const fs::path& output, const std::string& what) {
  ZARVO_TRY_ASSIGN(std::string ffmpeg, resolve_ffmpeg_path());
  ChildProcessRequest request;
  request.argv = {ffmpeg, "-y", "-hide_banner", "-loglevel", "error"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.argv.push_back(output.string());
  request.time_limit = kAudioMergeTimeLimit;
  request.stderr_limit = kMostErrorOutput;
  request.stdout_limit = kMostErrorOutput;
  auto ran = run_child_process(request);
  if (!ran.ok()) return Error{what + " could not start ffmpeg: " + ran.error()};
  if (ran->success()) return {};
  std::error_code ec;
  fs::remove(output, ec);
  std::string detail = output_excerpt(trim_view(ran->stderr_bytes));
  if (ran->cancelled) detail = "stopped because the job was cancelled";
  else if (ran->timed_out) detail = "ffmpeg did not finish in time";
  return Error{detail.empty() ? what + " failed" : what + " failed: " + detail};
}

Status write_synced(const fs::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{io_error_message(std::error_code(errno, std::generic_category()))};
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return Error{io_error_message(std::error_code(error, std::generic_category()))};
    }
    written += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  return {};
}

}  // namespace

std::vector<std::string> audio_codec_args(std::string_view extension) {
  if (extension == "wav") return {"-c:a", "pcm_s16le"};
  if (extension == "m4a") return {"-c:a", "aac"};
  if (extension == "ogg") return {"-c:a", "libopus"};
  if (extension == "flac") return {"-c:a", "flac"};
  return {"-c:a", "libmp3lame", "-b:a", "128k"};
}

Result<fs::path> audio_sequence_work_dir(AppState& state, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(fs::path runtime, media_runtime_dir(state));
  fs::path dir = runtime / "audio-sequences" / std::string(job_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{io_error_message(ec)};
  return dir;
}

Result<fs::path> generate_sequence_silence(AppState& state, std::string_view job_id, std::string_view extension,
                                           std::string_view name, double seconds) {
  ZARVO_TRY_ASSIGN(fs::path dir, audio_sequence_work_dir(state, job_id));
  fs::path output = dir / (std::string(name) + "-silence." + std::string(extension));
  std::vector<std::string> args{"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", seconds_text(seconds), "-vn"};
  for (auto& arg : audio_codec_args(extension)) args.push_back(arg);
  ZARVO_TRY_STATUS(run_ffmpeg(args, output, "audio sequence silence generation"));
  return output;
}

Result<std::pair<std::string, fs::path>> speech_sequence_output_paths(AppState& state, std::string_view job_id,
                                                                      std::string_view extension) {
  ZARVO_TRY_ASSIGN(fs::path media, workspace_media_dir(state));
  std::string relative = "generated/tts/" + std::string(job_id) + "-sequence." + std::string(extension);
  fs::path absolute = media / relative;
  std::error_code ec;
  fs::create_directories(absolute.parent_path(), ec);
  if (ec) return Error{io_error_message(ec)};
  return std::pair{relative, absolute};
}

Result<std::pair<std::string, fs::path>> merge_audio_sequence(AppState& state, std::string_view job_id,
                                                              const std::vector<fs::path>& files,
                                                              std::string_view extension) {
  if (files.empty()) return Error{"audio sequence has no generated segments to merge"};
  ZARVO_TRY_ASSIGN(fs::path dir, audio_sequence_work_dir(state, job_id));
  std::string list;
  for (const auto& file : files) list += concat_list_entry(file);
  fs::path concat = dir / "concat.txt";
  ZARVO_TRY_STATUS(write_synced(concat, list));
  ZARVO_TRY_ASSIGN(auto paths, speech_sequence_output_paths(state, job_id, extension));
  fs::path temporary = paths.second.parent_path() / (std::string(job_id) + "-sequence.tmp." + std::string(extension));
  std::vector<std::string> args{"-f", "concat", "-safe", "0", "-i", concat.string(), "-vn"};
  for (auto& arg : audio_codec_args(extension)) args.push_back(arg);
  ZARVO_TRY_STATUS(run_ffmpeg(args, temporary, "audio sequence merge"));
  std::error_code ec;
  fs::rename(temporary, paths.second, ec);
  if (ec) {
    std::string error = io_error_message(ec);
    fs::remove(temporary, ec);
    return Error{error};
  }
  return paths;
}

}  // namespace zarvo
