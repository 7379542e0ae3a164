#include "tools/app_cli/image_generate.h"

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "session/session_attachment_paths.h"
#include "session/session_turn_facts.h"
#include "skills/skill_context.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/media_file_admission.h"
#include "tools/app_cli/media_generation_request.h"
#include "tools/app_cli/media_namespace.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/subject_references.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

constexpr const char* kAction = "image.generate";
constexpr const char* kPreflightSource = "host.multi-image-preflight";
constexpr size_t kMaxReferences = 4;
constexpr int64_t kMaxImages = 6;

// The first listed key present decides: its trimmed text when it counts.
std::string plan_text(const Json& entry, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (entry.contains(key)) return json_non_empty_string(entry, key).value_or("");
  return "";
}

std::vector<ImagePlanItem> read_plan(const Json& request) {
  std::vector<ImagePlanItem> plan;
  auto it = request.find("imagePlanItems");
  if (it == request.end() || !it->is_array()) return plan;
  for (const Json& entry : *it) {
    if (!entry.is_object()) continue;
    plan.push_back({plan_text(entry, {"title", "name", "label"}),
                    plan_text(entry, {"prompt", "visual", "description", "picture", "goal"}),
                    plan_text(entry, {"copy", "caption", "overlayText", "textDetail"})});
  }
  return plan;
}

int64_t requested_count(const Json& request, size_t plan_size) {
  if (plan_size > 0) return std::min<int64_t>(static_cast<int64_t>(plan_size), kMaxImages);
  auto count = i64_member(request, "count");
  if (!count || *count < 2) return 1;
  return std::min<int64_t>(*count, kMaxImages);
}

void multi_image_preflight(const InteractiveToolContext& ctx) {
  auto skill = find_image_director_skill(ctx.state, ctx.runtime_mode);
  if (!skill.ok() || !*skill) return;
  const auto& [name, description] = **skill;
  const std::string call_id = "tool-call-" + std::to_string(now_millis());
  emit_runtime_tool_start(ctx.state, ctx.session_id, call_id, "workflow",
                          Json{{"action", "skills.invoke"}, {"payload", {{"name", name}}}},
                          std::string("Preflight skill activation before multi-image generation"));
  auto invoked = invoke_workflow_channel(ctx, "skills:invoke",
                                         Json{{"name", name},
                                              {"sessionId", ctx.session_id.value_or("")},
                                              {"runtimeMode", ctx.runtime_mode}});
  if (!invoked.ok()) {
    std::string text = app_cli_error_result(std::string("skills.invoke"), "ACTION_FAILED", invoked.error(), false,
                                            Json{{"activationSource", kPreflightSource}});
    emit_runtime_tool_end(ctx.state, ctx.session_id, call_id, "workflow", false, text);
    return;
  }
  emit_runtime_tool_end(ctx.state, ctx.session_id, call_id, "workflow", true,
                        json_compact_text(Json{{"ok", true}, {"action", "skills.invoke"}, {"data", invoked.value()}}));
  emit_runtime_checkpoint(ctx.state, std::nullopt, ctx.session_id, "chat.skill_activated", "skill activated",
                          Json{{"name", name},
                               {"description", description},
                               {"runtimeMode", ctx.runtime_mode},
                               {"activationSource", kPreflightSource}});
}

Error guard_error(std::string_view code, std::string_view message, Json details) {
  return Error{app_cli_error_result(std::string(kAction), code, message, false, details)};
}

std::optional<Error> multi_image_guard(const std::vector<ImagePlanItem>& plan, bool agent_mode, bool confirmed,
                                       const std::optional<std::string>& style_guide, int64_t count) {
  const int64_t entries = static_cast<int64_t>(plan.size());
  if (plan.empty()) {
    Json required = agent_mode ? Json{"sharedStyleGuide", "imagePlanItems"}
                               : Json{"planConfirmed", "sharedStyleGuide", "imagePlanItems"};
    const char* hint =
        agent_mode
            ? "Agent 模式可自动执行；请先补齐多图顺序表、统一风格锚点和 imagePlanItems，然后直接再次调用 image.generate。"
            : "先输出多图顺序表、统一风格锚点，并等待用户确认；确认后再调用 image.generate。";
    return guard_error("IMAGE_PLAN_REQUIRED", "multi-image generation requires an approved image plan before execution",
                       Json{{"required", required}, {"count", count}, {"hint", hint}});
  }
  if (!style_guide) {
    const char* hint = agent_mode ? "Agent 模式可自动执行；为整组图片补一份统一风格锚点，再直接继续生成。"
                                  : "为整组图片补一份统一风格锚点，再继续生成。";
    return guard_error("IMAGE_STYLE_GUIDE_REQUIRED", "multi-image generation requires a sharedStyleGuide",
                       Json{{"count", entries}, {"hint", hint}});
  }
  if (!agent_mode && !confirmed)
    return guard_error("IMAGE_PLAN_CONFIRMATION_REQUIRED", "multi-image generation requires explicit user confirmation",
                       Json{{"count", entries},
                            {"hint", "先向用户展示多图方案并等待确认；确认后传入 planConfirmed=true。"}});
  return std::nullopt;
}

std::vector<std::string> subject_image_paths(const std::vector<Json>& subjects) {
  std::vector<std::string> paths;
  for (const Json& subject : subjects) {
    if (!subject.is_object()) continue;
    for (const std::string& path : counting_texts(find_member(subject, "absoluteImagePaths"), kMaxReferences)) {
      if (paths.size() >= kMaxReferences) return paths;
      paths.push_back(path);
    }
  }
  return paths;
}

}  // namespace

