// Saves of one YouTube video sent together through `zarvo --headless`: every
// writer of the video's meta.json goes through a temporary file of its own,
// so each save succeeds (while earlier saves' background tasks rewrite the
// file too) and the file is always one writer's whole text.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(YoutubeConcurrentSave, TwentySavesOfOneVideoAllSucceedAndLeaveOneWholeMetaFile) {
  testing::TempEnv env;
  testing::HeadlessSession app(ZARVO_PROGRAM);
  constexpr int kSaves = 20;
  std::set<std::string> titles;
  for (int id = 1; id <= kSaves; ++id) {
    std::string title = "Talk " + std::to_string(id);
    titles.insert(title);
    app.call(id, "youtube:save-note",
             Json{{"videoId", "v-1"}, {"videoUrl", "https://www.youtube.com/watch?v=v-1"}, {"title", title}});
  }
  for (int id = 1; id <= kSaves; ++id) {
    Json reply = app.reply(id, std::chrono::seconds(60));
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    EXPECT_EQ(reply["value"]["success"], true) << reply.dump();
    EXPECT_EQ(reply["value"]["noteId"], "youtube-v-1") << reply.dump();
  }
  ASSERT_EQ(app.finish(), 0);

  const fs::path folder = env.home() / ".zarvo" / "spaces" / "default" / "knowledge" / "youtube" / "youtube-v-1";
  Json meta = Json::parse(testing::read_file(folder / "meta.json"), nullptr, false);
  ASSERT_TRUE(meta.is_object()) << testing::read_file(folder / "meta.json");
  EXPECT_EQ(meta["id"], "youtube-v-1");
  EXPECT_EQ(meta["videoId"], "v-1");
  EXPECT_EQ(titles.count(meta.value("title", "")), 1u) << meta.dump();
  EXPECT_EQ(meta["originalTitle"], meta["title"]);
  // No writer's temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace zarvo
