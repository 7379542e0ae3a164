// The Torvane view's 项目 tab in the real window under Xvfb, on a planted
// content project with a fake ffmpeg first on PATH: outputs, a section
// draft, 采纳/拒绝 of learning candidates, the four exports and the rough cut
// with a written file opened in the file panel, and 编排 from a goal to the
// confirmed team.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "agent_host/fake_program.h"
#include "records/memory_records.h"
#include "records/runtime_records.h"
#include "records/torvane_records.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(TorvaneWindow, ProjectsTabExportsRenderAndOrchestration) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::FakeProgram ffmpeg(env, "ffmpeg", "for arg in \"$@\"; do last=$arg; done\nprintf 'video' > \"$last\"\n");
  fs::path root;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    root = active_space_workspace_root(store.settings, store.active_space_id).value();
    testing::write_file(root / "media" / "clip.mp4", "clip");
    TorvaneProjectRecord project;
    project.id = "coffee";
    project.goal = "介绍手冲咖啡";
    project.status = "completed";
    project.updated_at = "5";
    project.learning_candidates = {Json{{"id", "c1"}, {"statement", "多用清单"}, {"status", "pending"}},
                                   Json{{"id", "c2"}, {"statement", "少用感叹号"}, {"status", "pending"}}};
    project.metadata =
        Json{{"orchestrationOutputs",
              {{{"roleId", "review_agent"},
                {"summary", "可以发布"},
                {"artifact", json_compact_text(Json{{"summary", "结构清楚"}, {"qualityScore", 88}})}},
               {{"roleId", "media_agent"},
                {"summary", "素材齐了"},
                {"artifact",
                 json_compact_text(Json{
                     {"timelinePlan", {{{"path", (root / "media" / "clip.mp4").string()}, {"duration", 2}}}}})}}}}};
    store.torvane_state.projects = {project};
  });

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=torvane-projects");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Torvane view is not checked";
  Json& p = result["projects"];
  EXPECT_EQ(p["roles"], Json::array({"review_agent", "media_agent"})) << line;
  EXPECT_EQ(p["draft"], "窗口里写的脚本") << line;
  EXPECT_EQ(p["draftNotice"], "已保存 script 草稿") << line;
  EXPECT_EQ(p["accepted"], "已采纳") << line;
  EXPECT_EQ(p["candidatesNotice"], "已采纳，已记入长期记忆") << line;
  EXPECT_EQ(p["rejected"], "已拒绝") << line;
  const fs::path torvane = root / "torvane";
  EXPECT_EQ(p["exports"]["导出审稿报告"],
            Json::array({(torvane / "review-reports" / "coffee" / "review-report.json").string(),
                         (torvane / "review-reports" / "coffee" / "review-report.md").string()}))
      << line;
  EXPECT_EQ(p["exports"]["导出发布包"].size(), 3u) << line;
  EXPECT_EQ(p["exports"]["导出小红书包"].size(), 4u) << line;
  EXPECT_EQ(p["exports"]["导出媒体计划"].size(), 3u) << line;
  EXPECT_EQ(p["exports"]["渲染粗剪"], Json::array({(torvane / "media-plans" / "coffee" / "rough-cut.mp4").string()}))
      << line;
  EXPECT_EQ(p["exportsNotice"], "渲染粗剪完成") << line;
  EXPECT_EQ(p["panelTitle"], "review-report.md") << line;
  EXPECT_NE(p["panelText"].get<std::string>().find("结构清楚"), std::string::npos) << line;
  EXPECT_FALSE(p["members"].empty()) << line;
  EXPECT_GT(p["steps"].get<int>(), 0) << line;
  ASSERT_EQ(p["created"].size(), 5u) << line;
  EXPECT_EQ(p["created"][3], std::to_string(p["members"].size())) << line;
  EXPECT_EQ(p["orchestrationNotice"], "团队已创建，任务等待运行") << line;

  EXPECT_EQ(testing::read_file(torvane / "media-plans" / "coffee" / "rough-cut.mp4"), "video");
  AppStore saved = load_app_store(env.app_data() / "zarvo-state.json");
  ASSERT_EQ(saved.torvane_state.projects.size(), 1u);
  const TorvaneProjectRecord& project = saved.torvane_state.projects[0];
  EXPECT_EQ(project.metadata.value("/sectionDrafts/script/content"_json_pointer, ""), "窗口里写的脚本")
      << project.metadata.dump();
  EXPECT_EQ(project.artifacts.size(), 1u);
  int learned = 0;
  for (const UserMemoryRecord& memory : saved.memories) learned += memory.type == "torvane_learning";
  EXPECT_EQ(learned, 1);
  int runs = 0;
  for (const RuntimeTask& task : saved.runtime_tasks) runs += task.task_type == "torvane_orchestration";
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zarvo
