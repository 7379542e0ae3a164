#include "collab/collab_members.h"

#include <array>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"
#include "agent_runs/team_roles.h"

namespace zarvo {
namespace {

struct CapabilityRow {
  std::string_view key;
  std::array<std::string_view, 4> specialties;
  std::array<std::string_view, 4> good_at;
  std::array<std::string_view, 4> preferred;
  std::array<std::string_view, 4> avoid;
  std::array<std::string_view, 4> families;
};

// Empty entries end a list.
constexpr CapabilityRow kCapabilityRows[] = {
    {"planner",
     {"task_planning", "dependency_mapping", "execution_design"},
     {"拆解目标", "定义阶段", "发现依赖", "生成可派发任务"},
     {"planning", "coordination", "task_decomposition"},
     {"final_review", "long_form_copy"},
     {"team.task", "team.member", "knowledge.search"}},
    {"reviewer",
     {"quality_review", "verification", "risk_detection"},
     {"验收结果", "发现缺口", "阻止伪成功", "生成修复建议"},
     {"review", "verification", "acceptance_check"},
     {"primary_authoring", "self_review"},
     {"resource", "team.task", "knowledge.search"}},
    {"researcher",
     {"research", "source_synthesis", "knowledge_retrieval"},
     {"检索证据", "整理来源", "标注不确定项", "形成研究摘要"},
     {"research", "evidence_collection", "knowledge_lookup"},
     {"visual_generation", "final_delivery_claim"},
     {"resource", "knowledge.search", "web.fetch"}},
    {"copywriter",
     {"writing", "editing", "publishing_copy"},
     {"正文成稿", "标题包装", "发布话术", "内容润色"},
     {"copywriting", "manuscript_creation", "content_polish"},
     {"source_verification", "media_rendering"},
     {"manuscripts", "resource", "editor"}},
    {"image-director",
     {"image_generation", "cover_direction", "visual_prompting"},
     {"视觉方案", "图片提示词", "封面构图", "出图验收"},
     {"image_generation", "cover_design", "visual_direction"},
     {"backend_debugging", "long_code_review"},
     {"media.generate", "image.generate", "resource"}},
    {"video-director",
     {"shot_design", "video_generation", "edit_planning"},
     {"镜头规划", "剪辑结构", "时间线表达", "可执行视觉规范"},
     {"video_generation", "timeline_planning"},
     {"legal_review", "billing_debugging"},
     {"editor", "media.generate", "resource"}},
};

constexpr CapabilityRow kOtherRoles = {"",
                                       {"operations", "maintenance", "runtime_coordination"},
                                       {"后台推进", "状态检查", "恢复任务", "维护运行链路"},
                                       {"ops", "maintenance", "runtime_recovery"},
                                       {"brand_copy", "visual_concept"},
                                       {"workflow", "resource", "runtime"}};

Json text_array(const std::array<std::string_view, 4>& items) {
  Json out = Json::array();
  for (auto item : items) {
    if (!item.empty()) out.push_back(std::string(item));
  }
  return out;
}

const CapabilityRow& capability_row(std::string_view role_key) {
  for (const auto& row : kCapabilityRows) {
    if (row.key == role_key) return row;
  }
  return kOtherRoles;
}

std::string role_key(std::string_view role_id) { return text_ascii_lower(trim_view(role_id)); }

Json& metadata_object(Json& metadata) {
  if (!metadata.is_object()) metadata = Json::object();
  return metadata;
}

}  // namespace

CollabMemberRecord* find_session_member(std::vector<CollabMemberRecord>& members, std::string_view session_id,
                                        std::string_view member_id) {
  for (auto& member : members) {
    if (member.id == member_id && member.session_id == session_id) return &member;
  }
  return nullptr;
}

const CollabMemberRecord* find_session_member(const std::vector<CollabMemberRecord>& members,
                                              std::string_view session_id, std::string_view member_id) {
  for (const auto& member : members) {
    if (member.id == member_id && member.session_id == session_id) return &member;
  }
  return nullptr;
}

const CollabMemberRecord* find_session_member(const AppStore& store, std::string_view session_id,
                                              std::string_view member_id) {
  const auto& members = store_list<CollabMemberRecord>(store);
  for (uint32_t at : collab_session_positions<CollabMemberRecord>(store, session_id)) {
    if (members[at].id == member_id) return &members[at];
  }
  return nullptr;
}

Json role_capability_card(std::string_view role_id) {
  RuntimeSubagentRoleSpec spec = builtin_role_definition(role_id);
  std::string key = role_key(role_id);
  const CapabilityRow& row = capability_row(key);
  Json card = Json::object();
  card["version"] = 1;
  card["memberId"] = "";
  card["displayName"] = "";
  card["role"] = key;
  card["oneLine"] = spec.purpose;
  card["persona"] = spec.system_prompt;
  card["specialties"] = text_array(row.specialties);
  card["goodAt"] = text_array(row.good_at);
  card["notGoodAt"] = Json::array();
  card["preferredTasks"] = text_array(row.preferred);
  card["avoidTasks"] = text_array(row.avoid);
  card["toolPolicy"] = Json{{"allowedFamilies", text_array(row.families)},
                            {"allowedTools", Json::array()},
                            {"requiresConfirmation", Json::array()}};
  card["capacity"] = Json{{"maxExecutorThreads", 5}, {"defaultExecutorThreads", 1}};
  card["decisionBoundary"] = spec.handoff_contract;
  card["outputSchema"] = spec.output_schema;
  return card;
}

Json build_agent_card(const std::string& member_id, const std::string& display_name, const std::string& role_id,
                      const std::vector<std::string>& capabilities, const std::vector<std::string>& allowed_tools,
                      const Json& card_input, const Json* metadata) {
  Json card = role_capability_card(role_id);
  if (metadata && metadata->is_object()) {
    auto stored = metadata->find("agentCard");
    if (stored != metadata->end() && stored->is_object()) {
      for (auto it = stored->begin(); it != stored->end(); ++it) card[it.key()] = it.value();
    }
  }
  card["memberId"] = member_id;
  card["displayName"] = display_name;
  card["roleId"] = role_id;
  if (!capabilities.empty()) card["capabilities"] = Json(capabilities);
  if (!allowed_tools.empty()) {
    if (!card.contains("toolPolicy")) card["toolPolicy"] = Json::object();
    Json& policy = card["toolPolicy"];
    if (policy.is_object()) policy["allowedTools"] = Json(allowed_tools);
  }
  for (std::string_view key : {"oneLine", "persona", "decisionBoundary", "outputSchema"}) {
    const Json* value = collab_member(card_input, key);
    if (value && !value->is_null()) card[std::string(key)] = *value;
  }
  for (std::string_view key : {"specialties", "goodAt", "notGoodAt", "preferredTasks", "avoidTasks"}) {
    const Json* value = collab_member(card_input, key);
    if (!value || !value->is_array()) continue;
    auto items = collab_text_list(*value);
    if (!items.empty()) card[std::string(key)] = Json(items);
  }
  return card;
}

Json member_agent_card(const CollabMemberRecord& member) {
  if (member.metadata.is_object()) {
    auto stored = member.metadata.find("agentCard");
    if (stored != member.metadata.end() && stored->is_object()) return *stored;
  }
  return build_agent_card(member.id, member.display_name, member.role_id, member.capabilities, member.allowed_tools,
                          Json::object(), nullptr);
}

Json build_member_task_plan(const std::string& member_id, const std::string& session_id, const Json* existing) {
  Json plan = Json{{"version", 1},
                   {"memberId", member_id},
                   {"sessionId", session_id},
                   {"activeExecutors", Json::array()},
                   {"tasks", Json::array()},
                   {"speechQueue", Json::array()}};
  if (existing && existing->is_object()) {
    for (auto it = existing->begin(); it != existing->end(); ++it) plan[it.key()] = it.value();
  }
  plan["memberId"] = member_id;
  plan["sessionId"] = session_id;
  return plan;
}

Result<CollabMemberRecord> collab_add_member(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  CollabSessionRecord* session = find_collab_session(store, *session_id);
  if (!session) return make_error(std::string(kSessionMissing));
  int64_t now = collab_now();
  auto& members = store_list<CollabMemberRecord>(store);

  CollabMemberRecord member;
  member.id = collab_unique_id<CollabMemberRecord>(store, "collab-member", now);
  member.session_id = *session_id;
  member.display_name = collab_text_or(payload, {"displayName", "name"}, "协作成员");
  member.role_id = collab_text_or(payload, {"roleId"}, "executor");
  member.source_kind = collab_text_or(payload, {"sourceKind", "adapterKind"}, "internal_runtime");
  member.backend = collab_text_or(payload, {"backend"}, "zarvo-runtime");
  member.adapter_kind = collab_text_or(payload, {"adapterKind"}, "internal");
  member.status = collab_text_or(payload, {"status"}, "idle");
  member.current_task_id = collab_text(payload, {"currentTaskId"});
  member.conversation_id = collab_text(payload, {"conversationId"});
  member.runtime_id = collab_text(payload, {"runtimeId"});
  member.capabilities = collab_text_list(payload, "capabilities");
  member.allowed_tools = collab_text_list(payload, "allowedTools");
  if (auto config = collab_object(payload, "desiredModelConfig")) member.desired_model_config = std::move(*config);
  if (auto config = collab_object(payload, "currentModelConfig")) member.current_model_config = std::move(*config);
  auto progress = collab_int(payload, "progressIntervalMs");
  member.progress_interval_ms = progress && *progress > 0 ? *progress : 900000;
  auto report = collab_int(payload, "reportIntervalSeconds");
  member.report_interval_seconds = report && *report > 0 ? *report : 900;

  Json metadata = collab_object(payload, "metadata").value_or(Json::object());
  for (std::string_view key : {"advisorId", "sourceId", "knowledgeSourceId", "rootPath", "knowledgeRootPath"}) {
    const Json* value = collab_member(payload, key);
    if (value && !value->is_null()) metadata[std::string(key)] = *value;
  }
  metadata["agentCard"] = build_agent_card(member.id, member.display_name, member.role_id, member.capabilities,
                                           member.allowed_tools, payload, &metadata);
  const Json* plan = metadata.contains("memberTaskPlan") ? &metadata["memberTaskPlan"] : nullptr;
  metadata["memberTaskPlan"] = build_member_task_plan(member.id, member.session_id, plan);
  member.metadata = std::move(metadata);
  member.created_at = now;
  member.updated_at = now;
  members.push_back(member);
  session->updated_at = now;
  return member;
}

namespace {

struct MemberTarget {
  CollabSessionRecord* session = nullptr;
  CollabMemberRecord* member = nullptr;
};

Result<MemberTarget> find_member_target(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto member_id = collab_text(payload, {"memberId"});
  if (!member_id) return make_error(collab_missing("memberId"));
  MemberTarget target;
  target.session = find_collab_session(store, *session_id);
  if (!target.session) return make_error(std::string(kSessionMissing));
  target.member = find_session_member(store_list<CollabMemberRecord>(store), *session_id, *member_id);
  if (!target.member) return make_error(std::string(kMemberNotInSession));
  return target;
}

Json* stored_card(CollabMemberRecord& member) {
  if (!member.metadata.is_object()) return nullptr;
  auto it = member.metadata.find("agentCard");
  return it != member.metadata.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

Result<CollabMemberRecord> collab_update_member_profile(AppStore& store, const Json& payload) {
  ZARVO_TRY_ASSIGN(MemberTarget target, find_member_target(store, payload));
  int64_t now = collab_now();
  CollabMemberRecord& member = *target.member;
  if (auto name = collab_text(payload, {"displayName", "name"})) {
    member.display_name = *name;
    if (Json* card = stored_card(member)) (*card)["displayName"] = *name;
  }
  if (auto role = collab_text(payload, {"roleId"})) {
    member.role_id = *role;
    if (Json* card = stored_card(member)) (*card)["roleId"] = *role;
  }
  member.updated_at = now;
  target.session->updated_at = now;
  return member;
}

Result<CollabMemberRecord> collab_set_member_status(AppStore& store, const Json& payload) {
  ZARVO_TRY_ASSIGN(MemberTarget target, find_member_target(store, payload));
  int64_t now = collab_now();
  CollabMemberRecord& member = *target.member;
  auto reason = collab_text(payload, {"reason"});
  member.status = collab_text_or(payload, {"status"}, "offline");
  member.current_task_id.reset();
  member.last_error = reason;
  member.last_activity_at = now;
  member.updated_at = now;
  metadata_object(member.metadata)["shutdown"] = Json{{"at", now}, {"reason", reason ? Json(*reason) : Json()}};
  target.session->updated_at = now;
  return member;
}

}  // namespace zarvo
