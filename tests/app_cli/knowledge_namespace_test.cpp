// The knowledge namespace: the three listings, and the store search with its
// query sources, lower-casing, limits and snippets.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "records/knowledge_records.h"
#include "app_state/app_store.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/knowledge_namespace.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class Knowledge : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
      std::vector<KnowledgeNoteRecord> notes;
      for (int i = 0; i < 12; ++i) {
        KnowledgeNoteRecord note;
        note.id = "n" + std::to_string(i);
        note.title = "Note " + std::to_string(i);
        note.content = "line one\nline two";
        if (i == 0) note.source_url = "https://example.invalid/n0";
        if (i == 1) note.transcript = "only in the Tea Time transcript";
        if (i == 2) note.content = std::string(300 * 3, 'x');
        if (i == 3) {
          note.content.clear();
          for (int k = 0; k < 300; ++k) note.content += "茶";
        }
        notes.push_back(note);
      }
      store_list<KnowledgeNoteRecord>(store) = notes;
      YoutubeVideoRecord video;
      video.id = "v1";
      video.title = "Video";
      video.description = "desc";
      video.subtitle_content = "subtitles mention Kettle";
      video.video_url = "https://example.invalid/v1";
      store_list<YoutubeVideoRecord>(store) = {video};
      return true;
    }));
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json&) -> std::optional<Result<Json>> {
          sent.emplace_back(channel);
          if (channel == failing) return Result<Json>(Error{"boom " + std::string(channel)});
          return Result<Json>(Json{{"from", std::string(channel)}});
        });
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }
  Result<Json> run(const std::string& command, const Json& payload = Json::object()) {
    InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
    return dispatch_app_cli_domain(ctx, command, payload);
  }
  std::vector<std::string> ids(const std::string& command, const Json& payload = Json::object()) {
    auto r = run(command, payload);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    std::vector<std::string> out;
    if (r.ok())
      for (const Json& hit : r.value()["results"]) out.push_back(hit["id"]);
    return out;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  std::vector<std::string> sent;
  std::string failing;
};

TEST_F(Knowledge, ListJoinsTheThreeListingsAndStopsAtTheFirstFailure) {
  auto r = run("knowledge list");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), (Json{{"documentSources", {{"from", "knowledge:docs:list"}}},
                             {"notes", {{"from", "knowledge:list"}}},
                             {"youtube", {{"from", "knowledge:list-youtube"}}}}));
  sent.clear();
  failing = "knowledge:list-youtube";
  auto failed = run("knowledge list");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "boom knowledge:list-youtube");
  EXPECT_EQ(sent, (std::vector<std::string>{"knowledge:list", "knowledge:list-youtube"}));
  failing = "knowledge:list";
  auto search = run("knowledge search tea");
  ASSERT_FALSE(search.ok());
  EXPECT_EQ(search.error(), "boom knowledge:list");
}

TEST_F(Knowledge, SearchQueriesAndLimits) {
  struct Case {
    const char* command;
    Json payload;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"knowledge search", Json::object(), {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}},
      {"knowledge search Tea Time", Json::object(), {"n1"}},
      {"knowledge search --q KETTLE", Json::object(), {"v1"}},
      {"knowledge search --query kettle", Json{{"query", "tea"}}, {"v1"}},
      {"knowledge search", Json{{"query", "  Tea  "}}, {"n1"}},
      {"knowledge search --limit 0", Json::object(), {"n0"}},
      {"knowledge search", Json{{"limit", 7.5}}, {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.command, c.payload), c.ids) << c.command << " " << c.payload.dump();
  const std::vector<std::string> most = ids("knowledge search --limit 500");
  ASSERT_EQ(most.size(), 13u);
  EXPECT_EQ(most.back(), "v1");
}

TEST_F(Knowledge, HitsAndSnippets) {
  auto r = search_knowledge_store(*state, "", 20);
  ASSERT_TRUE(r.ok());
  const Json& hits = r.value()["results"];
  EXPECT_EQ(hits[0], (Json{{"id", "n0"},
                           {"kind", "note"},
                           {"snippet", "line one line two"},
                           {"sourceUrl", "https://example.invalid/n0"},
                           {"title", "Note 0"}}));
  EXPECT_EQ(hits[1]["sourceUrl"], nullptr);
  EXPECT_EQ(hits[2]["snippet"].get<std::string>().size(), 220u);
  std::string tea;
  for (int k = 0; k < 220; ++k) tea += "茶";
  EXPECT_EQ(hits[3]["snippet"], tea);
  EXPECT_EQ(hits[12], (Json{{"id", "v1"},
                            {"kind", "youtube"},
                            {"snippet", "desc"},
                            {"title", "Video"},
                            {"videoUrl", "https://example.invalid/v1"}}));
  // Only the stored side is lower-cased here.
  EXPECT_TRUE(search_knowledge_store(*state, "Kettle", 20).value()["results"].empty());
  state->store->mark_broken();
  EXPECT_EQ(search_knowledge_store(*state, "", 20).error(), "状态锁已损坏");
}

TEST_F(Knowledge, BadOptionsAndVerbs) {
  EXPECT_EQ(run("knowledge foo --").error(), "invalid empty option");
  EXPECT_EQ(run("knowledge foo").error(), "unsupported knowledge action: foo");
  EXPECT_EQ(run("knowledge").value()["namespace"], "knowledge");
}

}  // namespace
}  // namespace zarvo
