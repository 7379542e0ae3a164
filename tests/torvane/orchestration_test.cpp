// The orchestration model: the catalog, the schemas, the task graph a goal
// gives and the plan around it.
#include <gtest/gtest.h>

#include <set>

#include "json/json_write.h"
#include "torvane/orchestration_catalog.h"
#include "torvane/orchestration_schemas.h"
#include "torvane/task_graph.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

std::vector<std::string> node_ids(const TorvaneTaskGraph& graph) {
  std::vector<std::string> out;
  for (const auto& node : graph.nodes) out.push_back(node.id);
  return out;
}

// "from>to" with " oc" or " rr" for the optional and review edges.
std::vector<std::string> edge_texts(const TorvaneTaskGraph& graph) {
  std::vector<std::string> out;
  for (const auto& e : graph.edges) {
    std::string text = e.from + ">" + e.to;
    if (e.dependency_type == TorvaneTaskDependencyType::OptionalContext) text += " oc";
    if (e.dependency_type == TorvaneTaskDependencyType::RequiresReview) text += " rr";
    out.push_back(text);
  }
  return out;
}

using Texts = std::vector<std::string>;

TEST(TorvaneTaskGraph, GoalsGiveTheirSteps) {
  struct Case {
    const char* goal;
    const char* platform;
    const char* format;
    Texts steps;
  } cases[] = {
      {"抖音口播",
       "douyin",
       "short_video",
       {"research", "insight", "script", "storyboard", "media", "editor", "publish", "review"}},
      {"写点东西", nullptr, nullptr, {"research", "insight", "script", "editor", "review"}},
      {"B站长视频",
       "bilibili",
       "short_video",
       {"research", "insight", "script", "storyboard", "media", "editor", "publish", "review"}},
      {"  XiaoHongShu POST  ",
       "xiaohongshu",
       "xhs_article",
       {"research", "topic", "note_architecture", "copy", "editor", "publish", "compliance", "review"}},
      {"a poster idea",
       nullptr,
       "xhs_article",
       {"research", "topic", "note_architecture", "copy", "editor", "compliance", "review"}},
      {"轮播卡片",
       nullptr,
       "xhs_image_text",
       {"research", "topic", "note_architecture", "copy", "visual_direction", "image_assets", "layout", "editor",
        "compliance", "review"}},
      {"抖音笔记",
       "douyin",
       "xhs_article",
       {"research", "topic", "note_architecture", "copy", "editor", "publish", "compliance", "review"}},
      {"小红书视频素材",
       "xiaohongshu",
       "short_video",
       {"research", "insight", "script", "storyboard", "media", "editor", "publish", "review"}},
      {"长文发布", nullptr, "long_form", {"research", "insight", "script", "editor", "publish", "review"}},
  };
  for (const Case& c : cases) {
    TorvaneTaskGraph graph = build_torvane_task_graph(c.goal);
    EXPECT_EQ(graph.platform, c.platform ? std::optional<std::string>(c.platform) : std::nullopt) << c.goal;
    EXPECT_EQ(graph.content_format, c.format ? std::optional<std::string>(c.format) : std::nullopt) << c.goal;
    EXPECT_EQ(node_ids(graph), c.steps) << c.goal;
  }
  EXPECT_EQ(build_torvane_task_graph("  XiaoHongShu POST  ").goal, "XiaoHongShu POST");
  EXPECT_EQ(edge_texts(build_torvane_task_graph("a poster idea")).back(), "editor>review rr");
  for (const auto& e : build_torvane_task_graph("轮播卡片").edges)
    EXPECT_TRUE(e.from != "compliance" && e.to != "compliance") << e.from << ">" << e.to;
}

TEST(TorvaneTaskGraph, EdgesInTheirOrder) {
  EXPECT_EQ(edge_texts(build_torvane_task_graph("小红书图文")),
            (Texts{"research>topic", "topic>note_architecture", "note_architecture>copy", "copy>editor",
                   "copy>visual_direction", "note_architecture>visual_direction oc", "visual_direction>image_assets",
                   "image_assets>layout", "copy>layout oc", "layout>editor oc", "layout>publish oc", "editor>publish",
                   "publish>compliance rr", "compliance>review rr"}));
  EXPECT_EQ(edge_texts(build_torvane_task_graph("抖音口播")),
            (Texts{"research>insight", "insight>script", "script>editor", "script>storyboard", "storyboard>media",
                   "media>editor oc", "media>review rr", "editor>publish", "publish>review rr"}));
  EXPECT_EQ(edge_texts(build_torvane_task_graph("随便")),
            (Texts{"research>insight", "insight>script", "script>editor", "editor>review rr"}));
}

