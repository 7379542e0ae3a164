// The skill scan reads the workspace's skills beneath the folder it holds:
// the agent's commands leave a link in place of the "skills" folder, of a
// skill's folder or of its SKILL.md, leading to a folder or file of the
// person's. Nothing behind the link is listed, read into a skill or sent to
// the model as its description, and the skills beside it are still read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/file_hash.h"
#include "skills/skill_catalog.h"
#include "skills/skill_files_fingerprint.h"
#include "skills/skill_list_view.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

constexpr const char* kMark = "person-private-mark-7c1e";

std::string skill_text(const std::string& name, const std::string& description) {
  return "---\nname: " + name + "\ndescription: " + description + "\n---\nBody of " + name + ".\n";
}

// The digest the stored skill records hold: its listing may not change, or
// every switched-on skill of an earlier build would read as changed.
TEST(SkillFilesFingerprint, TheListingIsTheOneStoredRecordsHold) {
  testing::TempEnv env;
  const fs::path folder = env.root() / "kit";
  write_file(folder / "SKILL.md", "x");
  write_file(folder / "scripts" / "run.sh", "y");
  write_file(folder / "references" / "deep" / "a.md", "z");
  fs::create_symlink("../elsewhere", folder / "scripts" / "link");
  auto held = HeldFolder::open_real(fs::canonical(folder));
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_EQ(skill_files_fingerprint(*held), "d125db63af45ee3ed07fbe5b9c748ab28a819458c938c9e78ad1fda9e76dd7a8");
  EXPECT_EQ(skill_files_fingerprint(HeldFolder()), sha256_text_hex(""));
}

class SkillScanLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    workspace_ = *workspace_root(*state_);
    write_file(workspace_ / "skills" / "plain" / "SKILL.md", skill_text("plain", "an ordinary skill"));
    // The person's own folder, with a skill-shaped folder and a file.
    write_file(private_folder() / "SKILL.md", skill_text("private", kMark));
    write_file(private_folder() / "scripts" / "s.sh", kMark);
  }
  fs::path private_folder() const { return env_.home() / "Private"; }
  // Every skill the scan of the workspace finds, and the list the model's
  // skills tool answers.
  std::string scanned() {
    std::string out;
    for (const SkillRecord& skill : scan_skill_catalog(workspace_, {}, {}))
      out += skill.name + "|" + skill.description + "|" + skill.body + "\n";
    auto listed = dispatch_ipc_channel(*state_, "skills:list", Json::object(), ChannelCaller::AgentTool);
    out += listed.ok() ? listed->dump() : listed.error();
    return out;
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path workspace_;
};

TEST_F(SkillScanLinks, NothingBehindALinkIsReadAndTheRestIs) {
  const fs::path skills = workspace_ / "skills";
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a skill's folder", [&] { fs::create_symlink(private_folder(), skills / "linked"); }},
      {"a skill's SKILL.md",
       [&] {
         fs::create_directories(skills / "wrapped");
         fs::create_symlink(private_folder() / "SKILL.md", skills / "wrapped" / "SKILL.md");
       }},
      {"a named pipe at SKILL.md",
       [&] {
         fs::create_directories(skills / "piped");
         ASSERT_EQ(::mkfifo((skills / "piped" / "SKILL.md").c_str(), 0644), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    const std::string found = scanned();
    EXPECT_EQ(found.find(kMark), std::string::npos) << found.substr(0, 400);
    EXPECT_NE(found.find("an ordinary skill"), std::string::npos) << found.substr(0, 400);
    // What the watch looks at is the workspace's own: a change behind the
    // link is no change of the skills.
    const std::string watched = skill_folder_watch_fingerprint(workspace_);
    write_file(private_folder() / "SKILL.md", skill_text("private", std::string(kMark) + " changed"));
    EXPECT_EQ(skill_folder_watch_fingerprint(workspace_), watched);
    std::error_code ec;
    for (const char* name : {"linked", "wrapped", "piped"}) fs::remove_all(skills / name, ec);
  }
}

TEST_F(SkillScanLinks, ALinkInPlaceOfTheSkillsFolderIsNotFollowed) {
  const fs::path skills = workspace_ / "skills";
  fs::rename(skills, private_folder() / "moved-skills");
  fs::create_symlink(private_folder() / "moved-skills", skills);
  write_file(private_folder() / "moved-skills" / "mine" / "SKILL.md", skill_text("mine", kMark));
  const std::string found = scanned();
  EXPECT_EQ(found.find(kMark), std::string::npos) << found.substr(0, 400);
  EXPECT_EQ(found.find("an ordinary skill"), std::string::npos) << found.substr(0, 400);
  EXPECT_TRUE(fs::is_symlink(skills));
}

}  // namespace
}  // namespace zarvo
