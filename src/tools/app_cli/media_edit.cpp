// The media edit action: one ffmpeg run per operation into a job folder,
// then the returned files recorded as media assets.
#include "app_state/workspace.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "helpers/json_members.h"
#include "helpers/content_tools.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "file_refs/file_import.h"
#include "file_refs/opened_files.h"
#include "helpers/file_hash.h"
#include "helpers/held_folder.h"
#include "helpers/mime_type.h"
#include "helpers/path_containment.h"
#include "media/media_catalog.h"
#include "media_providers/reference_file_gate.h"
#include "media/video_thumbnail.h"
#include "session/session_attachment_paths.h"
#include "tools/app_cli/media_actions.h"
#include "tools/app_cli/media_edit_request.h"
#include "tools/app_cli/media_edit_steps.h"
#include "tools/app_cli/media_staging.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// An edit of a long video takes a while; a hung ffmpeg is ended.
constexpr std::chrono::minutes kFfmpegLimit{60};
constexpr size_t kOutputCharLimit = 8000;

// A path the action reads or writes: only one the caller may reach.
Result<fs::path> admitted(const ReferenceFileGate& gate, const fs::path& path) {
  if (!gate(path).ok()) return Error{std::string(kReferenceOutsideWorkspace) + path.string(), ErrorKind::Refused};
  return path;
}

// The job's own folder, made: under the given output folder (which the
// caller must reach: it is written into), else under the media folder's
// "edits".
Result<HeldFolder> make_media_edit_job_dir(AppState& state, const ReferenceFileGate& gate,
                                           const MediaEditRequest& request, const std::string& job_id) {
  ZARVO_TRY_ASSIGN(HeldFolder base, media_job_base(state, gate, media_edit_output_directory(request), "media/edits"));
  ZARVO_TRY_ASSIGN(HeldFolder job, make_media_job_folder(base, job_id));
  // The folder is judged where it was made.
  ZARVO_TRY_STATUS(admitted(gate, job.path()));
  return job;
}

struct MediaEditRun {
  MediaEditProgress progress;
  Json artifacts = Json::array();
};

// Each operation in turn: its builder, then its ffmpeg run. ffmpeg sees only
// its job folder: each input is copied in from the file the gate judged.
Result<MediaEditRun> run_media_edit_steps(AppState& state, const std::optional<std::string>& session_id,
                                          const ReferenceFileGate& gate, MediaJobStaging& staging,
                                          const fs::path& source, const Json& operations) {
  const fs::path& job_dir = staging.job_dir();
  MediaEditRun run{MediaEditProgress{source, source, {}}};
  MediaEditStepContext context;
  context.job_dir = job_dir;
  context.progress = &run.progress;
  context.admit = [&](const fs::path& path) -> Status {
    ZARVO_TRY_STATUS(admitted(gate, path));
    return ok_status();
  };
  context.stage = [&](const fs::path& input) -> Result<std::string> {
    ZARVO_TRY_STATUS(admitted(gate, input));
    ZARVO_TRY_ASSIGN(fs::path path, stage_media_input(staging, input, gate));
    return path.string();
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    MediaEditOperation operation = read_media_edit_operation(operations[i]);
    std::optional<std::string> type = media_edit_text(operation.type);
    if (!type) return Error{"media.edit operation requires type", ErrorKind::InvalidInput};
    MediaEditStepBuilder build = media_edit_step_builder(*type);
    if (!build) return Error{"unsupported media.edit operation: " + *type, ErrorKind::InvalidInput};
    context.index = i;
    ZARVO_TRY_ASSIGN(MediaEditStep step, build(operation, context));
    if (!step.args.empty()) {
      ZARVO_TRY_STATUS(run_media_ffmpeg(state, session_id, "media-edit", job_dir, step.output, step.args));
      run.artifacts.push_back(std::move(step.artifact));
    }
    apply_media_edit_step(run.progress, step);
  }
  return run;
}

// With "clips" the clips; with "auto" the clips when two or more and no
// concat joined them; else the last file.
Result<std::vector<fs::path>> media_edit_returned_files(const std::string& kind, const MediaEditProgress& progress,
                                                        const Json& operations) {
  std::vector<fs::path> returned;
  if (kind == "clips") returned = progress.clips;
  else if (kind == "auto" && progress.clips.size() >= 2 && !media_edit_has_concat(operations))
    returned = progress.clips;
  else returned = {progress.current};
  if (returned.empty()) return Error{"media.edit did not produce output", ErrorKind::InvalidInput};
  return returned;
}