TEST(TorvaneTaskGraph, EdgesJoinOnlyStepsTheGraphHas) {
  // A video goal with image steps: no "copy" and no "note_architecture".
  TorvaneTaskGraph graph = build_torvane_task_graph("图文素材");
  std::set<std::string> ids;
  for (const auto& node : graph.nodes) ids.insert(node.id);
  EXPECT_TRUE(ids.count("visual_direction") && ids.count("storyboard") && !ids.count("copy"));
  for (const auto& e : graph.edges) {
    EXPECT_TRUE(ids.count(e.from)) << e.from;
    EXPECT_TRUE(ids.count(e.to)) << e.to;
  }
}

TEST(TorvaneTaskGraph, NodesAndTheirJson) {
  TorvaneTaskGraph graph = build_torvane_task_graph("随便");
  Json value = to_json_value(graph);
  EXPECT_EQ(value.size(), 7u);
  EXPECT_TRUE(value["platform"].is_null());
  EXPECT_TRUE(value["contentFormat"].is_null());
  EXPECT_TRUE(value["createdAt"].is_string());
  EXPECT_EQ(value["id"].get<std::string>().rfind("torvane-graph-", 0), 0u);
  Json node = value["nodes"][0];
  EXPECT_EQ(node.size(), 7u);
  EXPECT_EQ(node["status"], "pending");
  EXPECT_EQ(node["agentId"], "research_agent");
  EXPECT_EQ(value["edges"][0].size(), 3u);
  Json review = value["nodes"].back();
  EXPECT_EQ(review["requiredArtifacts"], Json::parse(R"(["ReviewAgentOutput", "LearningCandidates"])"));
  EXPECT_EQ(to_json_value(TorvaneTaskEdge{"a", "b", TorvaneTaskDependencyType::OptionalContext})["dependencyType"],
            "optional_context");
}

TEST(TorvaneOrchestrationRun, GoalsAndThePlan) {
  struct Case {
    Json payload;
    const char* goal;
  } cases[] = {
      {Json{{"goal", "   "}, {"task", " 任务 "}}, "任务"},
      {Json{{"goal", 3}, {"message", "消息"}}, "消息"},
  };
  for (const Case& c : cases) {
    auto plan = create_torvane_orchestration_run(c.payload);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->graph.goal, c.goal);
  }
  for (const Json& bad : {Json::object(), Json("goal"), Json{{"goal", ""}}}) {
    auto plan = create_torvane_orchestration_run(bad);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error(), "goal is required");
  }
  Json plan = to_json_value(*create_torvane_orchestration_run(Json{{"goal", "小红书图文"}}));
  EXPECT_EQ(plan.size(), 8u);
  EXPECT_EQ(plan["mode"], "team_orchestration_plan");
  EXPECT_EQ(plan["agentSpecs"].size(), 15u);
  EXPECT_EQ(plan["skillProfiles"].size(), 33u);
  EXPECT_EQ(plan["memoryScopes"].size(), 7u);
  EXPECT_EQ(plan["runId"].get<std::string>().rfind("torvane-run-", 0), 0u);
  EXPECT_EQ(plan["graph"]["nodes"].size(), 11u);
  EXPECT_EQ(plan["graph"]["edges"].size(), 14u);
}

