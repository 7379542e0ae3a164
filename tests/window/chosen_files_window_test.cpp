// Files picked by chooser in the real window under Xvfb: a reference picture
// for 生成 and a voice sample for 声音 come from wherever the person keeps
// them, are copied into the workspace folders the forms read (a second copy
// of one name gets a name of its own) and are shown by their names; the
// clone's 主体 is picked from the subjects by name; the forms keep what was
// typed and chosen while the person looks elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The file at `path` is a kept copy: `bytes` long, in media/<folder>.
void expect_kept(const Json& path, const std::string& folder, const std::string& name, const Json& bytes,
                 const std::string& line) {
  ASSERT_TRUE(path.is_string()) << line;
  const fs::path file(path.get<std::string>());
  EXPECT_TRUE(file.is_absolute()) << line;
  EXPECT_EQ(file.filename(), name) << line;
  EXPECT_EQ(file.parent_path().filename(), folder) << line;
  EXPECT_EQ(file.parent_path().parent_path().filename(), "media") << line;
  std::error_code ec;
  ASSERT_TRUE(fs::is_regular_file(file, ec)) << line;
  EXPECT_EQ(fs::file_size(file, ec), bytes.get<uintmax_t>()) << line;
}

TEST(ChosenFilesWindow, PicturesAndSamplesAreCopiedIntoTheWorkspaceAndTheSubjectIsPickedByName) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chosen-files", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the forms are not checked";
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["subjectMade"], true) << line;

  // 参考图: a chooser worded in Chinese, each pick one copy, shown by its
  // name while the path it has in the workspace stays out of sight.
  EXPECT_EQ(result["referenceChooser"], true) << line;
  ASSERT_TRUE(result["references"].is_array()) << line;
  ASSERT_EQ(result["references"].size(), 2u) << line;
  expect_kept(result["references"][0], "references", "cup.png", result["pictureBytes"], line);
  expect_kept(result["references"][1], "references", "cup-1.png", result["pictureBytes"], line);
  EXPECT_EQ(result["referencesChosen"], "已添加 2 张") << line;
  // No tip under the pointer covers the chosen pictures' chips (the chip
  // beside the button says what is chosen); the button opens the chooser.
  EXPECT_EQ(result["referencesTipUnderPointer"], nullptr) << line;
  EXPECT_EQ(result["referencesChooserOpened"], true) << line;
  EXPECT_EQ(result["referenceNames"], Json::array({"cup.png", "cup-1.png"})) << line;
  EXPECT_EQ(result["referencesTyped"], "") << line;
  EXPECT_TRUE(result["referenceError"].is_null()) << line;

  // 声音样本: the chosen file's copy is the sample, shown by its name; the
  // field for a typed path stays empty.
  EXPECT_EQ(result["sampleChooser"], true) << line;
  expect_kept(result["samplePath"], "voice-samples", "sample.wav", result["sampleBytes"], line);
  EXPECT_EQ(result["sampleChosen"], "sample.wav") << line;

  EXPECT_EQ(result["sampleTyped"], "") << line;

  // 主体: a picker of the subjects by name, whose value is the subject's id.
  EXPECT_EQ(result["subjectPicker"], "SELECT") << line;
  EXPECT_EQ(result["subjectChoices"], Json::array({"不关联主体", "小杯子"})) << line;
  EXPECT_EQ(result["subjectPicked"], true) << line;
  EXPECT_EQ(result["subjectValueIsId"], true) << line;
}

// The forms of 生成 keep what was typed and chosen while the person looks
// elsewhere: 新建生成 across the tab 生成任务 and the view 对话, 声音's clone
// and 试听 forms across the tab 新建生成 and the view 对话.
TEST(ChosenFilesWindow, FormsKeepWhatWasTypedAndChosenAcrossTabsAndViews) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=kept-forms", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the forms are not checked";
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["error"], nullptr) << line;

  const Json generation{{"prompt", "山间的小屋"}, {"count", "3"}, {"references", 1}, {"chosen", "已添加 1 张"}};
  EXPECT_EQ(result["generationFilled"], generation) << line;
  EXPECT_EQ(result["generationAfterTab"], generation) << line;
  EXPECT_EQ(result["generationAfterView"], generation) << line;

  const Json clone{{"sample", "voice.wav"},
                   {"chosen", "voice.wav"},
                   {"name", "我的声音"},
                   {"consent", true},
                   {"speak", "你好，这是试听。"}};
  EXPECT_EQ(result["cloneFilled"], clone) << line;
  EXPECT_EQ(result["cloneAfterTab"], clone) << line;
  EXPECT_EQ(result["cloneAfterView"], clone) << line;
}

}  // namespace
}  // namespace zarvo
