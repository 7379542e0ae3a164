// Prompts, sessions and reply checks of the onboarding artifacts.
#include "torvane/onboarding_artifacts.h"

#include <filesystem>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

constexpr std::string_view kFence = "```";

}  // namespace

Result<std::string> onboarding_artifact_task(std::string_view kind) {
  std::vector<std::string> lines{"## 当前任务"};
  if (kind == "soul") {
    lines.insert(lines.end(),
                 {"你现在只负责生成 `Soul.md`。",
                  "职责边界：只写当前 AI 如何与用户协作、反馈、执行，不写标题策略、正文结构、CTA、禁用词等写作技法。",
                  "必须突出：高执行、强结构、直接反馈、先结论后细节、给验收标准。",
                  "长度要求：控制在 6 条以内的高密度规则，不写长篇说明。"});
  } else if (kind == "brand_profile" || kind == "creator_profile") {
    lines.insert(lines.end(),
                 {"你现在只负责生成 `BrandProfile.md`。",
                  "职责边界：只写品牌定位、商品线、目标客群、品牌策略、内容/媒体方向、商业边界，不写逐句写法配方。",
                  "必须体现：经营模式、经营重心、信任来源、品牌角色、表达风格、长期策略取向。",
                  "避免重复：不要重复 Soul.md 的协作规则，只保留品牌层面的长期策略。",
                  "长度要求：控制在 3 到 4 个短章节，每章 2 到 3 条要点。"});
  } else if (kind == "writing_style_skill") {
    lines.insert(
        lines.end(),
        {"你现在只负责生成当前品牌空间的 `writing-style` 技能 Markdown。文件名保持兼容，但内容语义是品牌表达规则。",
         "职责边界：只写实际品牌表达执行规则：标题、开头、正文推进、详情页文案、脚本、语言、情绪、CTA、禁区、自检。",
         "必须输出合法 frontmatter，并包含 `# Brand Voice` 或 `# Writing Style` 标题。",
         "请沿用下面参考模板的结构层次和 frontmatter 形态，但内容必须按当前问卷结果重新生成，不要照抄。",
         "避免重复：不要把 Soul.md 的协作规则大段抄进 skill，只保留真正影响品牌表达执行的规则。",
         "长度要求：这是四份资产里可以最详细的一份，但仍然只保留高价值规则，不写空话。"});
  } else {
    return Error{"unsupported onboarding artifact kind: " + std::string(kind)};
  }
  lines.push_back("输出要求：只返回完整 Markdown，不要解释，不要代码围栏。");
  return join_texts(lines, "\n");
}

Result<std::string> build_onboarding_artifact_prompt(std::string_view kind, const Json& answers,
                                                     const Json& style_profile, std::string_view reference_template,
                                                     const EarlierArtifacts& earlier) {
  std::string answers_text = json_pretty_text(answers);
  std::string style_text = json_pretty_text(style_profile);
  ZARVO_TRY_ASSIGN(std::string task, onboarding_artifact_task(kind));
  std::string prompt =
      "你是 Zarvo。当前正在执行品牌档案初始化后的内部档案更新任务。\n"
      "这不是和用户闲聊，也不是让你解释过程。你只需要生成目标文件的最终内容。\n\n";
  prompt += task + "\n\n";
  prompt += "## 问卷原始答案\n" + answers_text + "\n\n";
  prompt += "## 结构化风格画像\n" + style_text + "\n\n";
  std::vector<std::string> blocks;
  for (const auto& [name, text] : earlier) {
    std::string trimmed = trim_text(text);
    if (!trimmed.empty()) blocks.push_back("### " + name + "\n" + trimmed);
  }
  if (!blocks.empty()) prompt += "## 已生成的上游文档\n" + join_texts(blocks, "\n\n") + "\n\n";
  prompt += "## 写作技能参考模板\n" + std::string(reference_template) + "\n\n";
  prompt +=
      "## 通用约束\n- 全部使用中文。\n- 不要编造经历、用户背景、案例、数据。\n- 只基于给定问卷结果和结构化画像推导。\n"
      "- 如果上游文档已经覆盖某个信息点，当前文档不要重复大段复述。\n- 文本要具体、可执行、可长期遵守，不能空泛。\n";
  return prompt;
}

std::string onboarding_space_name(const std::string& workspace_root) {
  std::string last = std::filesystem::path(workspace_root).filename().string();
  if (last.empty()) last = std::filesystem::path(workspace_root).parent_path().filename().string();
  if (!is_valid_utf8(last)) return "default-space";
  std::string trimmed = trim_text(last);
  return trimmed.empty() ? "default-space" : trimmed;
}

std::string onboarding_artifact_session_id(std::string_view space_name, std::string_view kind) {
  return "context-session:torvane:" +
         path_to_slug("onboarding-init-" + std::string(space_name) + "-" + std::string(kind));
}

std::string strip_markdown_fence(std::string_view text) {
  std::string out = trim_text(text);
  if (out.size() < kFence.size() || !starts_with(out, kFence)) return out;
  if (size_t line_end = out.find('\n'); line_end != std::string::npos) out.erase(0, line_end + 1);
  if (size_t last = out.rfind(kFence); last != std::string::npos) out.erase(last);
  return trim_text(out);
}

Status check_generated_writing_style_skill(std::string_view skill) {
  if (is_blank(skill)) return Error{"模型返回的 writing-style 技能为空"};
  if (!starts_with(trim_view(skill), "---")) return Error{"模型返回的 writing-style 技能缺少 frontmatter"};
  if (skill.find("# Writing Style") == std::string_view::npos && skill.find("# Brand Voice") == std::string_view::npos)
    return Error{"模型返回的 writing-style 技能缺少主标题"};
  return ok_status();
}

}  // namespace zarvo
