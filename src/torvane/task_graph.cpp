// Content-format detection, the task graph and the plan of a run.
#include "torvane/task_graph.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/unicode_lower.h"
#include "torvane/orchestration_catalog.h"

namespace zarvo {

namespace {

using A = TorvaneAgentId;
using D = TorvaneTaskDependencyType;

template <class Words>
bool has_any_of(const std::string& text, const Words& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

bool has_any(const std::string& text, std::initializer_list<std::string_view> words) { return has_any_of(text, words); }

struct WordRow {
  const char* value;
  std::vector<std::string_view> words;
};

std::optional<std::string> first_match(const std::string& text, std::initializer_list<WordRow> rows) {
  for (const WordRow& row : rows)
    if (has_any_of(text, row.words)) return std::string(row.value);
  return std::nullopt;
}

TorvaneTaskNode step(std::string_view id) {
  struct Row {
    std::string_view id;
    const char* title;
    TorvaneAgentId agent;
    std::vector<std::string> skills;
    const char* schema;
  };
  static const std::vector<Row> rows{
      {"research",
       "整理资料与证据",
       A::Research,
       {"research.collect_recent_references", "research.extract_claims"},
       "ResearchBrief"},
      {"topic",
       "生成小红书选题 brief",
       A::Topic,
       {"xhs.topic_brief", "xhs.search_keyword_plan", "insight.idea_score"},
       "XhsTopicBrief"},
      {"note_architecture",
       "设计小红书笔记结构",
       A::NoteArchitect,
       {"xhs.note_architecture", "xhs.carousel_page_plan"},
       "XhsNoteArchitecture"},
      {"copy",
       "生成小红书文案包",
       A::Copy,
       {"xhs.copy_package", "script.xiaohongshu_note", "script.hook_variants"},
       "XhsCopyPackage"},
      {"insight",
       "生成创作 brief",
       A::Insight,
       {"insight.topic_cluster", "insight.brief_from_references"},
       "CreativeBrief"},
      {"script", "生成脚本或文案", A::Script, {"script.short_video_script", "script.hook_variants"}, "ScriptDocument"},
      {"storyboard",
       "拆解分镜和镜头需求",
       A::Storyboard,
       {"storyboard.scene_breakdown", "storyboard.shot_list"},
       "Storyboard"},
      {"media", "匹配素材并生成粗剪计划", A::Media, {"media.asset_match", "media.rough_cut_plan"}, "MediaPlan"},
      {"visual_direction",
       "制定小红书视觉 brief",
       A::VisualDirector,
       {"xhs.visual_brief", "xhs.cover_direction", "image.prompt_pack"},
       "XhsVisualBrief"},
      {"image_assets",
       "生成或匹配小红书配图",
       A::Image,
       {"image.generate_assets", "image.asset_match", "xhs.image_manifest"},
       "XhsImageAssets"},
      {"layout", "生成小红书图文排版", A::Layout, {"xhs.carousel_layout", "xhs.cover_text_safety"}, "XhsCarouselLayout"},
      {"editor", "检查并修正稿件", A::Editor, {"editor.fact_check", "editor.voice_consistency"}, "ProjectPatch"},
      {"publish",
       "生成平台发布包",
       A::Publish,
       {"publish.title_variants", "publish.cover_copy", "publish.platform_package"},
       "PublishPackage"},
      {"compliance",
       "检查小红书平台风险",
       A::Compliance,
       {"xhs.compliance_check", "editor.fact_check"},
       "ComplianceReport"},
      {"review",
       "质检并生成学习候选",
       A::Review,
       {"review.run_quality_review", "review.learning_candidate_extract"},
       "ReviewAgentOutput"},
  };
  for (const Row& row : rows) {
    if (row.id != id) continue;
    std::vector<std::string> artifacts{row.schema};
    if (id == "review") artifacts.push_back("LearningCandidates");
    return new_torvane_task_node(std::string(row.id), row.title, row.agent, row.skills, std::move(artifacts),
                                 row.schema);
  }
  return new_torvane_task_node(std::string(id), std::string(id), A::Research, {}, {"ResearchBrief"}, "ResearchBrief");
}

}  // namespace

TorvaneTaskNode new_torvane_task_node(std::string id, std::string title, TorvaneAgentId agent,
                                      std::vector<std::string> skill_ids, std::vector<std::string> required_artifacts,
                                      std::string output_schema) {
  return TorvaneTaskNode{std::move(id),
                         std::move(title),
                         agent,
                         std::move(skill_ids),
                         std::move(required_artifacts),
                         std::move(output_schema),
                         TorvaneTaskNodeStatus::Pending};
}

TorvaneTaskGraph build_torvane_task_graph(std::string_view goal_text) {
  TorvaneTaskGraph graph;
  graph.goal = trim_text(goal_text);
  std::string text = unicode_lower(graph.goal);
  graph.platform = first_match(text, {{"xiaohongshu", {"小红书", "xiaohongshu", "rednote"}},
                                      {"douyin", {"抖音", "douyin", "tiktok"}},
                                      {"bilibili", {"b站", "bilibili", "哔哩哔哩"}},
                                      {"youtube", {"youtube", "油管"}}});
  graph.content_format =
      first_match(text, {{"short_video", {"口播", "短视频", "视频", "分镜", "粗剪"}},
                         {"xhs_image_assets", {"配图", "生成图", "生成图片", "封面图", "图片资产"}},
                         {"xhs_image_text", {"图文", "多图", "轮播", "卡片", "carousel"}},
                         {"xhs_article", {"小红书", "xiaohongshu", "rednote", "笔记", "帖子", "post"}},
                         {"long_form", {"长稿", "长文"}}});
  const std::string format = graph.content_format.value_or("");
  bool video = format == "short_video" || has_any(text, {"分镜", "素材", "粗剪", "视频"});
  bool publishing = graph.platform.has_value() || has_any(text, {"发布", "标题", "封面", "标签", "正文", "publish"});
  bool xhs_flow = (graph.platform == "xiaohongshu" || format == "xhs_image_assets" || format == "xhs_image_text" ||
                   format == "xhs_article") &&
                  !video;
  bool images = format == "xhs_image_text" || format == "xhs_image_assets" ||
                (xhs_flow && has_any(text, {"配图", "图片", "封面", "图文", "多图", "卡片"}));

  std::vector<std::string_view> steps{"research"};
  if (xhs_flow) steps.insert(steps.end(), {"topic", "note_architecture", "copy"});
  else steps.insert(steps.end(), {"insight", "script"});
  if (video) steps.insert(steps.end(), {"storyboard", "media"});
  if (images) steps.insert(steps.end(), {"visual_direction", "image_assets", "layout"});
  steps.push_back("editor");
  if (publishing) steps.push_back("publish");
  if (xhs_flow) steps.push_back("compliance");
  steps.push_back("review");
  for (std::string_view id : steps) graph.nodes.push_back(step(id));

  auto has = [&](std::string_view id) { return std::find(steps.begin(), steps.end(), id) != steps.end(); };
  // An edge joins only steps the graph has: a video goal with image steps
  // has neither "copy" nor "note_architecture" to join them to.
  auto edge = [&](std::string_view from, std::string_view to, D type) {
    if (has(from) && has(to)) graph.edges.push_back({std::string(from), std::string(to), type});
  };
  if (has("topic")) {
    edge("research", "topic", D::RequiresOutput);
    edge("topic", "note_architecture", D::RequiresOutput);
    edge("note_architecture", "copy", D::RequiresOutput);
    edge("copy", "editor", D::RequiresOutput);
  } else {
    edge("research", "insight", D::RequiresOutput);
    edge("insight", "script", D::RequiresOutput);
    edge("script", "editor", D::RequiresOutput);
  }
  if (has("storyboard")) {
    edge("script", "storyboard", D::RequiresOutput);
    edge("storyboard", "media", D::RequiresOutput);
    edge("media", "editor", D::OptionalContext);
  }
  if (has("visual_direction")) {
    edge("copy", "visual_direction", D::RequiresOutput);
    edge("note_architecture", "visual_direction", D::OptionalContext);
    edge("visual_direction", "image_assets", D::RequiresOutput);
    edge("image_assets", "layout", D::RequiresOutput);
    edge("copy", "layout", D::OptionalContext);
    edge("layout", "editor", D::OptionalContext);
  }
  if (has("media")) edge("media", "review", D::RequiresReview);
  if (has("layout") && has("publish")) edge("layout", "publish", D::OptionalContext);
  if (has("publish")) {
    edge("editor", "publish", D::RequiresOutput);
    if (has("compliance")) {
      edge("publish", "compliance", D::RequiresReview);
      edge("compliance", "review", D::RequiresReview);
    } else {
      edge("publish", "review", D::RequiresReview);
    }
  } else {
    edge("editor", "review", D::RequiresReview);
  }
  graph.id = "torvane-graph-" + std::to_string(now_millis());
  graph.created_at = now_millis_text();
  return graph;
}

Result<TorvaneOrchestrationPlan> create_torvane_orchestration_run(const Json& payload) {
  std::optional<std::string> goal = first_payload_text(payload, {"goal", "task", "message"});
  if (!goal) return Error{"goal is required"};
  TorvaneOrchestrationPlan plan;
  plan.graph = build_torvane_task_graph(*goal);
  plan.run_id = "torvane-run-" + std::to_string(now_millis());
  plan.mode = "team_orchestration_plan";
  plan.agent_specs = torvane_agent_specs();
  plan.skill_profiles = torvane_skill_profiles();
  plan.memory_scopes = torvane_memory_scopes();
  plan.release_policy =
      "Agent run instances are ephemeral. Persist project artifacts, events, skill performance, and learning "
      "candidates; release subagent contexts after the run completes.";
  return plan;
}

}  // namespace zarvo