Result<std::optional<std::pair<std::string, std::string>>> find_image_director_skill(AppState& state,
                                                                                     const std::string& runtime_mode) {
  return with_store(state, [&](const AppStore& store) -> std::optional<std::pair<std::string, std::string>> {
    auto entry = find_skill_entry(store.skills, "image-director");
    if (!entry || entry->name != "image-director" || entry->disabled) return std::nullopt;
    if (!skill_allows_runtime_mode(*entry, runtime_mode)) return std::nullopt;
    return std::make_pair(entry->name, entry->description);
  });
}

Result<bool> is_generation_agent_auto_session(AppState& state, const std::string& session_id) {
  auto metadata = get_chat_session_metadata(state, session_id);
  if (!metadata.ok()) return Error{metadata.error()};
  if (!*metadata || !(*metadata)->is_object()) return false;
  const Json& m = **metadata;
  const Json* approval = find_member(m, "requiresHumanApproval");
  return json_text(m, "contextType") == "generation-agent" && json_text(m, "executionMode") == "auto" &&
         !(approval && approval->is_boolean() && approval->get<bool>());
}

Result<Json> app_cli_image_generate(const InteractiveToolContext& ctx, const ParsedCliOptions& options,
                                    const Json& payload) {
  Json request = build_media_generation_request(options, payload);
  const bool in_session = ctx.session_id.has_value();
  if (in_session) {
    if (!json_non_empty_string(request, "quality")) request["quality"] = "low";
    const char* resolution_key = nullptr;
    for (const char* key : {"resolution", "imageResolution", "image_resolution"})
      if (request.contains(key)) {
        resolution_key = key;
        break;
      }
    if (!resolution_key || !json_non_empty_string(request, resolution_key)) request["resolution"] = "1K";
  }

  auto subjects = resolve_subject_references(ctx, options, payload, 4);
  if (!subjects.ok()) return Error{subjects.error()};

  std::vector<std::string> references = counting_texts(find_member(request, "referenceImages"), kMaxReferences);
  if (references.empty()) references = counting_texts(find_member(request, "images"), kMaxReferences);
  for (std::string& path : subject_image_paths(*subjects)) references.push_back(std::move(path));
  if (in_session && !references.empty()) references = chat_attachment_roots(ctx.state, *ctx.session_id, references);
  references = dedupe_texts_limit(references, kMaxReferences);
  if (auto admitted = admit_generation_references(ctx.state, references); !admitted.ok())
    return Error{admitted.error()};

  const std::vector<ImagePlanItem> plan = read_plan(request);
  const int64_t count = requested_count(request, plan.size());
  const bool confirmed = first_flag_field(request, {"planConfirmed"}).value_or(false);
  bool agent_mode = false;
  if (in_session)
    if (auto automatic = is_generation_agent_auto_session(ctx.state, *ctx.session_id); automatic.ok())
      agent_mode = *automatic;
  const std::optional<std::string> style_guide = json_non_empty_string(request, "sharedStyleGuide");
  const std::string brief = json_non_empty_string(request, "prompt").value_or("");
  const bool multi_image = count >= 2 && in_session;

  if (multi_image) {
    multi_image_preflight(ctx);
    if (auto refused = multi_image_guard(plan, agent_mode, confirmed, style_guide, count)) return *refused;
  }

  request.erase("model");
  if (!references.empty()) {
    request["referenceImages"] = references;
    if (!json_non_empty_string(request, "generationMode")) request["generationMode"] = "reference-guided";
  }
  if (count > 1) request["count"] = count;
  if (!plan.empty()) {
    Json converted = Json::array();
    for (size_t i = 0; i < plan.size(); ++i) {
      const ImagePlanItem& item = plan[i];
      if (item.prompt.empty())
        return guard_error("IMAGE_PLAN_ITEM_PROMPT_REQUIRED", "each imagePlanItems entry must include a prompt",
                           Json{{"index", static_cast<int64_t>(i)}, {"title", item.title}});
      converted.push_back(Json{{"title", item.title},
                               {"prompt", item.prompt},
                               {"copy", item.copy},
                               {"compiledPrompt", compose_plan_item_prompt(brief, style_guide, item, i, plan.size())}});
    }
    request["count"] = static_cast<int64_t>(converted.size());
    request["imagePlanItems"] = std::move(converted);
  }
  if (!request.contains("source")) request["source"] = "tool";
  if (in_session) request["sessionId"] = *ctx.session_id;
  if (ctx.tool_call_id) {
    request["toolCallId"] = *ctx.tool_call_id;
    request["toolName"] = "workflow";
  }

  const Json* wait_member = find_member(request, "waitForCompletion");
  const bool wait = wait_member && wait_member->is_boolean() && wait_member->get<bool>();
  if (in_session ? count == 1 : wait) {
    report_workflow_progress(ctx, "图片生成任务已提交，正在等待生成完成。");
    return invoke_workflow_channel(ctx, "image-gen:generate", request);
  }
  if (!in_session) {
    report_workflow_progress(ctx, "图片生成任务已提交到媒体 runtime，正在排队执行。");
    return invoke_workflow_channel(ctx, "generation:submit-image", request);
  }
  report_workflow_progress(ctx, "多图生成任务已提交到媒体 runtime，后台任务将持续跟进结果。");
  auto submitted = invoke_workflow_channel(ctx, "generation:submit-image", request);
  if (!submitted.ok()) return submitted;
  const Json* job_id = find_member(submitted.value(), "jobId");
  if (!job_id || !job_id->is_string()) return submitted;
  auto follow_up = media_followup_member(ctx, *ctx.session_id, job_id->get<std::string>(), "image", count);
  return Json{{"success", true}, {"submitted", submitted.value()}, {"followUp", follow_up.value_or(nullptr)}};
}

}  // namespace zarvo