Result<std::vector<MediaAssetRecord>> record_media_edit_outputs(AppState& state, const ReferenceFileGate& gate,
                                                                const std::vector<fs::path>& files,
                                                                const MediaEditRequest& request,
                                                                const std::string& job_id) {
  std::optional<std::string> summary = media_edit_text(request.intent_summary);
  std::optional<std::string> prompt = media_edit_prompt(request);
  std::string recorded_at = millis_to_rfc3339(now_millis()).value_or(now_millis_text());
  std::vector<MediaAssetRecord> records;
  size_t m = files.size();
  for (size_t i = 0; i < m; ++i) {
    const fs::path& file = files[i];
    std::string n = std::to_string(i + 1);
    MimeGuess mime = guess_mime_type(file);
    MediaAssetRecord record;
    record.id = "media-edit-" + std::to_string(now_millis()) + (m > 1 ? "-" + n : "");
    record.source = "media-edit";
    record.project_id = job_id;
    record.title = summary ? (m == 1 ? *summary : *summary + " " + n) : "Video edit " + n;
    record.prompt = prompt;
    record.provider = "ffmpeg";
    record.provider_template = "media.edit";
    record.mime_type = mime.mime;
    // The output is hashed and its still made from the file opened once
    // here, not from whatever its name leads to by then.
    auto opened = open_gated_file(file, gate);
    if (opened.ok())
      if (auto hash = sha256_file_hex(opened_file_name(*opened)); hash.ok()) record.content_hash = *hash;
    record.absolute_path = file.string();
    record.preview_url = path_to_file_url(file.string());
    if (mime.kind == "video" && opened.ok()) {
      VideoThumbnailOptions still;
      still.video = &*opened;
      record.thumbnail_url = ensure_video_thumbnail(state, file.string(), still);
    }
    record.created_at = recorded_at;
    record.updated_at = recorded_at;
    record.exists = opened.ok();
    records.push_back(std::move(record));
  }
  ZARVO_TRY_STATUS(add_media_asset(state, records));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return records;
}

Json paths_value(const std::vector<fs::path>& files) {
  Json out = Json::array();
  for (const auto& file : files) out.push_back(file.string());
  return out;
}

}  // namespace

Result<fs::path> resolve_media_action_source(AppState& state, const std::string& source_text, std::string_view action,
                                             const ReferenceFileGate& gate) {
  fs::path source(replace_all(source_text, "\\", "/"));
  Result<fs::path> root = workspace_root(state);
  if (source.is_relative()) {
    if (!root.ok()) return std::move(root).take_error();
    source = *root / source;
  }
  const bool in_workspace =
      root.ok() && path_within_root(source.lexically_normal().string(), root->lexically_normal().string());
  // Outside the workspace the gate judges first, so a path the caller may
  // not reach is refused alike whether or not a file of the person's stands
  // there.
  if (!in_workspace) ZARVO_TRY_STATUS(admitted(gate, source));
  // A link the agent's commands left in the workspace is refused by its own
  // name: the answer must not tell whether the file it leads to is there.
  const std::optional<struct stat> info = local_entry_at(source, root.value_or(fs::path()));
  if (info && S_ISLNK(info->st_mode)) return link_in_place_refusal(source);
  if (!info || !S_ISREG(info->st_mode))
    return Error{std::string(action) + " source file not found: " + source.string(), ErrorKind::NotFound};
  return source;
}

ReferenceFileGate media_action_gate(AppState& state) {
  return workspace_file_gate(state, attachment_search_folders(state).folders);
}

std::string resolve_media_edit_output_kind(const Json& payload) {
  return media_edit_output_kind(read_media_edit_request(payload));
}

