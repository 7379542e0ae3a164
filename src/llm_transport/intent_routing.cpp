// Intent routing.
#include "llm_transport/intent_routing.h"

#include <algorithm>

#include "helpers/prompt_resources.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "llm_transport/one_shot.h"

namespace zarvo {

namespace {

const std::vector<std::string> kCardWords = {"演示卡片",   "小红书演示卡片", "图解卡片", "文章卡片",
                                             "图文卡片",   "知识卡片",       "电商套图", "商品套图",
                                             "商品详情图", "轮播图",         "组图",     "多卡配图"};
const std::vector<std::string> kSaveToProject = {"保存到工程", "绑定工程", "写入工程",   "稿件文件夹",
                                                 "稿件工程",   "创建工程", "保存成工程", "入稿件"};

const Json* member(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> bool_of(const Json* value) {
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::string> normalize_in(const std::optional<std::string>& text, const std::vector<std::string>& names) {
  if (!text) return std::nullopt;
  std::string trimmed = trim_text(*text);
  if (std::find(names.begin(), names.end(), trimmed) == names.end()) return std::nullopt;
  return trimmed;
}

bool contains_any(const std::string& text, const std::vector<std::string>& needles) {
  for (const auto& needle : needles)
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

std::string join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

std::vector<std::string> trimmed_texts(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const Json& element : *value) {
    if (!element.is_string()) continue;
    std::string text = trim_text(element.get<std::string>());
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// What a routing answer may hold. Where two keys are named, the first one
// present decides; a value of the wrong type counts as missing.
struct IntentRouteAnswer {
  std::optional<std::string> intent, role, goal, reasoning, source;
  Json secondary_intents, deliverables, required_capabilities;
  std::optional<bool> requires_long_running_task, requires_multi_agent, requires_human_approval;
  std::optional<double> confidence;
  static constexpr std::string_view record_name = "IntentRouteAnswer";
  static constexpr auto record_fields() {
    using R = IntentRouteAnswer;
    return std::tuple{field("primary_intent", &R::intent, 0, "intent"),
                      field("recommended_role", &R::role, 0, "role_id"),
                      field("secondary_intents", &R::secondary_intents, 0, "secondaryIntents"),
                      field("deliverables", &R::deliverables),
                      field("required_capabilities", &R::required_capabilities, 0, "requiredCapabilities"),
                      field("goal", &R::goal),
                      field("requires_long_running_task", &R::requires_long_running_task, 0, "requiresLongRunningTask"),
                      field("requires_multi_agent", &R::requires_multi_agent, 0, "requiresMultiAgent"),
                      field("requires_human_approval", &R::requires_human_approval, 0, "requiresHumanApproval"),
                      field("confidence", &R::confidence),
                      field("reasoning", &R::reasoning),
                      field("source", &R::source)};
  }
};

std::string role_for(const std::string& mode, const std::string& intent, const Json* metadata) {
  if (auto role = normalize_role_id(text_of(member(metadata, "preferredRole")))) return *role;
  if (mode == "team" || mode == "chatroom" || mode == "background-maintenance") return "ops-coordinator";
  if (mode == "knowledge" || mode == "advisor-discussion") return "researcher";
  if (intent == "automation" || intent == "long_running_task" || intent == "memory_maintenance" ||
      intent == "torvane_orchestration")
    return "ops-coordinator";
  if (intent == "discussion" || intent == "direct_answer" || intent == "file_operation") return "planner";
  if (intent == "image_creation" || intent == "cover_generation") return "image-director";
  if (intent == "advisor_persona" || intent == "knowledge_retrieval") return "researcher";
  return "copywriter";
}

std::string intent_for(const std::string& mode, const Json* metadata) {
  if (auto intent = normalize_intent_name(text_of(member(metadata, "intent")))) return *intent;
  if (mode == "team" || mode == "chatroom" || mode == "advisor-discussion") return "discussion";
  if (mode == "knowledge") return "knowledge_retrieval";
  if (mode == "background-maintenance") return "automation";
  if (member(metadata, "longCycleTaskId") || member(metadata, "longCycleRound") || member(metadata, "longCycleStep"))
    return "long_running_task";
  if (member(metadata, "scheduledTaskId") || member(metadata, "automationId") || member(metadata, "runnerReason"))
    return "automation";
  return "manuscript_creation";
}

IntentRoute card_route(const std::string& goal) {
  IntentRoute route;
  route.intent = "image_creation";
  route.goal = goal;
  route.deliverables = {"成套卡片图"};
  route.required_capabilities = {"planning", "image-generation", "artifact-save"};
  route.recommended_role = "image-director";
  route.confidence = 0.98;
  route.reasoning = "explicit-card-image-route";
  route.source = "heuristic";
  return route;
}

}  // namespace

const std::vector<std::string>& intent_names() {
  static const std::vector<std::string> names = {"direct_answer",     "file_operation",   "manuscript_creation",
                                                 "image_creation",    "cover_generation", "knowledge_retrieval",
                                                 "long_running_task", "discussion",       "memory_maintenance",
                                                 "automation",        "advisor_persona",  "torvane_orchestration"};
  return names;
}

const std::vector<std::string>& role_ids() {
  static const std::vector<std::string> ids = {
      "planner",        "researcher",       "copywriter",       "image-director",
      "video-director", "audio-director",   "reviewer",         "ops-coordinator",
      "research_agent", "insight_agent",    "topic_agent",      "note_architect_agent",
      "script_agent",   "copy_agent",       "storyboard_agent", "visual_director_agent",
      "media_agent",    "image_agent",      "layout_agent",     "editor_agent",
      "publish_agent",  "compliance_agent", "review_agent"};
  return ids;
}

std::optional<std::string> normalize_intent_name(const std::optional<std::string>& text) {
  return normalize_in(text, intent_names());
}

std::optional<std::string> normalize_role_id(const std::optional<std::string>& text) {
  return normalize_in(text, role_ids());
}

std::vector<std::string> capabilities_for_intent(const std::string& intent) {
  if (intent == "discussion") return {"multi-agent-discussion"};
  if (intent == "automation" || intent == "long_running_task")
    return {"task-graph", "background-runner", "artifact-save"};
  if (intent == "image_creation" || intent == "cover_generation")
    return {"planning", "image-generation", "artifact-save"};
  if (intent == "file_operation") return {"file-read-write"};
  if (intent == "advisor_persona" || intent == "knowledge_retrieval")
    return {"knowledge-retrieval", "evidence-synthesis"};
  if (intent == "memory_maintenance") return {"memory-read", "memory-write", "profile-doc"};
  if (intent == "manuscript_creation") return {"planning", "writing", "artifact-save"};
  if (intent == "torvane_orchestration")
    return {"torvane-task-graph", "multi-agent-creative-pipeline", "artifact-save", "memory-learning-candidates"};
  return {"direct-answer"};
}

IntentRoute infer_intent_route(const std::string& runtime_mode, const std::string& user_input, const Json* metadata) {
  if (metadata && !metadata->is_object()) metadata = nullptr;
  IntentRoute route;
  route.intent = intent_for(runtime_mode, metadata);
  route.recommended_role = role_for(runtime_mode, route.intent, metadata);
  const Json* roles = member(metadata, "subagentRoles");
  route.requires_multi_agent = bool_of(member(metadata, "forceMultiAgent")) == std::optional<bool>(true) ||
                               (roles && roles->is_array() && !roles->empty()) || route.intent == "advisor_persona";
  route.requires_long_running_task = runtime_mode == "background-maintenance" || route.intent == "long_running_task" ||
                                     route.intent == "automation" ||
                                     bool_of(member(metadata, "forceLongRunningTask")) == std::optional<bool>(true);
  route.requires_human_approval = bool_of(member(metadata, "requiresHumanApproval")).value_or(false);
  route.goal = trim_text(user_input);
  if (route.goal.empty()) route.goal = "处理当前用户请求";
  route.required_capabilities = capabilities_for_intent(route.intent);
  route.confidence = route.intent == "direct_answer" ? 0.55 : 0.92;
  route.reasoning =
      "runtime-mode-default:" + runtime_mode + "; intent=" + route.intent + "; role=" + route.recommended_role;
  route.source = "rule";
  return route;
}

std::optional<IntentRoute> intent_route_from_answer(const std::string& answer, const IntentRoute& fallback,
                                                    const std::string& user_input) {
  auto parsed = extract_json_from_text(answer);
  if (!parsed) return std::nullopt;
  auto read = read_lenient_payload<IntentRouteAnswer>(*parsed);
  auto intent = normalize_intent_name(read.intent);
  if (!intent) return std::nullopt;
  auto role = normalize_role_id(read.role);
  if (!role) return std::nullopt;

  IntentRoute route;
  route.intent = *intent;
  route.recommended_role = *role;
  if (read.secondary_intents.is_array()) {
    for (const Json& element : read.secondary_intents)
      if (auto name = normalize_intent_name(text_of(&element))) route.secondary_intents.push_back(*name);
  }
  route.deliverables = trimmed_texts(&read.deliverables);
  route.required_capabilities = trimmed_texts(&read.required_capabilities);
  if (route.required_capabilities.empty()) route.required_capabilities = capabilities_for_intent(route.intent);
  route.goal = read.goal.value_or(user_input);
  route.requires_long_running_task = read.requires_long_running_task.value_or(fallback.requires_long_running_task);
  route.requires_multi_agent = read.requires_multi_agent.value_or(fallback.requires_multi_agent);
  route.requires_human_approval = read.requires_human_approval.value_or(fallback.requires_human_approval);
  route.confidence = read.confidence.value_or(fallback.confidence);
  route.reasoning = read.reasoning.value_or("llm-route");
  route.source = read.source.value_or("llm");
  return route;
}

IntentRoute route_request_intent(const Json& settings, const std::string& runtime_mode, const std::string& user_input,
                                 const Json* metadata) {
  std::string lowered = text_ascii_lower(trim_text(user_input));
  if (!lowered.empty() && contains_any(lowered, kCardWords) && !contains_any(lowered, kSaveToProject))
    return card_route(trim_text(user_input));

  IntentRoute fallback = infer_intent_route(runtime_mode, user_input, metadata);
  auto system_prompt = read_prompt_resource("runtime/ai/route_intent_system.txt");
  auto user_template = read_prompt_resource("runtime/ai/route_intent_user.txt");
  if (!system_prompt || !user_template) return fallback;
  const Json* meta = metadata && metadata->is_object() ? metadata : nullptr;
  std::string user_prompt =
      render_prompt_template(*user_template,
                             {{"runtime_mode", runtime_mode},
                              {"user_input", user_input},
                              {"context_type", text_of(member(meta, "contextType")).value_or("")},
                              {"context_id", text_of(member(meta, "contextId")).value_or("")},
                              {"associated_file_path", text_of(member(meta, "associatedFilePath")).value_or("")},
                              {"fallback_intent", fallback.intent},
                              {"fallback_role", fallback.recommended_role},
                              {"fallback_reasoning", fallback.reasoning},
                              {"intent_names", join(intent_names(), ", ")},
                              {"role_ids", join(role_ids(), ", ")}});
  auto answer = complete_json_for_mode(settings, std::nullopt, *system_prompt, user_prompt, true);
  if (!answer.ok()) return fallback;
  return intent_route_from_answer(*answer, fallback, user_input).value_or(fallback);
}

std::optional<IntentRoute> request_intent_route(const RuntimeTask& task) {
  std::optional<IntentRoute> route = task.route;
  // A task keeps its goal once, not again in its route.
  if (route && route->goal.empty() && task.goal) route->goal = trim_text(*task.goal);
  return route;
}

}  // namespace zarvo
