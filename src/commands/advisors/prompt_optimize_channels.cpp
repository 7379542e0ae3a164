// Prompt optimisation: one request with the template's system instruction,
// and once more with the user message alone when that fails.
#include "commands/advisors/prompt_optimize_channels.h"

#include "app_state/store_access.h"
#include "commands/advisors/advisor_payloads.h"
#include "helpers/prompt_resources.h"
#include "llm_transport/one_shot.h"

namespace zarvo {

namespace {

constexpr std::string_view kOptimizeSystem =
    "你是一个专业的 Prompt 工程师。请根据用户的简单描述，编写一个高质量、详细的 AI 角色系统提示词 (System Prompt)。\n"
    "要求：\n"
    "1. 包含角色的人设、背景、专业技能、语言风格。\n"
    "2. 明确回复的约束条件（如字数限制、格式要求）。\n"
    "3. 必须补充这个角色的“回答前工作流”，至少说明何时先检索资料、何时可直接回答。\n"
    "4. 必须补充这个角色的“知识检索策略”，说明运行时会提供通用文件搜索/阅读类工具，知识不是自动注入的。\n"
    "5. 提示词应激发 AI 的最佳表现。\n"
    "6. 直接返回优化后的 Prompt 内容，不要包含解释或其他文字。\n";

constexpr std::string_view kDeepSystem =
    "你是一位专业的 AI 角色设计师和 Prompt 工程师。请根据提供的信息，为这个智囊团成员生成一个高质量、全面的角色设定系统提示词。\n"
    "\n"
    "## 要求\n"
    "1. 分析所有可用信息，提炼出这个人的核心特点\n"
    "2. 生成的角色设定应包含：\n"
    "   - 身份背景和专业领域\n"
    "   - 思维方式和分析风格\n"
    "   - 语言风格和表达特点\n"
    "   - 独特的观点或方法论\n"
    "   - 回复时的约束（如字数、格式）\n"
    "   - 回答前工作流\n"
    "   - 知识库检索策略\n"
    "   - 何时需要检索、何时可以直接回答\n"
    "3. 让角色鲜活、有个性，不要太泛泛\n"
    "4. 不要机械复制全局工具说明，但要明确说明该角色在运行时会使用通用文件系统工具做知识检索，知识不会自动注入。\n"
    "5. 要明确写出：如果需要事实、案例、证据支撑，先搜索知识库，再阅读文件，再形成观点。\n"
    "6. 直接返回优化后的系统提示词，不要包含解释\n";

constexpr std::string_view kDeepUser =
    "## 角色基本信息\n"
    "- 名称: {{name}}\n"
    "- 一句话描述: {{personality}}\n"
    "- 当前设定: {{current_prompt}}\n"
    "\n"
    "## 网络搜索结果\n"
    "{{search_summary}}\n"
    "\n"
    "## 知识库内容样本\n"
    "{{knowledge_summary}}\n"
    "\n"
    "请基于以上信息，生成一个专业、全面的角色设定系统提示词：\n"
    "\n"
    "额外要求：\n"
    "- 必须写出这个角色“发言前/回答前”的思考与检索流程\n"
    "- 必须写出它如何使用通用文件工具在自己的知识库目录里检索资料\n"
    "- 不要假设知识库内容会自动进入上下文\n"
    "- 必须写出“简单寒暄可直接回答，复杂事实问题先检索”的区分规则\n";

std::string template_text(std::string_view name, std::string_view fallback) {
  return prompt_text_or_fallback(name, fallback);
}

Result<Json> optimize(AppState& state, const std::string& system_text, const std::string& user_text) {
  ZARVO_TRY_ASSIGN(Json settings, with_store(state, [](const AppStore& store) { return store_settings(store); }));
  auto first = complete_json_for_mode(settings, std::nullopt, system_text, user_text, false);
  if (first.ok()) return Json{{"success", true}, {"prompt", *first}};
  ZARVO_TRY_ASSIGN(std::string second, complete_text_for_mode(settings, std::nullopt, user_text));
  return Json{{"success", true}, {"prompt", second}};
}

}  // namespace

Result<Json> advisors_optimize_prompt(AppState& state, const Json& payload) {
  return optimize(state, template_text("runtime/advisors/optimize_system.txt", kOptimizeSystem),
                  advisor_payload_text(payload, "info").value_or(""));
}

Result<Json> advisors_optimize_prompt_deep(AppState& state, const Json& payload) {
  std::string user =
      render_prompt_template(template_text("runtime/advisors/optimize_deep_user.txt", kDeepUser),
                             {{"name", advisor_payload_text(payload, "name").value_or("智囊团成员")},
                              {"personality", advisor_payload_text(payload, "personality").value_or("")},
                              {"current_prompt", advisor_payload_text(payload, "currentPrompt").value_or("")},
                              {"search_summary", ""},
                              {"knowledge_summary", ""}});
  return optimize(state, template_text("runtime/advisors/optimize_deep_system.txt", kDeepSystem), user);
}

}  // namespace zarvo
