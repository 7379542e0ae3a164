// An install killed after it moved skills into place and before it answered
// (`zarvo --headless` killed with SIGKILL once the first of a folder's many
// skills stands in the user's skill folder, the others still being copied)
// leaves those skills as an answered install would: switched off, at the
// next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Waits (two minutes at most) until `file` is a regular file.
bool appears(const fs::path& file) {
  for (int i = 0; i < 12000; ++i) {
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SkillInstallKill, SkillsMovedInBeforeAKillStartOffAtTheNextStart) {
  testing::TempEnv env;
  const fs::path pack = env.root() / "pack";
  constexpr int kSkills = 120;
  auto skill_name = [](int i) {
    std::string digits = std::to_string(i);
    return "skill-" + std::string(3 - digits.size(), '0') + digits;
  };
  for (int i = 0; i < kSkills; ++i) {
    const fs::path skill = pack / skill_name(i);
    testing::write_file(skill / "SKILL.md", "---\ndescription: pack skill\n---\nBody " + std::to_string(i));
    for (int f = 0; f < 8; ++f)
      testing::write_file(skill / "notes" / (std::to_string(f) + ".md"), std::string(4096, 'n'));
  }
  const fs::path skills_root = env.home() / ".agents" / "skills";
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    ASSERT_EQ(app.invoke(1, "app:get-version", Json::object()).value("ok", false), true);
    app.call(2, "skills:install-from-repo", Json{{"source", pack.string()}});
    ASSERT_TRUE(appears(skills_root / skill_name(0) / "SKILL.md"));
    ASSERT_EQ(kill(app.pid(), SIGKILL), 0);
    app.finish();
    for (const Json& line : app.lines())
      ASSERT_FALSE(line.contains("id") && line["id"] == 2) << "the install answered before the kill: " << line.dump();
  }
  std::vector<std::string> moved_in;
  for (int i = 0; i < kSkills; ++i)
    if (fs::is_regular_file(skills_root / skill_name(i) / "SKILL.md")) moved_in.push_back(skill_name(i));
  ASSERT_FALSE(moved_in.empty());
  ASSERT_LT(moved_in.size(), static_cast<size_t>(kSkills)) << "every skill was in place before the kill";

  testing::HeadlessSession again(ZARVO_PROGRAM);
  Json listed = testing::reply_value(again.invoke(1, "skills:list", Json{{"includeBody", false}}));
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  size_t off = 0;
  for (const std::string& name : moved_in)
    for (const Json& item : listed)
      if (item.value("name", "") == name) {
        EXPECT_EQ(item.value("disabled", false), true) << name;
        off += item.value("disabled", false) ? 1 : 0;
      }
  EXPECT_EQ(off, moved_in.size()) << moved_in.size() << " skills were in place before the kill";
  // An answered install leaves no record of its own behind, and the killed
  // one's went once its skills were stored off.
  Json answered = testing::reply_value(again.invoke(2, "skills:install-from-repo", Json{{"source", pack.string()}}));
  EXPECT_EQ(answered.value("success", false), true) << answered.dump().substr(0, 300);
  EXPECT_EQ(again.finish(), 0);
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(env.app_data() / "skill-installs", ec))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo
