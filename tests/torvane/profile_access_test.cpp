// The torvane profile's operations: the bundle, the document writes, the
// style profile and the screen flow's saved progress.
#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "helpers/text_paths.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"
#include "torvane/torvane_profile.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct ProfileHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path dir() { return *torvane_profile_dir(*state); }
  std::string read(std::string_view name) { return read_file_text(dir() / name).value_or("<unreadable>"); }
  Json state_file() { return *parse_json_value(read("onboarding-state.json")); }
};

TEST(NormalizeProfileDoc, TrimsAndAddsTheHeading) {
  struct Case {
    const char* content;
    const char* stored;
  } cases[] = {
      {"hello", "# Soul.md\n\nhello"},
      {"  \n hello\nworld \n", "# Soul.md\n\nhello\nworld"},
      {"\n# Mine\n\nline\n", "# Mine\n\nline"},
      {"\u3000#x\u3000", "#x"},
  };
  for (const Case& c : cases) EXPECT_EQ(*normalize_profile_doc("Soul.md", c.content), c.stored) << c.content;
  auto blank = normalize_profile_doc("Agent.md", " \n\t\u3000");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "Agent.md 文档不能为空");
}

TEST(UpdateTorvaneProfileDoc, WritesTheFileOfItsType) {
  ProfileHome home;
  auto answer = update_torvane_profile_doc(*home.state, "soul", "hello");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(home.read("Soul.md"), "# Soul.md\n\nhello");
  EXPECT_EQ(*answer, (Json{{"success", true},
                           {"docType", "soul"},
                           {"fileName", "Soul.md"},
                           {"path", (home.dir() / "Soul.md").string()},
                           {"content", "# Soul.md\n\nhello"}}));
  auto creator = update_torvane_profile_doc(*home.state, "creator_profile", "品牌");
  ASSERT_TRUE(creator.ok());
  EXPECT_EQ((*creator)["fileName"], "BrandProfile.md");
  EXPECT_EQ((*creator)["docType"], "creator_profile");
  EXPECT_EQ(home.read("BrandProfile.md"), "# BrandProfile.md\n\n品牌");
}

TEST(UpdateTorvaneProfileDoc, RefusesOtherTypesAndBlankTexts) {
  ProfileHome home;
  for (const char* type : {"Soul", " soul", "identity", "bootstrap", ""}) {
    auto answer = update_torvane_profile_doc(*home.state, type, "x");
    ASSERT_FALSE(answer.ok()) << type;
    EXPECT_EQ(answer.error(), std::string("unsupported profile doc type: ") + type);
  }
  // Nothing on disk was touched before the type was refused.
  EXPECT_FALSE(fs::exists(home.dir() / "Agent.md"));
  auto blank = update_torvane_profile_doc(*home.state, "agent", "   ");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "Agent.md 文档不能为空");
  EXPECT_EQ(home.read("Agent.md"), default_agent_doc());
}

TEST(TorvaneProfileBundle, ReadsTheRepairedFolder) {
  ProfileHome home;
  auto bundle = load_torvane_profile_bundle(*home.state);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  EXPECT_EQ(bundle->profile_root, home.dir().string());
  EXPECT_EQ(bundle->agent_md, default_agent_doc());
  EXPECT_EQ(bundle->soul_md, default_soul_doc());
  EXPECT_EQ(bundle->brand_profile_md, default_brand_doc());
  EXPECT_EQ(bundle->bootstrap_md, render_bootstrap_doc());
  EXPECT_EQ(bundle->onboarding_state["flowMode"], "screen-flow");

  testing::write_file(home.dir() / "onboarding-state.json", R"({"completedAt": "1"})");
  bundle = load_torvane_profile_bundle(*home.state);
  ASSERT_TRUE(bundle.ok());
  EXPECT_EQ(bundle->bootstrap_md, "");
  EXPECT_FALSE(fs::exists(home.dir() / "BOOTSTRAP.md"));
}

