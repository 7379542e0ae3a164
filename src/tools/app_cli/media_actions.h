// The media actions the agent runs on a local file through the command
// tool's media namespace: edits applied with ffmpeg (trim, concat,
// crop_scale, speed, mute, replace_audio) and a transcription (the sound
// extracted by ffmpeg, transcribed, written as a transcript and subtitles).
// Each ffmpeg run goes through the CLI runtime. Only files the caller may
// reach are read or written: the workspace, the window's file scope and the
// session's attachment folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

struct AppState;
class MediaJobStaging;

Result<Json> run_media_edit(AppState& state, const std::optional<std::string>& session_id, const Json& payload);
Result<Json> run_media_transcribe(AppState& state, const std::optional<std::string>& session_id, const Json& payload);

// The source file of a media action: backslashes read as "/", a relative path
// joined to the workspace root; "<action> source file not found: <path>"
// (not found) unless it is a regular file. A path outside the workspace is
// judged by `gate` before anything is looked at there: one the caller may
// not reach is refused (kReferenceOutsideWorkspace) whether or not it exists.
Result<std::filesystem::path> resolve_media_action_source(AppState& state, const std::string& source_text,
                                                          std::string_view action, const ReferenceFileGate& gate);
// The gate of the media actions' local files.
ReferenceFileGate media_action_gate(AppState& state);

// "auto" when absent, not a text or empty; else lower-cased.
std::string resolve_media_edit_output_kind(const Json& payload);
// "<NN>-<word>-<ms>.mp4" in the job folder; a trim's label, cleaned, is the word.
std::filesystem::path media_edit_step_output_path(const std::filesystem::path& job_dir, size_t step_index,
                                                  std::string_view file_word, const std::optional<std::string>& label);
bool media_edit_has_concat(const Json& operations);
// The confined ffmpeg sees only its job folder: an input elsewhere is opened
// once through the gate (`open_gated_file`) and copied from that descriptor
// into a new file there ("input-<n>-<name>", named after the file opened);
// never linked, so nothing the agent's commands can reach in the folder is
// another name of a file outside. A file an earlier step made in the folder
// is read where it is. The copy is the job's staging's, which removes it at
// the job's end (`tools/app_cli/media_staging.h`).
Result<std::filesystem::path> stage_media_input(MediaJobStaging& staging, const std::filesystem::path& input,
                                                const ReferenceFileGate& gate);

// The transcript's format: its name sent to the service, the file extension,
// and whether it is a subtitle document.
struct TranscriptFormat {
  std::string name;
  std::string extension;
  bool subtitles = false;
};
TranscriptFormat transcription_output_format(const Json& payload);
// Cues of at most 32 characters, cut after a sentence end once 12 long,
// spaced over the WAV's length ((size - 44) / 32000 s) or 1.2 s each.
Result<std::string> estimated_subtitle_cues(std::string_view text, std::optional<uintmax_t> wav_size,
                                            const std::string& format);

// Runs ffmpeg with `args` through the CLI runtime in `cwd`, checked by its exit
// code and the output file; "ffmpeg failed: " and the runtime's text.
Status run_media_ffmpeg(AppState& state, const std::optional<std::string>& session_id, const std::string& runtime_id,
                        const std::filesystem::path& cwd, const std::filesystem::path& output,
                        const std::vector<std::string>& args);

}  // namespace zarvo
