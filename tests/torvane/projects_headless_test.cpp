// A content project driven through `zarvo --headless`: a planted project's
// four exports and its rough cut with a fake ffmpeg first on PATH, a clip
// outside the workspace refused, a section draft and an accepted candidate's
// memory kept in the saved store, and an orchestration run refused without
// the user's confirmation and created with it.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "agent_host/fake_program.h"
#include "records/collab_records.h"
#include "records/memory_records.h"
#include "records/runtime_records.h"
#include "records/torvane_records.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TorvaneProjectRecord planted_project(std::string id, const fs::path& clip) {
  TorvaneProjectRecord project;
  project.id = std::move(id);
  project.goal = "介绍手冲咖啡";
  project.updated_at = "5";
  project.learning_candidates = {Json{{"id", "c1"}, {"statement", "多用清单"}, {"confidence", 0.7}}};
  project.metadata = Json{
      {"orchestrationOutputs",
       {{{"roleId", "copy_agent"},
         {"artifact", json_compact_text(Json{{"titles", {"第一杯手冲"}}, {"body", "零风险入门"}})}},
        {{"roleId", "media_agent"},
         {"artifact", json_compact_text(Json{{"matchedAssets", {{{"path", clip.string()}, {"duration", 3}}}}})}}}}};
  return project;
}

TEST(TorvaneProjectsHeadless, ExportsRenderSectionsCandidatesAndRuns) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::FakeProgram ffmpeg(env, "ffmpeg",
                              "for arg in \"$@\"; do echo \"$arg\"; last=$arg; done\n"
                              "printf 'video' > \"$last\"\n");
  const fs::path outside = env.root() / "outside.mp4";
  testing::write_file(outside, "not in the workspace");
  fs::path root;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    root = active_space_workspace_root(store.settings, store.active_space_id).value();
    testing::write_file(root / "media" / "clip.mp4", "clip");
    store.torvane_state.projects = {planted_project("coffee", root / "media" / "clip.mp4"),
                                    planted_project("stray", outside)};
  });

  testing::HeadlessSession app(ZARVO_PROGRAM);
  const Json coffee{{"projectId", "coffee"}};
  Json review = testing::reply_value(app.invoke(1, "torvane:review-report-export", coffee));
  Json publish = testing::reply_value(app.invoke(2, "torvane:publish-package-export", coffee));
  Json xhs = testing::reply_value(app.invoke(3, "torvane:xhs-package-export", coffee));
  Json media = testing::reply_value(app.invoke(4, "torvane:media-plan-export", coffee));
  Json render = testing::reply_value(app.invoke(5, "torvane:media-plan-render", coffee));
  Json refused = app.invoke(6, "torvane:media-plan-render", Json{{"projectId", "stray"}});
  Json draft = testing::reply_value(
      app.invoke(7, "torvane:project-section-update",
                 Json{{"projectId", "coffee"}, {"sectionId", "publish"}, {"content", " 发布稿 "}}));
  Json candidate = testing::reply_value(
      app.invoke(8, "torvane:learning-candidate-update", Json{{"projectId", "coffee"}, {"candidateId", "c1"}}));
  Json unconfirmed = app.invoke(9, "torvane:orchestration-create-run", Json{{"goal", "小红书图文，介绍手冲咖啡"}});
  Json created = testing::reply_value(
      app.invoke(10, "torvane:orchestration-create-run",
                 Json{{"goal", "小红书图文，介绍手冲咖啡"}, {"userConfirmedTeamPlan", true}, {"projectId", "coffee"}}));
  ASSERT_EQ(app.finish(), 0);

  const fs::path torvane = root / "torvane";
  EXPECT_EQ(review["markdownPath"], (torvane / "review-reports" / "coffee" / "review-report.md").string());
  EXPECT_EQ(testing::read_file(torvane / "publish-packages" / "coffee" / "cover-brief.md").substr(0, 21),
            "# Torvane Cover Brief");
  EXPECT_EQ(publish["coverBriefPath"], (torvane / "publish-packages" / "coffee" / "cover-brief.md").string());
  EXPECT_EQ(xhs["package"]["deterministicCompliance"]["blockingIssues"][0]["term"], "零风险");
  EXPECT_EQ(xhs["package"]["deterministicCompliance"]["approved"], false);
  EXPECT_EQ(testing::read_file(torvane / "media-plans" / "coffee" / "rough-cut.ffconcat"),
            "ffconcat version 1.0\nfile '" + (root / "media" / "clip.mp4").string() + "'\nduration 3.000\n");
  EXPECT_EQ(media["plan"]["matchedAssets"].size(), 1u);

  const fs::path output = torvane / "media-plans" / "coffee" / "rough-cut.mp4";
  EXPECT_EQ(render["path"], output.string());
  EXPECT_EQ(render["sizeBytes"], 5);
  EXPECT_EQ(testing::read_file(output), "video");
  EXPECT_EQ(refused.value("error", ""), "rough-cut.ffconcat references files outside the workspace: " + outside.string())
      << refused.dump();
  // ffmpeg ran for the project inside the workspace, writing the output
  // file made for it through its descriptor.
  const std::string ran = render["ffmpeg"].value("stdout", "");
  EXPECT_NE(ran.find("-c\ncopy\n-f\nmp4\n/proc/self/fd/"), std::string::npos) << ran;
  EXPECT_EQ(ran.find("stray"), std::string::npos);

  EXPECT_EQ(draft["project"]["metadata"]["sectionDrafts"]["publish"]["content"], "发布稿");
  EXPECT_EQ(candidate["candidate"]["status"], "accepted");
  EXPECT_EQ(unconfirmed.value("error", ""),
            "创建 team 前必须先向用户列出团队成员和分工，并等待用户明确确认。确认后再传入 userConfirmedTeamPlan=true。")
      << unconfirmed.dump();
  EXPECT_EQ(created["task"]["metadata"]["projectId"], "coffee");
  EXPECT_FALSE(created["snapshot"]["members"].empty());

  AppStore saved = load_app_store(env.app_data() / "zarvo-state.json");
  const TorvaneProjectRecord& project = saved.torvane_state.projects.at(0);
  EXPECT_EQ(project.id, "coffee");
  EXPECT_EQ(project.metadata["sectionDrafts"]["publish"]["content"], "发布稿");
  EXPECT_EQ(project.metadata["reviewReportExports"].size(), 1u);
  EXPECT_EQ(project.metadata["mediaPlanRenders"].size(), 1u);
  EXPECT_EQ(project.artifacts.size(), 1u);
  EXPECT_EQ(project.learning_candidates.at(0)["status"], "accepted");
  std::vector<UserMemoryRecord> learned;
  for (const UserMemoryRecord& memory : saved.memories)
    if (memory.type == "torvane_learning") learned.push_back(memory);
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0].content, "多用清单");
  EXPECT_EQ(learned[0].project_id, "coffee");
  EXPECT_EQ(learned[0].confidence, 0.7);
  int runs = 0;
  for (const RuntimeTask& task : saved.runtime_tasks) runs += task.task_type == "torvane_orchestration";
  EXPECT_EQ(runs, 1);
  const std::string session_id = created["sessionId"];
  int teams = 0;
  for (const CollabSessionRecord& session : saved.collab_sessions) teams += session.id == session_id;
  EXPECT_EQ(teams, 1);
}

