// The user's section drafts and learning-candidate decisions on a content
// project, on a real store: the payload checks, the drafts in the metadata,
// the candidate's status and the memory an acceptance appends.
#include "commands/torvane/project_sections.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/memory_records.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

struct SectionHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  explicit SectionHome(Json metadata = nullptr) {
    TorvaneProjectRecord project;
    project.id = "p1";
    project.goal = "写一篇笔记";
    project.updated_at = "1";
    project.metadata = std::move(metadata);
    project.learning_candidates = {
        "plain text",
        Json{{"id", "  c1 "}, {"statement", " 多用清单 "}, {"confidence", 0.8}, {"extra", "kept"}},
        Json{{"id", "c2"}, {"scope", ""}, {"confidence", "high"}},
        Json{{"id", "c3"}},
    };
    EXPECT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_torvane_state(store).projects.push_back(project);
      return true;
    }));
  }
  TorvaneProjectRecord project() {
    TorvaneProjectRecord found;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& store) { found = store_torvane_state(store).projects.at(0); }));
    return found;
  }
  std::vector<UserMemoryRecord> memories() {
    std::vector<UserMemoryRecord> found;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& store) { found = store_list<UserMemoryRecord>(store); }));
    return found;
  }
};

TEST(ProjectSections, PayloadChecksComeFirstAndInOrder) {
  SectionHome home;
  struct Case {
    Json payload;
    const char* error;
  } sections[] = {
      {Json{{"projectId", "   "}, {"sectionId", "Brief"}}, "projectId is required"},
      {Json{{"projectId", "p1"}, {"content", "x"}}, "sectionId is required"},
      {Json{{"projectId", "p1"}, {"sectionId", "script"}, {"content", "   "}}, "content is required"},
      {Json{{"projectId", "p1"}, {"sectionId", "Script"}, {"content", "x"}}, "sectionId is not supported"},
      {Json{{"projectId", "p1"}, {"sectionId", "hashtags"}, {"content", "x"}}, "sectionId is not supported"},
      {Json{{"projectId", "nobody"}, {"sectionId", "script"}, {"content", "x"}}, "Torvane project not found"},
  };
  for (const Case& c : sections) {
    Result<Json> answer = project_section_update_channel(*home.state, c.payload);
    ASSERT_FALSE(answer) << c.payload.dump();
    EXPECT_EQ(answer.error(), c.error) << c.payload.dump();
  }
  Case candidates[] = {
      {Json{{"candidateId", "c1"}}, "projectId is required"},
      {Json{{"projectId", "p1"}, {"candidateId", " "}}, "candidateId is required"},
      {Json{{"projectId", "p1"}, {"candidateId", "c1"}, {"status", "Accepted"}},
       "status must be accepted, rejected, or pending"},
      {Json{{"projectId", "nobody"}, {"candidateId", "c1"}}, "Torvane project not found"},
      {Json{{"projectId", "p1"}, {"candidateId", "c9"}}, "learning candidate not found"},
  };
  for (const Case& c : candidates) {
    Result<Json> answer = learning_candidate_update_channel(*home.state, c.payload);
    ASSERT_FALSE(answer) << c.payload.dump();
    EXPECT_EQ(answer.error(), c.error) << c.payload.dump();
  }
  EXPECT_EQ(home.project().updated_at, "1");
  EXPECT_TRUE(home.memories().empty());
}