Result<fs::path> stage_media_input(MediaJobStaging& staging, const fs::path& input, const ReferenceFileGate& gate) {
  const fs::path& job_dir = staging.job_dir();
  std::error_code ec;
  fs::path job_real = fs::weakly_canonical(job_dir, ec);
  if (ec) return Error{ec.message() + ": " + job_dir.string()};
  // A file an earlier step made here is read where it is: ffmpeg sees only
  // this folder.
  if (auto made = open_file_beneath(input, {job_real});
      made.ok() && *made && (*made)->real_path.parent_path() == job_real)
    return input;
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_gated_file(input, gate));
  std::string name = opened.real_path.filename().string();
  const HeldFolder& folder = staging.folder();
  for (int n = 1; n < 10000; ++n) {
    const std::string staged = "input-" + std::to_string(n) + "-" + name;
    if (folder.entry(staged)) continue;
    // A scratch copy for this job alone: not synced.
    Status copied = copy_descriptor_into_new_entry(opened.file.fd, folder, staged, false);
    if (copied.ok()) {
      staging.keep(staged);
      return job_dir / staged;
    }
    // A name taken meanwhile moves on; anything else ends the staging.
    if (folder.entry(staged)) continue;
    return Error{copied.error() + ": " + (job_dir / staged).string()};
  }
  return Error{"no free name for a staged input in " + job_dir.string()};
}

bool media_edit_has_concat(const Json& operations) {
  if (!operations.is_array()) return false;
  for (const Json& operation : operations) {
    const Json* type = find_member(operation, "type");
    if (type && type->is_string() && type->get_ref<const std::string&>() == "concat") return true;
  }
  return false;
}

Status run_media_ffmpeg(AppState& state, const std::optional<std::string>& session_id, const std::string& runtime_id,
                        const fs::path& cwd, const fs::path& output, const std::vector<std::string>& args) {
  CliExecuteRequest request;
  // Each input is read as a self-contained media file, never a list.
  ZARVO_TRY_ASSIGN(request.argv, content_tool_command(args));
  request.tool_id = "ffmpeg";
  request.runtime_id = runtime_id;
  request.session_id = session_id;
  request.cwd = cwd.string();
  // A transcription's job folder lies in the workspace's own data, which
  // the confined ffmpeg otherwise only reads.
  request.app_job_folders = {cwd.string()};
  request.verification_rules = {CliVerifyRule{CliVerifyExitCode{0}},
                                CliVerifyRule{CliVerifyFileExists{output.string()}}};
  auto ran = cli_execute_and_wait(state, request, kOutputCharLimit, kFfmpegLimit);
  if (!ran.ok()) return Error{"ffmpeg failed: " + ran.error(), ran.error_kind()};
  return {};
}

Result<Json> run_media_edit(AppState& state, const std::optional<std::string>& session_id, const Json& payload) {
  MediaEditRequest request = read_media_edit_request(payload);
  ZARVO_TRY_ASSIGN(std::string source_text, media_edit_source_text(request));
  ReferenceFileGate gate = media_action_gate(state);
  ZARVO_TRY_ASSIGN(fs::path source, resolve_media_action_source(state, source_text, "media.edit", gate));
  ZARVO_TRY_STATUS(admitted(gate, source));
  if (!request.operations.is_array() || request.operations.empty())
    return Error{"media.edit requires at least one operation", ErrorKind::InvalidInput};
  std::string job_id = "media-edit-job-" + std::to_string(now_millis());
  ZARVO_TRY_ASSIGN(HeldFolder job_folder, make_media_edit_job_dir(state, gate, request, job_id));
  const fs::path job_dir = job_folder.path();
  // The inputs staged for the steps go once they have run, whatever way the
  // edit ends; its outputs stay.
  MediaJobStaging staging(std::move(job_folder));
  ZARVO_TRY_ASSIGN(MediaEditRun run,
                   run_media_edit_steps(state, session_id, gate, staging, source, request.operations));
  staging.remove_staged();
  std::string kind = media_edit_output_kind(request);
  ZARVO_TRY_ASSIGN(std::vector<fs::path> returned, media_edit_returned_files(kind, run.progress, request.operations));
  ZARVO_TRY_ASSIGN(std::vector<MediaAssetRecord> assets,
                   record_media_edit_outputs(state, gate, returned, request, job_id));
  Json asset_values = Json::array();
  for (const auto& asset : assets) asset_values.push_back(record_to_value(asset));
  return Json{{"success", true},
              {"jobId", job_id},
              {"sourcePath", source.string()},
              {"outputKind", kind},
              {"outputDir", job_dir.string()},
              {"outputs", paths_value(returned)},
              {"artifacts", std::move(run.artifacts)},
              {"assets", std::move(asset_values)}};
}

}  // namespace zarvo
