// The torvane profile folder: the repair pass, the default documents and the
// carrying over of an older creator profile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/text_paths.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct ProfileHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path dir() {
    auto d = torvane_profile_dir(*state);
    EXPECT_TRUE(d.ok());
    return d.ok() ? *d : fs::path();
  }
  std::string read(std::string_view name) {
    auto text = read_file_text(dir() / name);
    return text.ok() ? *text : std::string("<unreadable>");
  }
  void plant(std::string_view name, const std::string& text) { testing::write_file(dir() / name, text); }
  std::set<std::string> names() {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir())) out.insert(entry.path().filename().string());
    return out;
  }
};

TEST(ProfileDocuments, DefaultTextsHaveTheirLineCountsAndNoFinalLineFeed) {
  struct Case {
    std::string text;
    size_t lines;
    std::string_view first;
  } cases[] = {
      {default_agent_doc(), 25, "# Agent.md"},           {default_soul_doc(), 15, "# Soul.md"},
      {default_identity_doc("123"), 7, "# identity.md"}, {default_brand_doc(), 29, "# BrandProfile.md"},
      {render_bootstrap_doc(), 10, "# BOOTSTRAP.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n') + 1, static_cast<long>(c.lines)) << c.first;
    EXPECT_NE(c.text.back(), '\n') << c.first;
    EXPECT_EQ(c.text.rfind(c.first, 0), 0u) << c.first;
  }
  EXPECT_TRUE(default_identity_doc("123").ends_with("\n- UpdatedAt: 123"));
  EXPECT_TRUE(default_brand_doc().ends_with("- Forbidden: （待填写）"));
}

TEST(ProfileDocuments, OutdatedCreatorProfiles) {
  struct Case {
    const char* text;
    bool legacy;
  } cases[] = {
      {"  \n# CreatorProfile.md\nnotes", true},
      {"notes about 自媒体定位", true},
      {"用户长期自媒体策略档案", true},
      {"x 用户创作档案 y", true},
      {"# BrandProfile.md\nreal", false},
      {"## # CreatorProfile.md", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_legacy_creator_profile(c.text), c.legacy) << c.text;
}

TEST(ProfileFolder, FirstPassWritesTheSevenFilesAndASecondChangesNothing) {
  ProfileHome home;
  ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
  EXPECT_EQ(home.names(), (std::set<std::string>{"Agent.md", "BOOTSTRAP.md", "BrandProfile.md", "Soul.md",
                                                 "identity.md", "onboarding-state.json", "style-profile.json"}));
  EXPECT_EQ(home.read("Agent.md"), default_agent_doc());
  EXPECT_EQ(home.read("Soul.md"), default_soul_doc());
  EXPECT_EQ(home.read("BrandProfile.md"), default_brand_doc());
  EXPECT_EQ(home.read("BOOTSTRAP.md"), render_bootstrap_doc());
  EXPECT_EQ(home.read("style-profile.json"), "{}");
  std::string state = home.read("onboarding-state.json");
  EXPECT_NE(state.back(), '\n');
  // Keys in byte order at every level.
  EXPECT_LT(state.find("\"answers\""), state.find("\"askedFirstQuestion\""));
  EXPECT_LT(state.find("\"uiFlow\""), state.find("\"updatedAt\""));
  EXPECT_LT(state.find("\"updatedAt\""), state.find("\"version\": 2"));
  EXPECT_EQ(state.find("completedAt"), std::string::npos);

  std::map<std::string, std::string> before;
  for (const auto& name : home.names()) before[name] = home.read(name);
  ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
  for (const auto& [name, text] : before) EXPECT_EQ(home.read(name), text) << name;
}

TEST(ProfileFolder, CreatorProfileWithNotesBecomesTheBrandProfileAndStays) {
  ProfileHome home;
  std::string notes = "  \n## 我的品牌\n- 手作咖啡\n\n";
  home.plant("CreatorProfile.md", notes);
  ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
  EXPECT_EQ(home.read("BrandProfile.md"), notes);
  EXPECT_EQ(home.read("CreatorProfile.md"), notes);
}

TEST(ProfileFolder, BlankOrOutdatedLeftoversGiveTheDefaultBrandAndGo) {
  for (const char* creator : {"   \n\t", "\n# CreatorProfile.md\n旧模板"}) {
    ProfileHome home;
    home.plant("CreatorProfile.md", creator);
    ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
    EXPECT_EQ(home.read("BrandProfile.md"), default_brand_doc()) << creator;
    EXPECT_FALSE(fs::exists(home.dir() / "CreatorProfile.md")) << creator;
  }
  ProfileHome home;
  home.plant("BrandProfile.md", "我的 用户创作档案 旧版");
  home.plant("user.md", " ");
  ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
  EXPECT_EQ(home.read("BrandProfile.md"), default_brand_doc());
  EXPECT_FALSE(fs::exists(home.dir() / "user.md"));

  ProfileHome kept;
  kept.plant("BrandProfile.md", "");
  kept.plant("user.md", "用户笔记");
  ASSERT_TRUE(ensure_torvane_profile(*kept.state).ok());
  EXPECT_EQ(kept.read("BrandProfile.md"), "");
  EXPECT_EQ(kept.read("user.md"), "用户笔记");
}

TEST(ProfileFolder, BootstrapExistsExactlyWhileNotCompleted) {
  struct Case {
    const char* state;
    bool bootstrap;
  } cases[] = {
      {R"({"completedAt": "1700000000000"})", false},
      {R"({"completedAt": null})", true},
      {R"({})", true},
      {R"({"completedAt": "   "})", true},
      {"not json", true},
  };
  for (const Case& c : cases) {
    ProfileHome home;
    ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
    home.plant("onboarding-state.json", c.state);
    if (!c.bootstrap) ASSERT_TRUE(fs::exists(home.dir() / "BOOTSTRAP.md"));
    else fs::remove(home.dir() / "BOOTSTRAP.md");
    ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
    EXPECT_EQ(fs::exists(home.dir() / "BOOTSTRAP.md"), c.bootstrap) << c.state;
    EXPECT_EQ(home.read("onboarding-state.json"), c.state) << "the state file is never rewritten";
  }
}

TEST(ProfileFolder, WhatStandsAtADocumentsNameIsLeftAlone) {
  ProfileHome home;
  fs::create_directories(home.dir() / "Soul.md");
  fs::create_directories(home.dir() / "user.md" / "kept");
  // A named pipe would hold a plain read for good; it reads as empty instead.
  ASSERT_EQ(::mkfifo((home.dir() / "BrandProfile.md").c_str(), 0600), 0);
  ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
  EXPECT_TRUE(fs::is_directory(home.dir() / "Soul.md"));
  EXPECT_TRUE(fs::is_directory(home.dir() / "user.md" / "kept"));
  EXPECT_TRUE(fs::is_fifo(home.dir() / "BrandProfile.md"));
}

// A link at a document's name is neither read, written through, replaced nor
// removed: the pass refuses with the reason before it changes anything.
TEST(ProfileFolder, ALinkAtADocumentsNameIsRefusedAndNeverFollowed) {
  for (const char* name : {"Agent.md", "BrandProfile.md", "user.md", "BOOTSTRAP.md"}) {
    SCOPED_TRACE(name);
    ProfileHome home;
    fs::path outside = home.env.root() / "outside.md";
    testing::write_file(outside, "# CreatorProfile.md\n用户创作档案 keep me");
    const fs::path dir = home.dir();
    fs::remove(dir / name);
    fs::create_symlink(outside, dir / name);
    const std::set<std::string> names = home.names();
    auto repaired = ensure_torvane_profile(*home.state);
    ASSERT_FALSE(repaired.ok());
    EXPECT_NE(repaired.error().find("是一个链接"), std::string::npos) << repaired.error();
    EXPECT_TRUE(fs::is_symlink(dir / name));
    EXPECT_EQ(*read_file_text(outside), "# CreatorProfile.md\n用户创作档案 keep me");
    EXPECT_EQ(home.names(), names);
  }
}

}  // namespace
}  // namespace zarvo
