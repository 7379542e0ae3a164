// The orchestration's agent and skill tables.
#include "torvane/orchestration_catalog.h"

#include <array>

#include "torvane/orchestration_schemas.h"

namespace zarvo {

namespace {

using A = TorvaneAgentId;

struct AgentRow {
  TorvaneAgentId id;
  const char* mission;
  std::vector<std::string> responsibilities;
  std::vector<std::string> skills;
  std::vector<std::string> tools;
  std::vector<std::string> scopes;
  const char* output_schema;
};

struct SkillRow {
  const char* id;
  const char* domain;
  const char* input_schema;
  const char* output_schema;
};

constexpr std::array<SkillRow, 33> kSkills{{
    {"research.collect_recent_references", "research", "ResearchQuery", "ResearchBrief"},
    {"research.extract_claims", "research", "ContentItems", "ClaimSet"},
    {"insight.topic_cluster", "insight", "ResearchBrief", "TopicClusters"},
    {"insight.brief_from_references", "insight", "ResearchBrief", "CreativeBrief"},
    {"insight.idea_score", "insight", "TopicCandidates", "IdeaScore"},
    {"xhs.topic_brief", "xhs", "ResearchBrief", "XhsTopicBrief"},
    {"xhs.search_keyword_plan", "xhs", "XhsTopicBrief", "XhsSearchKeywordPlan"},
    {"xhs.note_architecture", "xhs", "XhsTopicBrief", "XhsNoteArchitecture"},
    {"xhs.carousel_page_plan", "xhs", "XhsNoteArchitecture", "XhsCarouselPagePlan"},
    {"script.short_video_script", "script", "CreativeBrief", "ScriptDocument"},
    {"script.xiaohongshu_note", "script", "CreativeBrief", "NoteDraft"},
    {"script.hook_variants", "script", "CreativeBrief", "HookOptions"},
    {"xhs.copy_package", "xhs", "XhsNoteArchitecture", "XhsCopyPackage"},
    {"storyboard.scene_breakdown", "storyboard", "ScriptDocument", "Storyboard"},
    {"storyboard.shot_list", "storyboard", "Storyboard", "RequiredShots"},
    {"media.asset_match", "media", "RequiredShots", "MatchedAssets"},
    {"media.rough_cut_plan", "media", "Storyboard", "TimelinePlan"},
    {"xhs.visual_brief", "xhs", "XhsCopyPackage", "XhsVisualBrief"},
    {"xhs.cover_direction", "xhs", "XhsCopyPackage", "XhsCoverDirection"},
    {"image.prompt_pack", "image", "XhsVisualBrief", "ImagePromptPack"},
    {"image.generate_assets", "image", "XhsVisualBrief", "XhsImageAssets"},
    {"image.asset_match", "image", "XhsVisualBrief", "XhsImageAssets"},
    {"xhs.image_manifest", "xhs", "XhsImageAssets", "XhsImageManifest"},
    {"xhs.carousel_layout", "xhs", "XhsImageAssets", "XhsCarouselLayout"},
    {"xhs.cover_text_safety", "xhs", "XhsCarouselLayout", "CoverTextSafetyReport"},
    {"editor.fact_check", "editor", "ProjectArtifacts", "ProjectPatch"},
    {"editor.voice_consistency", "editor", "ProjectArtifacts", "ProjectPatch"},
    {"publish.title_variants", "publish", "ProjectArtifacts", "TitleOptions"},
    {"publish.cover_copy", "publish", "ProjectArtifacts", "CoverCopy"},
    {"publish.platform_package", "publish", "ProjectArtifacts", "PublishPackage"},
    {"xhs.compliance_check", "xhs", "PublishPackage", "ComplianceReport"},
    {"review.run_quality_review", "review", "ProjectArtifacts", "ReviewAgentOutput"},
    {"review.learning_candidate_extract", "review", "TorvaneEvents", "LearningCandidates"},
}};

struct Instruction {
  std::string_view id;
  std::string_view text;
};

constexpr std::array<Instruction, 14> kInstructions{{
    {"xhs.topic_brief",
     "Turn research evidence into a RedNote/Xiaohongshu topic brief with audience, pain points, search keywords, "
     "hooks, recommended note format, and reasoning."},
    {"xhs.search_keyword_plan",
     "Expand topic intent into search/discovery keywords, long-tail phrases, and content tags that fit Xiaohongshu "
     "search behavior."},
    {"xhs.note_architecture",
     "Convert the topic brief into a note structure with opening strategy, section roles, key messages, and "
     "image/page intent."},
    {"xhs.carousel_page_plan",
     "Plan each carousel page with purpose, text overlay, visual direction, and sequence logic."},
    {"xhs.copy_package",
     "Write a publishable Xiaohongshu copy package: title options, cover title, opening hook, body, CTA, hashtags, "
     "comment prompt, and tone notes."},
    {"xhs.visual_brief",
     "Define cover and image visual direction, page image types, prompts, overlay text, aspect ratio, and negative "
     "constraints."},
    {"xhs.cover_direction",
     "Specify cover objective, composition, text hierarchy, safe area, and style constraints for mobile readability."},
    {"image.prompt_pack",
     "Create image prompts and negative prompts from a visual brief without claiming assets already exist."},
    {"image.generate_assets",
     "Generate or request image assets according to the visual brief and return concrete asset paths when available."},
    {"image.asset_match",
     "Match existing local assets to image requirements and return path-bound candidates with confidence and gaps."},
    {"xhs.image_manifest",
     "Bind generated or matched image assets to note pages, with path, source, prompt, overlay text, and missing "
     "asset list."},
    {"xhs.carousel_layout",
     "Create a carousel layout manifest with page order, role, image binding, headline/body text, and layout type."},
    {"xhs.cover_text_safety",
     "Check cover and carousel text for mobile readability, excessive wording, unsafe claims, and layout risk."},
    {"xhs.compliance_check",
     "Check Xiaohongshu platform risk, sensitive expressions, exaggerated promises, medical/financial/legal claims, and "
     "commercial disclosure gaps."},
}};

constexpr std::string_view kDefaultInstruction =
    "Execute the named Torvane skill using the node input and return the declared structured output.";

std::vector<AgentRow> agent_rows() {
  return {
      {A::Research,
       "检索和提炼创作证据、参考案例、素材线索。",
       {"查找资料", "提取证据", "标出不确定项"},
       {"research.collect_recent_references", "research.extract_claims"},
       {"workflow", "resource"},
       {"knowledge", "creator"},
       "ResearchBrief"},
      {A::Insight,
       "把资料转成选题角度、平台适配判断和创作 brief。",
       {"聚类主题", "生成角度", "评估机会"},
       {"insight.topic_cluster", "insight.brief_from_references"},
       {"workflow"},
       {"creator", "platform", "knowledge"},
       "CreativeBrief"},
      {A::Topic,
       "为小红书创作选择选题、爆点、人群痛点和搜索关键词。",
       {"判断笔记类型", "提炼人群痛点", "输出小红书搜索词和标题 hook"},
       {"xhs.topic_brief", "xhs.search_keyword_plan", "insight.idea_score"},
       {"workflow"},
       {"creator", "platform", "knowledge"},
       "XhsTopicBrief"},
      {A::NoteArchitect,
       "把小红书选题拆成文章或图文笔记结构，而不是直接写全文。",
       {"设计笔记开头策略", "拆正文段落", "规划多图页目的和顺序"},
       {"xhs.note_architecture", "xhs.carousel_page_plan"},
       {"workflow"},
       {"creator", "platform", "project"},
       "XhsNoteArchitecture"},
      {A::Script,
       "把 brief 转成符合用户风格和平台格式的脚本/文案。",
       {"生成脚本", "生成 hook", "保留证据引用"},
       {"script.short_video_script", "script.xiaohongshu_note", "script.hook_variants"},
       {"workflow", "resource"},
       {"creator", "platform", "skill"},
       "ScriptDocument"},
      {A::Copy,
       "把小红书笔记结构写成标题、封面标题、正文、CTA 和标签。",
       {"写小红书正文", "生成标题和 hook", "按用户人设改写语气"},
       {"xhs.copy_package", "script.xiaohongshu_note", "script.hook_variants"},
       {"workflow", "resource"},
       {"creator", "platform", "skill"},
       "XhsCopyPackage"},
      {A::Storyboard,
       "把脚本拆成分镜、镜头需求和字幕节奏。",
       {"拆分镜", "列素材需求", "估算节奏"},
       {"storyboard.scene_breakdown", "storyboard.shot_list"},
       {"workflow"},
       {"project", "asset"},
       "Storyboard"},
      {A::VisualDirector,
       "定义小红书封面和配图策略，把文案变成可执行视觉 brief。",
       {"定义封面视觉方向", "规划每张配图目的", "生成图片 prompt 和文字安全区"},
       {"xhs.visual_brief", "xhs.cover_direction", "image.prompt_pack"},
       {"workflow"},
       {"creator", "platform", "asset"},
       "XhsVisualBrief"},
      {A::Media,
       "匹配素材并生成媒体生产计划或粗剪时间线。",
       {"匹配素材", "生成粗剪计划", "列出缺失素材"},
       {"media.asset_match", "media.rough_cut_plan"},
       {"workflow", "resource"},
       {"asset", "project", "skill"},
       "MediaPlan"},
      {A::Image,
       "根据视觉 brief 查找、生成或整理小红书封面和图文配图资产。",
       {"生成配图资产", "绑定图片到笔记页", "列出缺失素材和修图要求"},
       {"image.generate_assets", "image.asset_match", "xhs.image_manifest"},
       {"workflow", "resource"},
       {"asset", "project", "skill"},
       "XhsImageAssets"},
      {A::Layout,
       "决定小红书多图顺序、卡片文案和版式 manifest。",
       {"排列图文页顺序", "生成卡片文字和版式", "检查移动端可读性"},
       {"xhs.carousel_layout", "xhs.cover_text_safety"},
       {"workflow", "resource"},
       {"project", "platform", "asset"},
       "XhsCarouselLayout"},
      {A::Editor,
       "改稿、事实风险、一致性和生产可行性修正。",
       {"一致性检查", "事实风险检查", "提出 patch"},
       {"editor.fact_check", "editor.voice_consistency"},
       {"workflow"},
       {"creator", "project", "knowledge"},
       "ProjectPatch"},
      {A::Publish,
       "生成标题、封面文案、正文、标签和平台发布包。",
       {"标题变体", "封面文案", "发布正文"},
       {"publish.title_variants", "publish.cover_copy", "publish.platform_package"},
       {"workflow"},
       {"creator", "platform", "skill"},
       "PublishPackage"},
      {A::Compliance,
       "检查小红书平台风险、敏感表达、夸张承诺和商业合规缺口。",
       {"检查平台风险", "标记敏感词和夸张承诺", "提出可执行修正建议"},
       {"xhs.compliance_check", "editor.fact_check"},
       {"workflow"},
       {"platform", "project", "knowledge"},
       "ComplianceReport"},
      {A::Review,
       "质检产物并把反馈转成学习候选。",
       {"质量评分", "阻塞问题", "学习候选"},
       {"review.run_quality_review", "review.learning_candidate_extract"},
       {"workflow"},
       {"creator", "platform", "project", "skill"},
       "ReviewAgentOutput"},
  };
}

// One profile per skill row, in row order.
std::vector<TorvaneSkillProfile> build_torvane_skill_profiles(const std::array<SkillRow, 33>& rows) {
  std::vector<TorvaneSkillProfile> out;
  out.reserve(rows.size());
  for (const SkillRow& row : rows)
    out.push_back(TorvaneSkillProfile{row.id,
                                      row.domain,
                                      "0.1.0",
                                      row.input_schema,
                                      row.output_schema,
                                      torvane_skill_instruction(row.id),
                                      torvane_json_schema(row.input_schema),
                                      torvane_json_schema(row.output_schema),
                                      {"relevance", "voiceMatch", "productionReadiness"}});
  return out;
}

}  // namespace

std::vector<TorvaneAgentSpec> torvane_agent_specs() {
  std::vector<TorvaneAgentSpec> out;
  for (AgentRow& row : agent_rows())
    out.push_back(TorvaneAgentSpec{row.id, row.mission, std::move(row.responsibilities), std::move(row.skills),
                                   std::move(row.tools), std::move(row.scopes), row.output_schema});
  return out;
}

std::vector<TorvaneSkillProfile> torvane_skill_profiles() { return build_torvane_skill_profiles(kSkills); }

std::string torvane_skill_instruction(std::string_view skill_id) {
  for (const Instruction& entry : kInstructions)
    if (entry.id == skill_id) return std::string(entry.text);
  return std::string(kDefaultInstruction);
}

std::vector<std::string> torvane_memory_scopes() {
  return {"creator", "platform", "project", "skill", "knowledge", "asset", "execution"};
}

Json torvane_orchestration_registry() {
  Json agents = Json::array();
  for (const auto& spec : torvane_agent_specs()) agents.push_back(to_json_value(spec));
  Json skills = Json::array();
  for (const auto& profile : torvane_skill_profiles()) skills.push_back(to_json_value(profile));
  return Json{{"success", true},
              {"agents", std::move(agents)},
              {"skills", std::move(skills)},
              {"memoryScopes", torvane_memory_scopes()}};
}

}  // namespace zarvo
