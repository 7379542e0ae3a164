// Inputs of the media actions and generation jobs: media.edit (a controlled
// ffmpeg recipe), media.transcribe, and listing or reading generation jobs.
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

// Operation kinds use underscores, output kinds a hyphen.
constexpr std::string_view kEditOperations[] = {"trim", "concat", "crop_scale", "speed", "mute", "replace_audio"};
constexpr std::string_view kEditOutputKinds[] = {"auto", "single-video", "clips"};

constexpr SchemaRow kEditOperation[] = {
    enum_row("type", kEditOperations),
    integer_row("startMs"),
    integer_row("durationMs"),
    string_row("label"),
    string_row("inputPath"),
    array_row("inputPaths", kStringItem),
    number_row("speed"),
    string_row("audioPath"),
};
constexpr SchemaRow kEditOperationObject = object_row({}, kEditOperation, ExtraKeys::Open);

constexpr SchemaRow kEditOutput[] = {
    enum_row("kind", kEditOutputKinds,
             "Use clips for multiple independent short videos; use single-video when concat is "
             "desired."),
    string_row("directory"),
};

constexpr std::string_view kUploadedToolPath = "Preferred workspace-relative path from an uploaded video attachment.";

constexpr SchemaRow kMediaEdit[] = {
    string_row("sourcePath", "Workspace-relative or absolute source video path."),
    string_row("toolPath", kUploadedToolPath),
    string_row("intentSummary", "Concise summary of the requested edit."),
    required_row(array_row("operations", kEditOperationObject,
                           "Controlled ffmpeg recipe. Supported types: trim, concat, crop_scale, speed, mute, "
                           "replace_audio.",
                           1)),
    object_row("output", kEditOutput, ExtraKeys::Open),
};

constexpr std::string_view kTranscriptFormats[] = {"srt", "vtt", "text", "txt", "json", "verbose_json"};

constexpr SchemaRow kTranscribeOutput[] = {
    string_row("directory"),
};

constexpr SchemaRow kMediaTranscribe[] = {
    string_row("sourcePath", "Workspace-relative or absolute source video/audio path."),
    string_row("toolPath", kUploadedToolPath),
    enum_row("format", kTranscriptFormats, "Transcript output format. Use srt when subtitles or editing are needed."),
    string_row("language", "Optional language hint."),
    object_row("output", kTranscribeOutput, ExtraKeys::Open),
};

// The job kinds and statuses the media job store records.
constexpr std::string_view kJobKinds[] = {"image", "video", "video_sequence", "audio", "audio_sequence", "voice_clone"};
constexpr std::string_view kJobStatuses[] = {"accepted",         "queued",     "submitting",   "submitted", "polling",
                                             "downloading",      "persisting", "binding",      "completed", "failed",
                                             "cancel_requested", "cancelled",  "dead_lettered"};

constexpr SchemaRow kJobList[] = {
    enum_row("kind", kJobKinds, "Optional media generation job kind filter."),
    enum_row("status", kJobStatuses, "Optional media generation job status filter."),
    string_row("source", "Optional source filter, such as generation_studio, tool, or brand-workspace-product-detail."),
    string_row("ownerSessionId", "Optional owner chat/session id filter."),
    integer_row("limit", "Maximum jobs to return, newest first.", 1, 50),
    boolean_row("includeArchived", "Include archived/deleted jobs."),
};

constexpr SchemaRow kJobGet[] = {
    required_row(string_row("jobId", "Media generation job id, for example media-job-1779456047692.")),
};

}  // namespace

Json media_edit_input_schema() { return build_input_schema(kMediaEdit); }
Json media_transcribe_input_schema() { return build_input_schema(kMediaTranscribe); }

Json generation_job_list_input_schema() {
  return build_input_schema(kJobList,
                            "List recent media generation jobs and their status. Use this to answer image/video "
                            "generation progress questions.");
}

Json generation_job_get_input_schema() {
  return build_input_schema(kJobGet,
                            "Read one media generation job with status, progress, recent events, attempts, and "
                            "artifacts.");
}

}  // namespace zarvo
