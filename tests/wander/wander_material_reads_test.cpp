// What a brainstorm pre-reads of its notes' folders in the workspace, where
// the agent's commands can put a link in place of any file: a content file
// exchanged back and forth between a real file and a link to the person's
// private file while runs go on never brings that file's text into the
// model's request, and a real content file is still read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "records/knowledge_records.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

constexpr const char* kAnswer =
    R"({"content_direction":"写给新手卖家的定价小实验","thinking_process":["母版选择：笔记一","细节灵感：评论","收敛判断：小实验"],)"
    R"("topic":{"title":"三块钱的差价","connections":[1,2]},)"
    R"("direction_frame":{"target_reader":"新手卖家","core_tension":"怕贵又怕亏","angle":"小实验","material_entry":"一条评论"}})";
constexpr const char* kMark = "PRIVATE-MARK-5521";
// Runs tried while the files are exchanged; the old reads leaked within a few.
constexpr int kRounds = 300;

bool any_request_holds(const FakeProvider& fp, std::string_view text) {
  for (const auto& request : fp.requests())
    if (request.body.find(text) != std::string::npos) return true;
  return false;
}

TEST(WanderMaterialReads, AContentFileExchangedForALinkNeverBringsAPrivateFile) {
  testing::TempEnv env;
  FakeProvider fp;
  auto state = testing::make_test_app_state(env, Json{{"api_endpoint", fp.base_url()},
                                                      {"model_name", "m-chat"},
                                                      {"api_key", "sk-test"}});
  const fs::path root = *workspace_root(*state);
  const fs::path mark = env.home() / "Private" / "mark.txt";
  testing::write_file(mark, std::string(kMark) + " the person's own words");
  std::vector<fs::path> folders;
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    auto& notes = store_list<KnowledgeNoteRecord>(store);
    notes.clear();
    for (int i = 1; i <= 3; ++i) {
      KnowledgeNoteRecord note;
      note.id = "note-" + std::to_string(i);
      note.title = "笔记" + std::to_string(i);
      note.content = "定价笔记";
      note.folder_path = (root / "knowledge" / "redbook" / note.id).string();
      folders.push_back(*note.folder_path);
      notes.push_back(note);
    }
    return true;
  }));
  for (const fs::path& folder : folders) {
    testing::write_file(folder / "real.md", "REAL-NOTE-BODY of the note");
    testing::write_file(folder / "content.md", "REAL-NOTE-BODY of the note");
  }
  auto drawn = dispatch_ipc_channel(*state, "wander:get-random", Json::object());
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  ASSERT_EQ(drawn->size(), 3u);

  // The agent's side: each content file is put in place by a rename, a link
  // to the private file one time and the real file (a hard link) the next.
  std::atomic<bool> stop{false};
  std::thread exchanger([&] {
    for (unsigned n = 0; !stop.load(); ++n)
      for (const fs::path& folder : folders) {
        const fs::path spare = folder / ".spare";
        ::unlink(spare.c_str());
        if (n % 2 == 0) {
          if (::symlink(mark.c_str(), spare.c_str()) != 0) continue;
        } else if (::link((folder / "real.md").c_str(), spare.c_str()) != 0) {
          continue;
        }
        ::rename(spare.c_str(), (folder / "content.md").c_str());
      }
  });
  for (int round = 0; round < kRounds && !any_request_holds(fp, kMark); ++round) {
    fp.script({FakeReply::json(testing::openai_json_answer(kAnswer))});
    auto run = dispatch_ipc_channel(*state, "wander:brainstorm",
                                    Json{{"items", *drawn}, {"options", {{"requestId", "r" + std::to_string(round)}}}});
    ASSERT_TRUE(run.ok()) << run.error();
  }
  stop = true;
  exchanger.join();
  EXPECT_FALSE(any_request_holds(fp, kMark));

  // With the real files in place, the pre-read brings their text.
  for (const fs::path& folder : folders) {
    fs::remove(folder / "content.md");
    testing::write_file(folder / "content.md", "REAL-NOTE-BODY settled");
  }
  fp.script({FakeReply::json(testing::openai_json_answer(kAnswer))});
  auto run = dispatch_ipc_channel(*state, "wander:brainstorm",
                                  Json{{"items", *drawn}, {"options", {{"requestId", "settled"}}}});
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_FALSE(fp.requests().empty());
  EXPECT_NE(fp.requests().back().body.find("REAL-NOTE-BODY settled"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
