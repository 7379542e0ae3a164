// The export procedure of a content project on a real store and workspace:
// the folders, the files as the layouts give them, the export entries, the
// answers and the failures.
#include "commands/torvane/project_exports.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/torvane/project_outputs.h"
#include "commands/torvane/review_report.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct ExportHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path root = *workspace_root(*state);

  void plant(TorvaneProjectRecord project) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_torvane_state(store).projects.push_back(project);
      return true;
    }));
  }
  TorvaneProjectRecord project(const std::string& id) {
    TorvaneProjectRecord found;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& store) {
      for (const TorvaneProjectRecord& p : store_torvane_state(store).projects)
        if (p.id == id) found = p;
    }));
    return found;
  }
};

TorvaneProjectRecord planted_project(Json metadata = nullptr) {
  TorvaneProjectRecord project;
  project.id = "Note Project:1";
  project.goal = "写一篇笔记";
  project.updated_at = "1";
  project.metadata = std::move(metadata);
  return project;
}

TEST(ProjectExports, TheFourExportsWriteRecordAndAnswer) {
  ExportHome home;
  home.plant(planted_project(Json::array()));
  struct Case {
    Result<Json> (*channel)(AppState&, const Json&);
    const char* folder;
    const char* metadata_key;
    const char* object_key;
    std::vector<std::pair<std::string, std::string>> files;  // answer key, file name
  } cases[] = {
      {export_review_report,
       "review-reports",
       "reviewReportExports",
       "report",
       {{"jsonPath", "review-report.json"}, {"markdownPath", "review-report.md"}}},
      {export_publish_package,
       "publish-packages",
       "publishPackageExports",
       "package",
       {{"jsonPath", "publish-package.json"},
        {"markdownPath", "publish-package.md"},
        {"coverBriefPath", "cover-brief.md"}}},
      {export_xhs_package,
       "xhs-packages",
       "xhsPackageExports",
       "package",
       {{"jsonPath", "xhs-package.json"},
        {"markdownPath", "xhs-package.md"},
        {"layoutPath", "carousel-layout.json"},
        {"imageManifestPath", "image-manifest.json"}}},
      {handle_media_plan_export,
       "media-plans",
       "mediaPlanExports",
       "plan",
       {{"path", "media-plan.json"}, {"concatPath", "rough-cut.ffconcat"}, {"readmePath", "README.md"}}},
  };
  for (const Case& c : cases) {
    Result<Json> answer = c.channel(*home.state, Json{{"projectId", "  Note Project:1 "}});
    ASSERT_TRUE(answer) << c.folder << ": " << answer.error();
    const fs::path folder = home.root / "torvane" / c.folder / "note-project-1";
    EXPECT_EQ((*answer)["packagePath"], folder.string());
    EXPECT_EQ((*answer)["success"], true);
    std::vector<std::string> keys;
    for (auto it = answer->begin(); it != answer->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.size(), c.files.size() + 4) << answer->dump();
    for (const auto& [key, name] : c.files) {
      EXPECT_EQ((*answer)[key], (folder / name).string()) << key;
      EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    const std::string json_name = c.files[0].second;
    EXPECT_EQ(testing::read_file(folder / json_name), json_pretty_text((*answer)[c.object_key])) << json_name;

    const TorvaneProjectRecord stored = home.project("Note Project:1");
    EXPECT_EQ(record_to_value(stored), (*answer)["project"]);
    const Json& entries = stored.metadata[c.metadata_key];
    ASSERT_EQ(entries.size(), 1u) << c.metadata_key;
    EXPECT_EQ(entries[0]["createdAt"], stored.updated_at);
    EXPECT_EQ(entries[0]["schema"], (*answer)[c.object_key]["schema"]);
    EXPECT_EQ(entries[0]["packagePath"], folder.string());
    for (const auto& [key, name] : c.files) EXPECT_EQ(entries[0][key], (folder / name).string());
  }
  const fs::path review = home.root / "torvane" / "review-reports" / "note-project-1";
  EXPECT_EQ(testing::read_file(review / "review-report.md"),
            render_torvane_review_report_markdown(Json::parse(testing::read_file(review / "review-report.json"))));
  const fs::path xhs = home.root / "torvane" / "xhs-packages" / "note-project-1";
  EXPECT_EQ(testing::read_file(xhs / "carousel-layout.json"), "null");
  EXPECT_EQ(testing::read_file(xhs / "image-manifest.json"), "null");
  const fs::path media = home.root / "torvane" / "media-plans" / "note-project-1";
  EXPECT_EQ(testing::read_file(media / "rough-cut.ffconcat"), "ffconcat version 1.0\n");

  // Another export of a kind writes the same files and adds an entry.
  ASSERT_TRUE(handle_media_plan_export(*home.state, Json{{"projectId", "Note Project:1"}}));
  const TorvaneProjectRecord stored = home.project("Note Project:1");
  EXPECT_EQ(stored.metadata["mediaPlanExports"].size(), 2u);
  EXPECT_EQ(stored.metadata["reviewReportExports"].size(), 1u);
}

TEST(ProjectExports, Failures) {
  ExportHome home;
  TorvaneProjectRecord project = planted_project(Json{{"mediaPlanExports", "not a list"}});
  home.plant(project);
  for (Json payload : {Json::object(), Json{{"projectId", "   "}}, Json{{"projectId", 3}}, Json{{"project_id", "x"}}}) {
    for (auto channel : {export_review_report, export_publish_package, export_xhs_package, handle_media_plan_export}) {
      Result<Json> answer = channel(*home.state, payload);
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), "projectId is required");
    }
  }
  for (const char* folder : {"review-reports", "publish-packages", "xhs-packages", "media-plans"}) {
    EXPECT_FALSE(fs::exists(home.root / "torvane" / folder)) << folder;
  }

  // An unknown project: no slug folder of the three prepared kinds is made;
  // the media plan makes only "media-plans".
  using Channel = Result<Json> (*)(AppState&, const Json&);
  const std::pair<Channel, const char*> prepared[] = {{export_review_report, "review-reports"},
                                                      {export_publish_package, "publish-packages"},
                                                      {export_xhs_package, "xhs-packages"}};
  for (auto [channel, folder] : prepared) {
    Result<Json> answer = channel(*home.state, Json{{"projectId", "nobody"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Torvane project not found");
    EXPECT_FALSE(fs::exists(home.root / "torvane" / folder / "nobody")) << folder;
  }
  Result<Json> media = handle_media_plan_export(*home.state, Json{{"projectId", "nobody"}});
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error(), "Torvane project not found");
  EXPECT_TRUE(fs::is_empty(home.root / "torvane" / "media-plans"));

  // A file that cannot be written fails the export and records nothing.
  fs::create_directories(home.root / "torvane" / "media-plans" / "note-project-1" / "README.md");
  Result<Json> blocked = handle_media_plan_export(*home.state, Json{{"projectId", "Note Project:1"}});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(home.project("Note Project:1"), project);

  fs::remove(home.root / "torvane" / "media-plans" / "note-project-1" / "README.md");
  ASSERT_TRUE(handle_media_plan_export(*home.state, Json{{"projectId", "Note Project:1"}}));
  EXPECT_EQ(home.project("Note Project:1").metadata["mediaPlanExports"].size(), 1u);
}

}  // namespace
}  // namespace zarvo
