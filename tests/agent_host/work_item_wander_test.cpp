// Tests of completed work items, wander digests, exploration source records
// and the prompt list lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_host/wander_texts.h"
#include "helpers/work_item.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

TEST(WorkItem, IsDoneAndUnscheduled) {
  WorkItemRecord item =
      new_work_item_record("image-generation", "Cover", std::string("made"), std::nullopt, Json{{"a", 1}}, 2);
  EXPECT_EQ(item.id.rfind("work-", 0), 0u);
  EXPECT_EQ(item.id.substr(5).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(item.title, "Cover");
  EXPECT_EQ(item.summary, "made");
  EXPECT_FALSE(item.description.has_value());
  EXPECT_EQ(item.status, "done");
  EXPECT_EQ(item.effective_status, "done");
  EXPECT_EQ(item.type, "image-generation");
  EXPECT_EQ(item.priority, 2);
  EXPECT_TRUE(item.blocked_by.empty());
  EXPECT_EQ(item.refs, WorkRefsRecord{});
  EXPECT_EQ(item.schedule, WorkScheduleRecord{});
  EXPECT_EQ(item.schedule.mode, "none");
  EXPECT_EQ(item.metadata, (Json{{"a", 1}}));
  EXPECT_EQ(item.completed_at, item.created_at);
  // Items made in one millisecond still get ids of their own.
  WorkItemRecord next = new_work_item_record("image-generation", "Cover", std::nullopt, std::nullopt, nullptr, 2);
  EXPECT_NE(next.id, item.id);
  EXPECT_EQ(item.updated_at, item.created_at);
}

TEST(WanderDigest, NumbersItemsAndCutsContent) {
  EXPECT_EQ(wander_items_digest({}), "");
  EXPECT_EQ(wander_items_digest({Json{{"title", "A"}, {"type", "video"}, {"content", "x"}}, Json::object()}),
            "Item 1:\nTitle: A\nType: video\nContent Summary: x...\n\n"
            "Item 2:\nTitle: Untitled\nType: note\nContent Summary: ...");
  std::string long_content;
  for (int i = 0; i < 800; ++i) long_content += "字";
  std::string cut;
  for (int i = 0; i < 500; ++i) cut += "字";
  EXPECT_EQ(wander_items_digest({Json{{"title", 5}, {"type", ""}, {"content", long_content}}}),
            "Item 1:\nTitle: Untitled\nType: \nContent Summary: " + cut + "...");
  EXPECT_EQ(wander_items_digest({Json{{"title", ""}}}), "Item 1:\nTitle: \nType: note\nContent Summary: ...");
}

TEST(ExplorationSource, WorkspacePathsAndRules) {
  struct Case {
    std::string root;
    std::optional<std::string> folder;
    std::string fallback;
    std::string workspace_path;
  };
  const std::vector<Case> cases = {
      {"knowledge/docs", "C:\\Users\\me\\.zarvo\\spaces\\s1\\knowledge\\docs\\report-1", "", "knowledge/docs/report-1"},
      {"knowledge/docs", "/home/me/.zarvo/spaces/s1/knowledge/docs/report-1/", "", "knowledge/docs/report-1"},
      {"knowledge/docs", "knowledge/docs/report-1", "", "knowledge/docs/report-1"},
      {"knowledge/docs", "knowledge/docs", "", "knowledge/docs"},
      {"knowledge/docs", "D:\\x\\knowledge\\docs", "", "knowledge/docs"},
      {"/knowledge/youtube/", std::nullopt, "abc", "knowledge/youtube/abc"},
      {"knowledge/youtube", std::nullopt, "  ", "knowledge/youtube"},
      {"knowledge/youtube", "/elsewhere/v1", "/abc/", "knowledge/youtube/abc"},
      {"", "/elsewhere/v1", "abc", "abc"},
  };
  for (const Case& c : cases) {
    Json record = exploration_source_record(
        {"document-source", "document", c.root, c.folder, c.fallback, "hint", {}, "Title", std::nullopt});
    EXPECT_EQ(record["workspacePath"], c.workspace_path) << c.root << " " << c.folder.value_or("-");
  }
  testing::TempEnv env;
  Json record = exploration_source_record({"youtube-video",
                                           "youtube",
                                           "knowledge/youtube",
                                           env.root().string(),
                                           "",
                                           "hint",
                                           {" meta.json ", "", "meta.json", "transcript"},
                                           "T",
                                           std::string("https://example.invalid/v")});
  EXPECT_EQ(record, (Json{{"kind", "youtube-video"},
                          {"sourceType", "youtube"},
                          {"storageRoot", "knowledge/youtube"},
                          {"folderPath", env.root().string()},
                          {"workspacePath", "knowledge/youtube"},
                          {"explorationHint", "hint"},
                          {"namingRules", {"meta.json", "transcript"}},
                          {"displayTitle", "T"},
                          {"sourceUrl", "https://example.invalid/v"},
                          {"exists", true}}));
  Json missing = exploration_source_record({"k", "t", "r", std::nullopt, "", "", {}, "", std::nullopt});
  EXPECT_EQ(missing["exists"], false);
  EXPECT_TRUE(missing["folderPath"].is_null());
  EXPECT_TRUE(missing["sourceUrl"].is_null());
}

TEST(PromptLines, SampleFilesAndRecentResults) {
  EXPECT_EQ(sample_file_line("C:\\docs\\a.md"), "样例文件：C:/docs/a.md");
  EXPECT_EQ(sample_file_line("/home/me/a.md"), "样例文件：/home/me/a.md");
  EXPECT_EQ(recent_tool_result_line("workspace", "ok", Json{{"action", "read"}}), "- workspace · read：ok");
  EXPECT_EQ(recent_tool_result_line("workspace", "ok", Json::object()), "- workspace：ok");
  EXPECT_EQ(recent_tool_result_line("workspace", "ok", Json{{"action", "  "}}), "- workspace：ok");
}

}  // namespace
}  // namespace zarvo
