// The silences and the merge of an audio sequence.
#include "media_runtime/audio_sequence_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "helpers/held_output_file.h"
#include "helpers/subject_rules.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "media_providers/reference_file_gate.h"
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

// The muxer of the file kind an extension names: the output is a
// descriptor, whose name tells ffmpeg nothing.
std::string muxer_for(std::string_view extension) {
  if (extension == "wav") return "wav";
  if (extension == "m4a") return "ipod";
  if (extension == "ogg") return "ogg";
  if (extension == "flac") return "flac";
  return "mp3";
}

// Runs ffmpeg confined into a new file beside `name` in the folder held,
// renamed into place once whole; on failure nothing is left and the error
// names the step (`what`).
Status run_ffmpeg(ContentToolRun run, const HeldFolder& folder, const std::string& name, std::string_view extension,
                  const std::string& what) {
  auto made = HeldOutputFile::create(folder, name);
  if (!made.ok()) return Error{what + " could not start ffmpeg: " + made.error()};
  run.program = ContentProgram::kFfmpeg;
  run.leading.insert(run.leading.begin(), {"-y", "-hide_banner", "-loglevel", "error"});
  run.outputs = {made->descriptor()};
  for (auto& arg : audio_codec_args(extension)) run.trailing.push_back(arg);
  run.trailing.insert(run.trailing.end(), {"-f", muxer_for(extension), content_output_name(run, 0)});
  run.time_limit = kAudioMergeTimeLimit;
  run.stderr_limit = kMostErrorOutput;
  run.stdout_limit = kMostErrorOutput;
  auto ran = run_content_tool(run);
  if (!ran.ok()) return Error{what + " could not start ffmpeg: " + ran.error()};
  if (ran->success()) return made->place();
  std::string detail = output_excerpt(trim_view(ran->stderr_bytes));
  if (ran->cancelled) detail = "stopped because the job was cancelled";
  else if (ran->timed_out) detail = "ffmpeg did not finish in time";
  return Error{detail.empty() ? what + " failed" : what + " failed: " + detail};
}

}  // namespace

std::vector<std::string> audio_codec_args(std::string_view extension) {
  if (extension == "wav") return {"-c:a", "pcm_s16le"};
  if (extension == "m4a") return {"-c:a", "aac"};
  if (extension == "ogg") return {"-c:a", "libopus"};
  if (extension == "flac") return {"-c:a", "flac"};
  return {"-c:a", "libmp3lame", "-b:a", "128k"};
}

Result<HeldFolder> audio_sequence_work_folder(AppState& state, std::string_view job_id) {
  if (!is_plain_folder_name(job_id))
    return Error{"媒体任务编号必须是单个名称：" + std::string(job_id), ErrorKind::InvalidInput};
  return held_workspace_folder(state, fs::path(".zarvo") / "media-runtime" / "audio-sequences" / std::string(job_id));
}

Result<fs::path> generate_sequence_silence(AppState& state, std::string_view job_id, std::string_view extension,
                                           std::string_view name, double seconds) {
  // The job's work folder in the space's .zarvo, held as the output's folder.
  ZARVO_TRY_ASSIGN(HeldFolder work, audio_sequence_work_folder(state, job_id));
  const std::string file = std::string(name) + "-silence." + std::string(extension);
  // The silence is made by a filter: ffmpeg reads no file for it.
  ContentToolRun run;
  run.trailing = {
      "-filter_complex", "anullsrc=r=44100:cl=mono[silence]", "-map", "[silence]", "-t", seconds_text(seconds), "-vn"};
  ZARVO_TRY_STATUS(run_ffmpeg(std::move(run), work, file, extension, "audio sequence silence generation"));
  return work.shown(file);
}

Result<std::pair<std::string, fs::path>> speech_sequence_output_paths(AppState& state, std::string_view job_id,
                                                                      std::string_view extension) {
  ZARVO_TRY_ASSIGN(HeldFolder tts, held_workspace_folder(state, "media/generated/tts"));
  const std::string name = std::string(job_id) + "-sequence." + std::string(extension);
  return std::pair{"generated/tts/" + name, tts.shown(name)};
}

Result<std::pair<std::string, fs::path>> merge_audio_sequence(AppState& state, std::string_view job_id,
                                                              const std::vector<fs::path>& files,
                                                              std::string_view extension) {
  if (files.empty()) return Error{"audio sequence has no generated segments to merge"};
  // Each file is opened once, where the workspace gate (or the job's own
  // work folder, where the silences lie) admits it; ffmpeg reads those
  // files, joined by a list written from their descriptors.
  ZARVO_TRY_ASSIGN(HeldFolder work, audio_sequence_work_folder(state, job_id));
  const ReferenceFileGate workspace = workspace_file_gate(state, {work.path()});
  ContentToolRun run;
  std::vector<OpenedFile> opened;
  for (const auto& file : files) {
    auto one = open_gated_file(file, workspace);
    if (!one.ok()) return Error{"audio sequence merge failed: " + one.error(), one.error_kind()};
    opened.push_back(std::move(*one));
    run.inputs.push_back(ContentInput{opened.back().file.fd, "", {}, std::nullopt});
  }
  run.concat_inputs = true;
  run.trailing = {"-vn"};
  ZARVO_TRY_ASSIGN(auto paths, speech_sequence_output_paths(state, job_id, extension));
  // Written beneath media/generated/tts held: a link in its place is refused.
  ZARVO_TRY_ASSIGN(HeldFolder tts, held_workspace_folder(state, "media/generated/tts"));
  ZARVO_TRY_STATUS(
      run_ffmpeg(std::move(run), tts, paths.second.filename().string(), extension, "audio sequence merge"));
  return paths;
}

}  // namespace zarvo
