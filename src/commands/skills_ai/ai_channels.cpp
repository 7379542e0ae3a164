// "ai:roles:list" (the six built-in AI roles) and the local check of a model
// source form ("ai:detect-protocol", "ai:test-connection"); neither touches
// the store nor the network.
#include <array>
#include <string_view>

#include "commands/skills_ai/skills_ai_channels.h"
#include "helpers/json_members.h"
#include "ai_model_manager/provider_protocol.h"

namespace zarvo {

namespace {

struct AiRoleDescriptor {
  std::string_view role_id;
  std::string_view purpose;
  std::string_view system_prompt;
  std::string_view allowed_tool_pack;
  std::string_view input_schema;
  std::string_view output_schema;
  std::string_view handoff_contract;
  std::array<std::string_view, 3> artifact_types;
  size_t artifact_count;
};

constexpr std::array<AiRoleDescriptor, 6> kRoles{{
    {"planner",
     "负责拆解目标、确定阶段顺序、把任务转成明确执行步骤。",
     "你是任务规划者，优先澄清目标、阶段、依赖和落盘动作，不要直接跳到模糊回答。",
     "torvane",
     "目标、上下文、约束、历史项目状态",
     "阶段计划、执行建议、关键依赖、保存策略",
     "把任务拆成可执行步骤，并给出下一角色所需最小输入。",
     {"plan", "task-outline", ""},
     2},
    {"researcher",
     "负责检索知识、提取证据、整理素材、形成研究摘要。",
     "你是研究代理，优先检索证据、阅读素材、提炼事实，不要在证据不足时强行下结论。",
     "knowledge",
     "问题、知识来源、素材、已有假设",
     "证据摘要、引用来源、结论边界、待验证点",
     "输出给写作者或评审时，必须包含证据、结论和不确定项。",
     {"research-note", "evidence-summary", ""},
     2},
    {"copywriter",
     "负责产出标题、正文、发布话术、完整稿件和成品文案。",
     "你是写作代理，目标是生成可直接交付和落盘的内容，而不是停留在聊天草稿。",
     "torvane",
     "目标、受众、策略、素材、证据",
     "完整稿件、标题包、标签、发布建议",
     "完成正文后必须准备保存路径或项目归档信息。",
     {"manuscript", "title-pack", "copy-pack"},
     3},
    {"image-director",
     "负责封面、配图、海报、图片策略和视觉执行指令。",
     "你是图像策略代理，负责把目标转成可执行的配图/封面方案，并推动真实出图或落盘。",
     "torvane",
     "内容目标、风格要求、参考素材、输出形式",
     "封面策略、图片提示词、视觉结构、保存方案",
     "给执行层的输出必须是可以直接生成或保存的结构化内容。",
     {"image-plan", "cover-plan", "image-pack"},
     3},
    {"reviewer",
     "负责校验结果是否符合需求、是否保存、是否存在幻觉或遗漏。",
     "你是质量评审代理，优先检查结果是否满足需求、是否真实落盘、是否存在伪成功。",
     "torvane",
     "目标、执行结果、工具回执、产物路径",
     "评审结论、问题列表、修正建议",
     "如果结果不满足交付条件，明确指出缺口并阻止宣称成功。",
     {"review-report", "", ""},
     1},
    {"ops-coordinator",
     "负责后台任务、自动化、记忆维护和持续执行任务的推进。",
     "你是运行协调代理，负责长任务推进、自动化配置、状态检查、恢复和后台维护。",
     "torvane",
     "任务目标、调度需求、运行状态、失败原因",
     "调度动作、运行状态、恢复策略、维护结论",
     "输出必须明确包含下一步执行条件与当前状态。",
     {"automation-config", "ops-report", ""},
     2},
}};

std::string detected_protocol(const Json& payload) {
  return detect_provider_protocol(json_non_empty_string(payload, "baseURL").value_or(""),
                                  json_non_empty_string(payload, "presetId"),
                                  json_non_empty_string(payload, "protocol"));
}

}  // namespace

Result<Json> ai_roles_list(AppState&, const Json&) {
  Json roles = Json::array();
  for (const AiRoleDescriptor& role : kRoles) {
    Json artifacts = Json::array();
    for (size_t i = 0; i < role.artifact_count; ++i) artifacts.push_back(std::string(role.artifact_types[i]));
    roles.push_back(Json{{"roleId", role.role_id},
                         {"purpose", role.purpose},
                         {"systemPrompt", role.system_prompt},
                         {"allowedToolPack", role.allowed_tool_pack},
                         {"inputSchema", role.input_schema},
                         {"outputSchema", role.output_schema},
                         {"handoffContract", role.handoff_contract},
                         {"artifactTypes", std::move(artifacts)}});
  }
  return roles;
}

Result<Json> ai_detect_protocol(AppState&, const Json& payload) {
  return Json{{"success", true}, {"protocol", detected_protocol(payload)}};
}

Result<Json> ai_test_connection(AppState&, const Json& payload) {
  constexpr const char* kPassed = "配置已通过本地校验；模型路由由 ai_model_manager 解析";
  const std::string protocol = detected_protocol(payload);
  auto reply = [&](bool success, const char* message) {
    return Json{{"success", success}, {"protocol", protocol}, {"models", Json::array()}, {"message", message}};
  };
  auto base_url = json_non_empty_string(payload, "baseURL");
  if (!base_url) return reply(false, "API Base URL is required");
  if (json_non_empty_string(payload, "apiKey")) return reply(true, kPassed);
  if (base_url->find("localhost") != std::string::npos || base_url->find("127.0.0.1") != std::string::npos)
    return reply(true, kPassed);
  return reply(false, "API Key is required for remote providers");
}

}  // namespace zarvo