TEST(TorvaneCatalog, AgentsSkillsAndScopes) {
  auto agents = torvane_agent_specs();
  ASSERT_EQ(agents.size(), 15u);
  EXPECT_EQ(variant_text(agents.front().id), "research_agent");
  EXPECT_EQ(variant_text(agents.back().id), "review_agent");
  auto skills = torvane_skill_profiles();
  ASSERT_EQ(skills.size(), 33u);
  std::set<std::string> skill_ids;
  for (const auto& s : skills) {
    skill_ids.insert(s.id);
    EXPECT_EQ(s.domain, s.id.substr(0, s.id.find('.')));
    EXPECT_EQ(to_json_value(s).size(), 9u);
  }
  EXPECT_EQ(skill_ids.size(), 33u);
  std::set<std::string> allowed;
  for (const auto& a : agents) {
    EXPECT_EQ(a.responsibilities.size(), 3u);
    EXPECT_EQ(to_json_value(a).size(), 7u);
    for (const auto& s : a.allowed_skills) {
      EXPECT_TRUE(skill_ids.count(s)) << s;
      allowed.insert(s);
    }
    for (const auto& scope : a.readable_memory_scopes) EXPECT_NE(scope, "execution");
  }
  EXPECT_EQ(allowed, skill_ids);
  EXPECT_EQ(torvane_memory_scopes().back(), "execution");
  EXPECT_TRUE(to_json_value(skills[0])["inputContract"].is_object());
  EXPECT_EQ(to_json_value(skills[1])["outputContract"], (Json{{"type", "object"}, {"description", "ClaimSet"}}));

  EXPECT_NE(torvane_skill_instruction("image.asset_match"), torvane_skill_instruction("media.asset_match"));
  std::string fallback =
      "Execute the named Torvane skill using the node input and return the declared structured output.";
  for (const char* id : {"media.asset_match", "XHS.topic_brief", " xhs.topic_brief", ""})
    EXPECT_EQ(torvane_skill_instruction(id), fallback) << id;
  Json registry = torvane_orchestration_registry();
  EXPECT_EQ(registry.size(), 4u);
  EXPECT_EQ(registry, torvane_orchestration_registry());
  EXPECT_EQ(json_compact_text(registry).rfind("{\"agents\":", 0), 0u);
}

TEST(TorvaneSchemas, NamedAndGeneric) {
  Json topic = torvane_json_schema("XhsTopicBrief");
  EXPECT_EQ(topic["properties"].size(), 9u);
  EXPECT_EQ(topic["required"].size(), 8u);
  for (const auto& r : topic["required"]) EXPECT_NE(r, "evidenceRefs");
  EXPECT_EQ(topic["properties"]["recommendedFormat"]["enum"].size(), 6u);
  EXPECT_EQ(topic["properties"]["recommendedFormat"]["enum"][0], "article_note");
  for (const char* name : {"xhsTopicBrief", " XhsTopicBrief", "XhsTopicBriefs", "", "TorvaneEvents", "MediaPlan"})
    EXPECT_EQ(torvane_json_schema(name), (Json{{"type", "object"}, {"description", name}})) << name;
  Json assets = torvane_json_schema("XhsImageAssets");
  EXPECT_FALSE(assets["properties"]["coverImage"].contains("required"));
  EXPECT_EQ(assets["properties"]["coverImage"]["properties"]["usage"]["enum"], Json::array({"cover"}));
  EXPECT_EQ(assets["required"], Json::parse(R"(["pages", "missingAssets"])"));
  Json review = torvane_json_schema("ReviewAgentOutput");
  EXPECT_EQ(review["properties"]["suggestedPatches"], (Json{{"type", "array"}}));
  EXPECT_EQ(review["properties"]["qualityScore"], (Json{{"type", "object"}}));
  EXPECT_EQ(torvane_json_schema("XhsVisualBrief")["properties"]["images"]["items"]["properties"]["aspectRatio"],
            torvane_json_schema("XhsCarouselLayout")["properties"]["aspectRatio"]);
  Json publish = torvane_json_schema("PublishPackage");
  EXPECT_EQ(json_compact_text(publish).rfind("{\"properties\":{\"body\":", 0), 0u);
  EXPECT_EQ(publish["required"], Json::parse(R"(["titleOptions", "coverOptions", "body", "hashtags", "checklist"])"));
  Json changed = torvane_json_schema("PublishPackage");
  changed["type"] = "x";
  EXPECT_EQ(torvane_json_schema("PublishPackage"), publish);
  EXPECT_EQ(torvane_json_schema("XhsNoteArchitecture")["properties"]["imagePlan"]["items"]["required"].size(), 4u);
}

TEST(TorvaneOrchestrationChannels, PlanAndRegistryThroughTheProgram) {
  testing::TempEnv env;
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json plan = testing::reply_value(app.invoke(1, "torvane:orchestration-plan", Json{{"goal", "小红书图文"}}));
  Json registry = testing::reply_value(app.invoke(2, "torvane:orchestration-registry", Json("ignored")));
  Json refused = app.invoke(3, "torvane:orchestration-plan", Json::object());
  ASSERT_EQ(app.finish(), 0);
  EXPECT_EQ(plan["graph"]["nodes"].size(), 11u);
  EXPECT_EQ(plan["graph"]["edges"].size(), 14u);
  EXPECT_EQ(registry["agents"].size(), 15u);
  EXPECT_EQ(registry["skills"].size(), 33u);
  EXPECT_EQ(registry["memoryScopes"].size(), 7u);
  EXPECT_EQ(refused["error"], "goal is required");
}

}  // namespace
}  // namespace zarvo
