#include "tools/app_cli/media_namespace.h"

#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "tools/app_cli/media_actions.h"
#include "tools/app_cli/media_generation_request.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

using Names = std::vector<std::string_view>;

bool is_one_of(std::string_view verb, std::initializer_list<std::string_view> verbs) {
  for (std::string_view v : verbs)
    if (v == verb) return true;
  return false;
}

std::optional<std::string> option_or_positional(const ParsedCliOptions& parsed, const Json& options,
                                                const Names& names) {
  if (auto text = first_scalar_field_as_text(options, names)) return text;
  if (!parsed.positional.empty()) return parsed.positional[0];
  return std::nullopt;
}

void set_text(Json& object, const char* key, const std::optional<std::string>& text) {
  if (text) object[key] = *text;
}

Result<Json> video_retalk(const InteractiveToolContext& ctx, const ParsedCliOptions& parsed, const Json& options,
                          const Json& payload) {
  Json request = merge_json_objects(options, payload);
  if (!request.is_object()) request = Json::object();
  request["model"] = "videoretalk";
  request["generationMode"] = "video-retalk";
  if (!request.contains("source")) request["source"] = "tool";
  auto set_input = [&](const Names& names, const char* member) {
    auto value = first_scalar_field_as_text(options, names);
    if (!value) return;
    if (!request.contains("input")) request["input"] = Json::object();
    if (request["input"].is_object()) request["input"][member] = *value;
  };
  set_input({"video-url", "videoUrl", "video_url"}, "video_url");
  set_input({"audio-url", "audioUrl", "audio_url"}, "audio_url");
  set_text(request, "durationSeconds",
           first_scalar_field_as_text(options, {"duration-seconds", "durationSeconds", "duration_seconds"}));
  set_text(request, "resolution", first_scalar_field_as_text(options, {"resolution"}));
  if (auto extension = first_flag_option(parsed, {"video-extension", "videoExtension", "video_extension"}))
    request["videoExtension"] = *extension;
  if (ctx.session_id) request["sessionId"] = *ctx.session_id;
  if (ctx.tool_call_id) {
    request["toolCallId"] = *ctx.tool_call_id;
    request["toolName"] = "workflow";
  }

  if (waits_for_video_job(ctx, request)) {
    report_workflow_progress(ctx, "VideoRetalk 任务已提交，正在等待生成视频完成。");
    return invoke_workflow_channel(ctx, "video-gen:generate", request);
  }
  report_workflow_progress(ctx, "VideoRetalk 任务已提交，后台会持续等待结果。");
  auto submitted = invoke_workflow_channel(ctx, "generation:submit-video", request);
  if (!submitted.ok()) return submitted;
  Json answer = std::move(submitted.value());
  const Json* job_id = find_member(answer, "jobId");
  if (!answer.is_object() || !job_id || !job_id->is_string() || !ctx.session_id) return answer;
  answer["followUp"] =
      media_followup_member(ctx, *ctx.session_id, job_id->get<std::string>(), "video", 1).value_or(nullptr);
  return answer;
}

}  // namespace

void report_workflow_progress(const InteractiveToolContext& ctx, std::string_view text) {
  const std::string trimmed = trim_text(text);
  if (!ctx.tool_call_id || trimmed.empty()) return;
  emit_runtime_tool_update(ctx.state, ctx.session_id, *ctx.tool_call_id, "workflow", trimmed);
}

Result<Json> app_cli_media_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload) {
  if (words.empty()) return app_cli_help("media");
  auto parsed = parse_cli_options(words_after(words, 1));
  if (!parsed.ok()) return Error{parsed.error()};
  const ParsedCliOptions& p = parsed.value();
  const Json options = options_object(p);
  const std::string& verb = words[0];

  if (verb == "list") return invoke_workflow_channel(ctx, "media:list", Json::object());
  if (verb == "get") {
    auto id = option_or_positional(p, options, {"id", "asset-id"});
    if (!id) return Error{"media get requires --id"};
    auto listed = invoke_workflow_channel(ctx, "media:list", Json::object());
    if (!listed.ok()) return listed;
    const Json* assets = find_member(listed.value(), "assets");
    const Json* asset = assets ? find_item_by_id(*assets, *id) : nullptr;
    if (!asset) return Json{{"success", false}, {"asset", nullptr}};
    return Json{{"success", true}, {"asset", *asset}};
  }
  if (verb == "update" || verb == "bind")
    return invoke_workflow_channel(ctx, "media:" + verb, merge_json_objects(options, payload));
  if (verb == "delete") {
    auto id = option_or_positional(p, options, {"asset-id", "id"});
    if (!id) return Error{"media delete requires --asset-id"};
    return invoke_workflow_channel(ctx, "media:delete", Json{{"assetId", *id}});
  }
  if (verb == "edit" || verb == "transcribe") {
    Json merged = merge_json_objects(options, payload);
    if (!merged.is_object()) merged = Json::object();
    set_text(merged, "sourcePath",
             option_or_positional(p, options, {"source-path", "sourcePath", "path", "tool-path", "toolPath"}));
    if (verb == "edit") {
      set_text(merged, "intentSummary", first_scalar_field_as_text(options, {"intent-summary", "intentSummary"}));
      return run_media_edit(ctx.state, ctx.session_id, merged);
    }
    set_text(merged, "format", first_scalar_field_as_text(options, {"format", "response-format", "responseFormat"}));
    set_text(merged, "language", first_scalar_field_as_text(options, {"language", "lang"}));
    return run_media_transcribe(ctx.state, ctx.session_id, merged);
  }
  if (is_one_of(verb, {"job", "status", "job-get", "progress", "generation-job"})) {
    std::optional<std::string> id = first_scalar_field_as_text(options, {"job-id", "jobId", "id"});
    if (!id) id = first_string_field(payload, {"jobId", "id"});
    if (!id && !p.positional.empty()) id = p.positional[0];
    if (!id) return Error{"media job status requires jobId"};
    return invoke_workflow_channel(ctx, "generation:get-job", Json{{"jobId", *id}});
  }
  if (is_one_of(verb, {"jobs", "job-list", "generation-jobs"}))
    return invoke_workflow_channel(ctx, "generation:list-jobs", payload);
  if (is_one_of(verb, {"retalk", "videoretalk", "video-retalk"})) return video_retalk(ctx, p, options, payload);
  return Error{"unsupported media action: " + verb};
}

}  // namespace zarvo
