// The marks the app puts on the sessions of its own work (a brand analysis
// archived once it succeeded and hidden, a 漫步 run's and Torvane's context)
// through `zarvo --headless`: the next start lists each session as the run
// left it, after an orderly exit and after a kill right after the answer. The
// store writer is slowed, so a mark kept only in memory, or only in a file the
// start does not read, is lost.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "app_state/app_store.h"
#include "records/knowledge_records.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;
using testing::reply_value;

constexpr const char* kWanderAnswer =
    R"({"content_direction":"写给新手卖家的定价小实验","thinking_process":["母版选择：笔记一","细节灵感：评论","收敛判断：小实验"],)"
    R"("topic":{"title":"三块钱的差价","connections":[1,2]},)"
    R"("direction_frame":{"target_reader":"新手卖家","core_tension":"怕贵又怕亏","angle":"小实验","material_entry":"一条评论"}})";

// What the session list says of one session: the members the chat view
// reads to place it.
struct ListedMarks {
  bool found = false;
  std::string title;
  bool archived = false;
  Json archived_at;
  Json metadata;
};

ListedMarks listed_marks(const Json& sessions, const std::string& id) {
  ListedMarks marks;
  for (const Json& s : sessions) {
    if (s.value("id", "") != id) continue;
    marks.found = true;
    marks.title = s.value("title", "");
    marks.archived = s.value("archived", false);
    marks.archived_at = s.value("archivedAt", Json());
    marks.metadata = s.value("metadata", Json());
  }
  return marks;
}

bool listed_as_archived(const Json& archived, const std::string& id) {
  for (const Json& s : archived)
    if (s.value("id", "") == id) return true;
  return false;
}

struct AppWork {
  const char* name;
  // Scripted answers of the model for the work.
  std::vector<FakeReply> replies;
  // Runs the work in the program; answers its session's id.
  std::function<std::string(testing::HeadlessSession&)> run;
  // Whether the app archives the session where it stands once the work is done.
  bool archived;
  // Metadata members the session keeps, which tell the view whose it is.
  Json metadata;
};

std::string run_brand_analysis(testing::HeadlessSession& app) {
  reply_value(app.invoke(2, "brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "茶铺"}}}}));
  Json analyzed = reply_value(app.invoke(3, "brand-workspace:initialization-draft:analyze", Json::object()));
  return analyzed["draft"]["analysisInput"].value("agentSessionId", "");
}

std::string run_wander(testing::HeadlessSession& app) {
  Json run = reply_value(app.invoke(2, "wander:brainstorm", Json{{"options", {{"requestId", "marks"}}}}));
  EXPECT_TRUE(run.value("historyId", Json()).is_string()) << run.dump();
  return "session_wander_marks";
}

std::string run_torvane(testing::HeadlessSession& app) {
  Json run = reply_value(app.invoke(2, "torvane:runner-run-now", Json::object()));
  return run["run"].value("sessionId", "");
}

void plant_notes(AppStore& store) {
  const char* titles[] = {"定价心得", "评论区的吐槽", "开店第一周"};
  for (int i = 0; i < 3; ++i) {
    KnowledgeNoteRecord note;
    note.id = "note-" + std::to_string(i + 1);
    note.title = titles[i];
    note.content = std::string("关于小店定价和写作的笔记 ") + std::to_string(i);
    store.knowledge_notes.push_back(note);
  }
}

TEST(AppSessionMarksE2e, TheAppsSessionsAreListedAsTheirWorkLeftThemAfterARestartAndAKill) {
  const AppWork works[] = {
      {"brand analysis",
       {testing::openai_text_reply(R"({"brandName":"好茶","positioning":"高山茶","confidence":"high"})")},
       run_brand_analysis,
       true,
       Json{{"hidden", true}, {"contextType", "brand-initialization"}, {"source", "brand-space-initialization"}}},
      {"wander run",
       {FakeReply::json(testing::openai_json_answer(kWanderAnswer))},
       run_wander,
       false,
       Json{{"contextType", "wander"}, {"contextId", "wander:marks"}}},
      {"torvane run",
       {testing::openai_text_reply("今天先整理三条选题。")},
       run_torvane,
       false,
       Json{{"surface", "torvane"}, {"runtimeSurface", "torvane"}}},
  };
  for (const AppWork& work : works) {
    for (bool killed : {false, true}) {
      SCOPED_TRACE(std::string(work.name) + (killed ? ", killed after the answer" : ", orderly exit"));
      testing::TempEnv env;
      testing::ScopedVariables variables;
      variables.set("ZARVO_STORE_WRITER_DELAY_MS", "3000");
      FakeProvider provider;
      provider.script(work.replies);
      testing::write_official_chat_store(env, provider, plant_notes);

      std::string session;
      ListedMarks before;
      {
        testing::HeadlessSession app(ZARVO_PROGRAM);
        session = work.run(app);
        ASSERT_FALSE(session.empty());
        before = listed_marks(reply_value(app.invoke(10, "chat:get-sessions", nullptr)), session);
        if (killed) ASSERT_EQ(kill(app.pid(), SIGKILL), 0);
        else ASSERT_EQ(app.finish(), 0);
      }
      provider.cut_bodies();
      ASSERT_TRUE(before.found);
      EXPECT_EQ(before.archived, work.archived);
      EXPECT_EQ(before.archived_at.is_number_integer(), work.archived) << before.archived_at.dump();
      for (const auto& [key, value] : work.metadata.items())
        EXPECT_EQ(before.metadata.value(key, Json()), value) << key << " in " << before.metadata.dump();

      testing::HeadlessSession again(ZARVO_PROGRAM);
      ListedMarks after = listed_marks(reply_value(again.invoke(1, "chat:get-sessions", nullptr)), session);
      ASSERT_TRUE(after.found) << "the session is no longer listed";
      EXPECT_EQ(after.title, before.title);
      EXPECT_EQ(after.archived, before.archived);
      EXPECT_EQ(after.archived_at, before.archived_at);
      EXPECT_EQ(after.metadata, before.metadata);
      // Archived where it stands, it is not among the sessions 已归档 lists.
      EXPECT_FALSE(listed_as_archived(reply_value(again.invoke(2, "chat:list-archived-sessions", nullptr)), session));
      EXPECT_EQ(again.finish(), 0);
    }
  }
}

}  // namespace
}  // namespace zarvo