TEST(ReadStyleProfile, AnyValueOrAnEmptyObject) {
  ProfileHome home;
  EXPECT_EQ(*read_style_profile(*home.state), Json::object());
  testing::write_file(home.dir() / "style-profile.json", "[1,2]");
  EXPECT_EQ(*read_style_profile(*home.state), Json::parse("[1,2]"));
  testing::write_file(home.dir() / "style-profile.json", "{oops");
  EXPECT_EQ(*read_style_profile(*home.state), Json::object());
}

TEST(OnboardingState, DefaultAndWrites) {
  Json fresh = default_onboarding_state();
  EXPECT_EQ(fresh.size(), 8u);
  EXPECT_EQ(fresh["uiFlow"], (Json{{"version", "mvp-v1"},
                                   {"draft", Json{{"stepIndex", 0}, {"answers", Json::object()}}},
                                   {"summary", nullptr}}));
  EXPECT_FALSE(fresh.contains("completedAt"));

  ProfileHome home;
  ASSERT_TRUE(write_onboarding_state(*home.state, Json{{"updatedAt", "0"}, {"x", 1}}).ok());
  EXPECT_NE(home.state_file()["updatedAt"], "0");
  ASSERT_TRUE(write_onboarding_state(*home.state, Json::parse("[1,2]")).ok());
  EXPECT_EQ(home.read("onboarding-state.json"), "[\n  1,\n  2\n]");
  EXPECT_EQ(*read_onboarding_state(*home.state), Json::parse("[1,2]"));
}

TEST(SaveOnboardingProgress, ClampsTheStepAndReplacesTheDraftWhole) {
  struct Case {
    int64_t step;
    Json answers;
    int64_t stored_step;
    Json stored_answers;
  } cases[] = {
      {12, Json{{"brandName", "A"}}, 9, Json{{"brandName", "A"}}},
      {-3, Json::object(), 0, Json::object()},
      {4, Json::array({1}), 4, Json::object()},
      {4, Json("text"), 4, Json::object()},
  };
  for (const Case& c : cases) {
    ProfileHome home;
    ASSERT_TRUE(save_onboarding_progress(*home.state, 2, Json{{"old", "x"}, {"brandName", "Z"}}).ok());
    Json before = home.state_file();
    auto saved = save_onboarding_progress(*home.state, c.step, c.answers);
    ASSERT_TRUE(saved.ok()) << saved.error();
    Json draft = home.state_file()["uiFlow"]["draft"];
    EXPECT_EQ(draft["stepIndex"], c.stored_step);
    EXPECT_EQ(draft["answers"], c.stored_answers);
    EXPECT_EQ(draft.size(), 3u);
    EXPECT_EQ((*saved)["updatedAt"], before["updatedAt"]) << "the answer keeps the earlier stamp";
    EXPECT_EQ((*saved)["uiFlow"]["draft"]["answers"], c.stored_answers);
    EXPECT_EQ((*saved)["version"], 2);
    EXPECT_EQ((*saved)["flowMode"], "screen-flow");
  }
}

TEST(SaveOnboardingProgress, StartTimesAndOtherShapes) {
  ProfileHome home;
  ASSERT_TRUE(ensure_torvane_profile(*home.state).ok());
  testing::write_file(home.dir() / "onboarding-state.json", R"({"startedAt": "  ", "uiFlow": 5})");
  auto saved = save_onboarding_progress(*home.state, 1, Json::object());
  ASSERT_TRUE(saved.ok());
  ASSERT_TRUE((*saved)["startedAt"].is_string());
  EXPECT_NE((*saved)["startedAt"], "  ");
  EXPECT_EQ((*saved)["uiFlow"], 5);
  testing::write_file(home.dir() / "onboarding-state.json", R"({"startedAt": "42"})");
  EXPECT_EQ((*save_onboarding_progress(*home.state, 1, Json::object()))["startedAt"], "42");
  testing::write_file(home.dir() / "onboarding-state.json", "[1,2]");
  EXPECT_EQ(*save_onboarding_progress(*home.state, 1, Json::object()), Json::parse("[1,2]"));
  EXPECT_EQ(home.read("onboarding-state.json"), "[\n  1,\n  2\n]");
}

}  // namespace
}  // namespace zarvo
