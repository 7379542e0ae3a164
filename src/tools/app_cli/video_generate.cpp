#include "tools/app_cli/video_generate.h"

#include <cmath>
#include <limits>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "knowledge_index/text_runs.h"
#include "session/session_attachment_paths.h"
#include "tools/app_cli/media_file_admission.h"
#include "tools/app_cli/media_generation_request.h"
#include "tools/app_cli/media_namespace.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/subject_references.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

constexpr size_t kMaxReferences = 5;

const char* const kSilenceWords[] = {"",     "无",     "none",    "mute",     "muted", "无声",
                                     "静音", "silent", "silence", "no audio", "未指定"};


// The first present source names the project; blank means none.
std::optional<std::string> project_locator(const Json& options, const Json& payload) {
  if (auto text = first_scalar_field_as_text(options, {"path", "video-project-path", "videoProjectPath"})) return text;
  // A payload member counts only when it holds a non-blank text.
  if (auto text = first_payload_text(payload, {"videoProjectPath", "path"})) return text;
  if (auto text =
          first_scalar_field_as_text(options, {"video-project-id", "videoProjectId", "project-id", "projectId"}))
    return text;
  return first_payload_text(payload, {"videoProjectId", "projectId"});
}

void collect_video_entries(const Json& nodes, std::vector<Json>& entries) {
  if (!nodes.is_array()) return;
  for (const Json& node : nodes) {
    if (!node.is_object()) continue;
    const Json* directory = find_member(node, "isDirectory");
    const Json* draft = find_member(node, "draftType");
    bool is_directory = directory && directory->is_boolean() && directory->get<bool>();
    if (!is_directory && draft && draft->is_string() && draft->get<std::string>() == "video") entries.push_back(node);
    if (const Json* children = find_member(node, "children")) collect_video_entries(*children, entries);
  }
}

Result<std::optional<std::string>> video_project_path(const InteractiveToolContext& ctx,
                                                      const std::optional<std::string>& locator) {
  if (!locator || is_blank(*locator)) return std::optional<std::string>{};
  const std::string normalized = backslashes_to_slashes(trim_text(*locator));
  if (normalized.find('/') != std::string::npos) return std::optional<std::string>{without_md_suffixes(normalized)};
  const std::string candidate = "video/" + normalized;
  auto listed = invoke_workflow_channel(ctx, "manuscripts:list", Json::object());
  if (!listed.ok()) return Error{listed.error()};
  std::vector<Json> entries;
  collect_video_entries(listed.value(), entries);
  auto matches = match_video_project_paths(entries, candidate, normalized);
  return std::optional<std::string>{matches.size() == 1 ? matches[0] : candidate};
}

std::vector<std::string> resolved(const InteractiveToolContext& ctx, std::vector<std::string> references) {
  if (ctx.session_id && !references.empty()) return chat_attachment_roots(ctx.state, *ctx.session_id, references);
  return references;
}

std::optional<std::string> first_resolved(const InteractiveToolContext& ctx, const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto list = resolved(ctx, {*text});
  if (list.empty() || is_blank(list[0])) return std::nullopt;
  return list[0];
}