TEST(ProjectSections, DraftsReplacePerSection) {
  for (Json metadata : {Json(nullptr), Json::array()}) {
    SectionHome home(metadata);
    Result<Json> first =
        project_section_update_channel(*home.state,
                                       Json{{"projectId", "p1"}, {"sectionId", "script"}, {"content", "  第一版 "}});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["sectionId"], "script");
    TorvaneProjectRecord project = home.project();
    EXPECT_EQ((*first)["project"], record_to_value(project));
    ASSERT_EQ(project.metadata.size(), 1u) << project.metadata.dump();
    const Json& draft = project.metadata["sectionDrafts"]["script"];
    EXPECT_EQ(draft["content"], "第一版");
    EXPECT_EQ(draft["source"], "user_edit");
    EXPECT_EQ(draft["updatedAt"], project.updated_at);

    ASSERT_TRUE(project_section_update_channel(*home.state,
                                               Json{{"projectId", "p1"}, {"sectionId", "media"}, {"content", "镜头"}}));
    ASSERT_TRUE(
        project_section_update_channel(*home.state,
                                       Json{{"projectId", "p1"}, {"sectionId", "script"}, {"content", "第二版"}}));
    const Json drafts = home.project().metadata["sectionDrafts"];
    EXPECT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts["script"]["content"], "第二版");
    EXPECT_EQ(drafts["media"]["content"], "镜头");
  }
}

TEST(ProjectSections, AcceptedCandidatesBecomeMemories) {
  SectionHome home;
  Result<Json> accepted =
      learning_candidate_update_channel(*home.state, Json{{"projectId", "p1"}, {"candidateId", "c1"}});
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ((*accepted)["candidate"]["status"], "accepted");
  EXPECT_EQ((*accepted)["candidate"]["extra"], "kept");
  TorvaneProjectRecord project = home.project();
  EXPECT_EQ(project.learning_candidates[1], (*accepted)["candidate"]);
  EXPECT_EQ((*accepted)["project"], record_to_value(project));

  std::vector<UserMemoryRecord> memories = home.memories();
  ASSERT_EQ(memories.size(), 1u);
  const UserMemoryRecord& memory = memories[0];
  EXPECT_TRUE(memory.id.starts_with("memory-")) << memory.id;
  EXPECT_EQ(memory.content, "多用清单");
  EXPECT_EQ(memory.type, "torvane_learning");
  EXPECT_EQ(memory.tags, (std::vector<std::string>{"torvane", "learning"}));
  EXPECT_EQ(memory.scope, "project");
  EXPECT_EQ(memory.space_id, "default");
  EXPECT_EQ(memory.project_id, "p1");
  EXPECT_EQ(memory.session_id, std::nullopt);
  EXPECT_EQ(memory.confidence, 0.8);
  EXPECT_EQ(memory.status, "active");
  EXPECT_EQ(memory.revision, 1);
  EXPECT_EQ(memory.updated_at, std::nullopt);
  EXPECT_EQ(memory.source, (Json{{"kind", "torvane_learning_candidate"},
                                 {"projectId", "p1"},
                                 {"candidateId", "c1"},
                                 {"candidate", (*accepted)["candidate"]}}));

  ASSERT_TRUE(
      learning_candidate_update_channel(*home.state,
                                        Json{{"projectId", "p1"}, {"candidateId", "c2"}, {"status", "accepted"}}));
  ASSERT_TRUE(
      learning_candidate_update_channel(*home.state,
                                        Json{{"projectId", "p1"}, {"candidateId", "c2"}, {"status", "accepted"}}));
  ASSERT_TRUE(
      learning_candidate_update_channel(*home.state,
                                        Json{{"projectId", "p1"}, {"candidateId", "c2"}, {"status", "rejected"}}));
  ASSERT_TRUE(
      learning_candidate_update_channel(*home.state,
                                        Json{{"projectId", "p1"}, {"candidateId", "c3"}, {"status", "pending"}}));
  memories = home.memories();
  ASSERT_EQ(memories.size(), 3u);
  EXPECT_NE(memories[1].id, memories[2].id);
  EXPECT_EQ(memories[1].content, "Torvane learning candidate accepted");
  EXPECT_EQ(memories[1].scope, "");
  EXPECT_EQ(memories[1].confidence, std::nullopt);
  EXPECT_EQ(home.project().learning_candidates[2]["status"], "rejected");
  EXPECT_EQ(home.project().learning_candidates[3]["status"], "pending");
}

}  // namespace
}  // namespace zarvo
