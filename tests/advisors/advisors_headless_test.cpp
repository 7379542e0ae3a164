// The advisor channels through `zarvo --headless`: a member with defaults,
// the templates, a folder import with its member skill, a second
// distillation's candidate published, rolled back and a later one discarded,
// the evaluation, the YouTube answers and the deletion that takes the
// package with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct Program {
  testing::HeadlessChild child;
  int id = 1;
  Program() : child(testing::start_headless(ZARVO_PROGRAM)) {}
  ~Program() { (void)testing::finish_headless(child); }
  Json reply(const char* channel, const Json& payload = Json::object()) {
    return testing::ask_channel(child, id++, channel, payload).reply;
  }
  Json value(const char* channel, const Json& payload = Json::object()) { return reply(channel, payload)["value"]; }
};

TEST(AdvisorsHeadless, MemberSkillFromImportToDeletion) {
  testing::TempEnv env;
  const fs::path notes = env.root() / "notes";
  testing::write_file(notes / "b.md", "Second note: a title should promise the reader one concrete gain.\n");
  testing::write_file(notes / "a.md",
                      "First note: start from the reader's question, then the answer, then the steps.\n");
  testing::write_file(notes / "c" / "x.md", "Nested note with enough words to count as knowledge evidence here.\n");
  Program p;

  Json made = p.value("advisors:create");
  ASSERT_EQ(made["success"], true) << made.dump();
  EXPECT_TRUE(made["memberSkill"].is_null());
  Json templates = p.value("advisors:list-templates");
  ASSERT_TRUE(templates.is_array()) << templates.dump();
  EXPECT_GE(templates.size(), 3u);

  std::string id = p.value("advisors:create", Json{{"name", "Ada"}, {"personality", "pragmatic editor"}})["id"];
  Json imported = p.value("advisors:upload-knowledge", Json{{"advisorId", id}, {"filePaths", {notes.string()}}});
  ASSERT_EQ(imported["files"].size(), 3u) << imported.dump();
  EXPECT_TRUE(imported["files"][0].get<std::string>().ends_with("-a.md"));
  EXPECT_TRUE(imported["files"][2].get<std::string>().ends_with("-x.md"));
  const fs::path package = env.home() / ".zarvo" / "spaces" / "default" / "skills" / ("member-" + id);
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(package))
    if (entry.is_regular_file() && entry.path().string().find("/versions/") == std::string::npos) ++files;
  EXPECT_EQ(files, 10u);
  EXPECT_EQ(p.value("members:evaluate-skill", Json{{"advisorId", id}})["score"], 100);

  Json second = p.value("members:distill-skill", Json{{"advisorId", id}});
  ASSERT_EQ(second["memberSkill"]["candidate"], true) << second.dump();
  std::string candidate = second["memberSkill"]["version"];
  std::string before = p.value("advisors:inspect-member-skill", Json{{"advisorId", id}})["current"]["version"];
  EXPECT_EQ(p.value("members:publish-skill-version", Json{{"advisorId", id}})["memberSkill"]["version"], candidate);
  EXPECT_EQ(p.value("members:rollback-skill-version", Json{{"advisorId", id}, {"version", before}})["success"], true);
  p.value("members:enqueue-distillation", Json{{"advisorId", id}});
  EXPECT_EQ(p.value("advisors:discard-member-skill-candidate", Json{{"advisorId", id}})["success"], true);

  EXPECT_EQ(p.value("advisors:fetch-youtube-info")["error"], "内置 yt-dlp 服务已移除。");
  EXPECT_EQ(p.value("advisors:download-youtube-subtitles", Json{{"videoCount", 0}})["failCount"], 1);
  EXPECT_FALSE(p.reply("advisors:List").value("ok", true));

  EXPECT_EQ(p.value("advisors:delete", Json(id))["success"], true);
  EXPECT_FALSE(fs::exists(package));
}

// A member made from a template and saved, as the window does it: a switch
// to another space and back, a restart, and both in turn find it as saved;
// a deleted member stays gone after the same switch.
TEST(AdvisorsHeadless, AMemberOutlivesSpaceSwitchesAndRestarts) {
  testing::TempEnv env;
  std::string id;
  std::string other;
  Json saved;
  auto listed_ids = [](const Json& listed) {
    std::vector<std::string> ids;
    for (const Json& a : listed) ids.push_back(a.value("id", ""));
    return ids;
  };
  auto away_and_back = [&](Program& p) {
    EXPECT_EQ(p.value("spaces:switch", Json(other))["activeSpaceId"], other);
    EXPECT_EQ(p.value("advisors:list"), Json::array());
    EXPECT_EQ(p.value("spaces:switch", Json("default"))["activeSpaceId"], "default");
  };
  {
    Program p;
    Json templates = p.value("advisors:list-templates");
    ASSERT_TRUE(templates.is_array() && !templates.empty()) << templates.dump();
    const Json& t = templates[0];
    id = p.value("advisors:create", Json{{"name", t["name"]},
                                         {"avatar", t["avatar"]},
                                         {"personality", t["personality"]},
                                         {"systemPrompt", t["systemPrompt"]}})["id"];
    Json updated = p.value("advisors:update", Json{{"id", id}, {"personality", "只写干货"}, {"torvaneOrder", 7}});
    ASSERT_EQ(updated["success"], true) << updated.dump();
    std::string gone = p.value("advisors:create", Json{{"name", "删掉的"}})["id"];
    other = p.value("spaces:create", Json{{"name", "另一个空间"}})["activeSpaceId"];
    EXPECT_EQ(p.value("spaces:switch", Json("default"))["activeSpaceId"], "default");
    EXPECT_EQ(listed_ids(p.value("advisors:list")), (std::vector<std::string>{gone, id}));
    EXPECT_EQ(p.value("advisors:delete", Json(gone))["success"], true);
    // As saved, with what its save's distillation added.
    saved = p.value("advisors:list")[0];
    EXPECT_EQ(saved["personality"], "只写干货");
    EXPECT_EQ(saved["torvaneOrder"], 7);
    away_and_back(p);
    Json listed = p.value("advisors:list");
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0], saved);
  }
  {
    // A restart reads it from the store, and a switch after it still finds it.
    Program p;
    EXPECT_EQ(p.value("advisors:list"), Json::array({saved}));
    away_and_back(p);
    EXPECT_EQ(p.value("advisors:list"), Json::array({saved}));
    EXPECT_EQ(p.value("spaces:switch", Json(other))["activeSpaceId"], other);
  }
  {
    // Started in the other space, then back.
    Program p;
    EXPECT_EQ(p.value("advisors:list"), Json::array());
    EXPECT_EQ(p.value("spaces:switch", Json("default"))["activeSpaceId"], "default");
    EXPECT_EQ(p.value("advisors:list"), Json::array({saved}));
  }
}

}  // namespace
}  // namespace zarvo