std::optional<int64_t> inferred_duration(const std::vector<StoryboardBeat>& beats) {
  double largest = 0;
  for (const StoryboardBeat& beat : beats)
    for (double number : beat_time_numbers(beat.time)) largest = std::max(largest, number);
  if (!(largest > 0)) return std::nullopt;
  double ceiling = std::ceil(largest);
  if (ceiling >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(ceiling);
}

bool names_a_sound(const std::vector<StoryboardBeat>& beats) {
  for (const StoryboardBeat& beat : beats) {
    std::string sound = text_ascii_lower(trim_view(beat.sound));
    bool silent = false;
    for (const char* word : kSilenceWords) silent = silent || sound == word;
    if (!silent) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> match_video_project_paths(const std::vector<Json>& entries, std::string_view candidate,
                                                   std::string_view locator) {
  std::vector<std::string> matches;
  const std::string suffix = "/" + std::string(locator);
  for (const Json& entry : entries) {
    const Json* path = find_member(entry, "path");
    if (!path || !path->is_string()) continue;
    std::string trimmed = trim_text(path->get<std::string>());
    if (trimmed.empty()) continue;
    if (trimmed == candidate || trimmed == locator || ends_with(trimmed, suffix)) matches.push_back(trimmed);
  }
  return matches;
}

std::string default_reference_label(std::string_view mode, size_t index) {
  if (mode == "continuation" && index == 0) return "previous clip continuation reference";
  if (mode == "first-last-frame" && index == 0) return "first-frame visual reference";
  if (mode == "first-last-frame" && index == 1) return "last-frame visual reference";
  return "reference-guided visual anchor";
}

Json decorate_generated_videos_result(Json result, const std::optional<std::string>& project_path) {
  if (!result.is_object()) return result;
  result["kind"] = "generated-videos";
  if (project_path) {
    result["videoProjectPath"] = *project_path;
    std::string slashed = backslashes_to_slashes(*project_path);
    size_t slash = slashed.rfind('/');
    result["videoProjectId"] = without_md_suffixes(slash == std::string::npos ? slashed : slashed.substr(slash + 1));
  }
  return result;
}

std::string video_execution_prompt(const Json& request, const std::vector<StoryboardBeat>& beats) {
  const std::string mode = json_non_empty_string(request, "generationMode").value_or("text-to-video");
  const std::string aspect = json_non_empty_string(request, "aspectRatio").value_or("16:9");
  const int64_t duration = i64_member(request, "durationSeconds").value_or(8);
  const std::vector<std::string> images = counting_texts(find_member(request, "referenceImages"), kMaxReferences);
  const std::vector<std::string> labels = counting_texts(find_member(request, "referenceImageLabels"), kMaxReferences);
  const std::optional<std::string> clip = json_non_empty_string(request, "firstClip");
  const std::optional<std::string> audio = json_non_empty_string(request, "drivingAudio");
  const bool sound = first_flag_field(request, {"generateAudio"}).value_or(false);
  const std::optional<std::string> brief = json_non_empty_string(request, "prompt");

  std::vector<std::string> sections;
  std::vector<std::string> references;
  for (size_t i = 0; i < images.size(); ++i)
    references.push_back("Image " + std::to_string(i + 1) + ": " +
                         (i < labels.size() ? labels[i] : default_reference_label(mode, i)));
  if (clip)
    references.push_back(
        "Clip 1: " +
        json_non_empty_string(request, "firstClipLabel").value_or("existing clip reference for motion continuation"));
  if (audio)
    references.push_back("Audio 1: " +
                         json_non_empty_string(request, "drivingAudioLabel")
                             .value_or("driving audio reference for tone, speaking rhythm, and beat timing"));
  else if (sound)
    references.push_back(
        "Audio generation: create native background music, ambience, or simple sound design from the approved Sound "
        "beats.");
  if (!references.empty()) sections.push_back(join_texts(references, "\n"));
  if (brief && parse_storyboard_table(*brief).empty())
    sections.push_back("Creative brief: " + collapse_white_space(*brief));
  sections.push_back("Execution spec: single video, " + std::to_string(duration) + " seconds, aspect ratio " + aspect +
                     ", mode " + mode + ".");
  std::vector<std::string> beat_lines;
  for (size_t i = 0; i < beats.size(); ++i)
    beat_lines.push_back("Beat " + std::to_string(i + 1) + " (" + beats[i].time + "): Picture: " + beats[i].picture +
                         "; Sound: " + beats[i].sound + "; Shot: " + beats[i].shot + ".");
  sections.push_back("Approved storyboard beats:\n" + join_texts(beat_lines, "\n"));
  std::vector<std::string> requirements = {
      "Follow the beat order exactly; do not collapse the storyboard into one generic summary.",
      "Preserve the same main character identity, product shape, and prop continuity across all beats.",
      "Keep framing, camera movement, and action progression aligned with the approved " + aspect + " storyboard."};
  if (mode == "reference-guided")
    requirements.push_back(
        "Use the reference images as stable visual anchors for identity, product details, and scene continuity.");
  else if (mode == "first-last-frame")
    requirements.push_back("Respect the first-frame and last-frame references as the fixed endpoints of the motion.");
  else if (mode == "continuation")
    requirements.push_back(
        "Continue naturally from the reference clip instead of resetting the scene or character pose.");
  if (audio) requirements.push_back("Align body rhythm, lip-sync feel, and timing accents with Audio 1.");
  else if (sound)
    requirements.push_back(
        "Generate native audio that follows the approved Sound column; do not leave the video silent unless the Sound "
        "column says silent.");
  sections.push_back("Execution requirements:\n- " + join_texts(requirements, "\n- "));
  return join_texts(sections, "\n\n");
}

Result<Json> app_cli_video_generate(const InteractiveToolContext& ctx, const ParsedCliOptions& parsed,
                                    const Json& payload) {
  Json request = build_media_generation_request(parsed, payload);
  const Json options = options_object(parsed);

  const bool waiting = waits_for_video_job(ctx, request);

  auto project = video_project_path(ctx, project_locator(options, payload));
  if (!project.ok()) return Error{project.error()};
  const std::optional<std::string> project_path = *project;

  auto subjects = resolve_subject_references(ctx, parsed, payload, kMaxReferences);
  if (!subjects.ok()) return Error{subjects.error()};

  std::vector<std::string> references = counting_texts(find_member(request, "referenceImages"), kMaxReferences);
  std::vector<std::string> subject_images;
  for (const Json& subject : *subjects)
    for (const std::string& path : counting_texts(find_member(subject, "absoluteImagePaths"), kMaxReferences))
      if (subject_images.size() < kMaxReferences) subject_images.push_back(path);
  references.insert(references.end(), subject_images.begin(), subject_images.end());
  references = dedupe_texts_limit(resolved(ctx, references), kMaxReferences);

  std::optional<std::string> driving = first_scalar_field_as_text(options, {"driving-audio", "audio-url"});
  if (!driving && payload.is_object() && payload.contains("drivingAudio"))
    driving = json_non_empty_string(payload, "drivingAudio").value_or("");
  if (!driving || is_blank(*driving)) {
    driving.reset();
    for (const Json& subject : *subjects)
      if (auto voice = json_non_empty_string(subject, "absoluteVoicePath")) {
        driving = voice;
        break;
      }
  }
  driving = first_resolved(ctx, driving);
  const std::optional<std::string> first_clip = first_resolved(ctx, json_non_empty_string(request, "firstClip"));

  std::vector<std::string> local = references;
  if (driving) local.push_back(*driving);
  if (first_clip) local.push_back(*first_clip);
  if (auto admitted = admit_generation_references(ctx.state, local); !admitted.ok()) return Error{admitted.error()};

  if (!references.empty()) {
    request["referenceImages"] = references;
    if (!json_non_empty_string(request, "generationMode")) request["generationMode"] = "reference-guided";
  }
  if (driving) request["drivingAudio"] = *driving;
  if (first_clip) request["firstClip"] = *first_clip;
  if (project_path) request["videoProjectPath"] = *project_path;
  if (ctx.session_id) request["sessionId"] = *ctx.session_id;
  if (ctx.tool_call_id) {
    request["toolCallId"] = *ctx.tool_call_id;
    request["toolName"] = "workflow";
  }

  if (auto beats = storyboard_beats_for_request(request); !beats.empty()) {
    if (!request.contains("durationSeconds"))
      if (auto seconds = inferred_duration(beats)) request["durationSeconds"] = *seconds;
    if (!request.contains("generateAudio") && !json_non_empty_string(request, "drivingAudio") && names_a_sound(beats))
      request["generateAudio"] = true;
  }
  if (auto beats = storyboard_beats_for_request(request); !beats.empty())
    request["prompt"] = video_execution_prompt(request, beats);

  if (waiting) {
    report_workflow_progress(ctx, "视频生成任务已提交，正在等待视频完成。");
    auto generated = invoke_workflow_channel(ctx, "video-gen:generate", request);
    if (!generated.ok()) return generated;
    return decorate_generated_videos_result(std::move(generated.value()), std::nullopt);
  }
  report_workflow_progress(ctx, "视频生成任务已提交，后台会持续等待结果。");
  auto submitted = invoke_workflow_channel(ctx, "generation:submit-video", request);
  if (!submitted.ok()) return submitted;
  std::optional<Json> follow_up;
  const Json* job_id = find_member(submitted.value(), "jobId");
  if (job_id && job_id->is_string() && ctx.session_id)
    follow_up = media_followup_member(ctx, *ctx.session_id, job_id->get<std::string>(), "video", 1);
  Json decorated = decorate_generated_videos_result(std::move(submitted.value()), project_path);
  if (decorated.is_object() && follow_up) decorated["followUp"] = *follow_up;
  return decorated;
}

}  // namespace zarvo