// Exports for projects the store does not hold make no folder before they
// are refused.
TEST(TorvaneProjectsHeadless, UnknownProjectsLeaveNoExportFolders) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  fs::path root;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    root = active_space_workspace_root(store.settings, store.active_space_id).value();
    store.torvane_state.projects = {planted_project("coffee", root / "media" / "clip.mp4")};
  });
  const std::vector<std::string> hostile = {"nope", "../escape", "a/b/c", "..", "x\\y", "🙂"};
  testing::HeadlessSession app(ZARVO_PROGRAM);
  int id = 1;
  for (const char* channel :
       {"torvane:review-report-export", "torvane:publish-package-export", "torvane:xhs-package-export"}) {
    for (const std::string& project : hostile) {
      Json refused = app.invoke(id++, channel, Json{{"projectId", project}});
      EXPECT_NE(refused.dump().find("Torvane project not found"), std::string::npos) << channel << " " << project;
    }
  }
  ASSERT_EQ(app.finish(), 0);
  for (const char* folder : {"review-reports", "publish-packages", "xhs-packages"}) {
    std::error_code ec;
    const fs::path made = root / "torvane" / folder;
    EXPECT_TRUE(!fs::exists(made, ec) || fs::is_empty(made, ec)) << made;
  }
}

}  // namespace
}  // namespace zarvo
