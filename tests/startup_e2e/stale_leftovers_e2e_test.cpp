// What a killed run leaves behind, seen from outside the real program: the
// store's temporary files and the staging of plugin and skill installs are
// removed at the next start when no live process uses them; and a memory
// the user added survives a kill -9 right after its answer.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/sqlite_connection.h"
#include "support/dead_process.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Waits (a few seconds at most) until `path` is gone.
bool gone_soon(const fs::path& path) {
  for (int i = 0; i < 400; ++i) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// The active space's workspace a first start made (empty when none).
fs::path space_after_a_first_start(const testing::TempEnv& env) {
  {
    testing::HeadlessSession first(ZARVO_PROGRAM);
    EXPECT_EQ(first.invoke(1, "app:get-version", Json::object()).value("ok", false), true);
    EXPECT_EQ(first.finish(), 0);
  }
  fs::path space;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(env.home() / ".zarvo", ec))
    if (entry.is_directory() && entry.path().filename() == "manuscripts") space = entry.path().parent_path();
  return space;
}

TEST(StaleLeftovers, TheStoresTemporaryFilesAndInstallStagingGoAtStart) {
  testing::TempEnv env;
  const fs::path data = env.app_data();
  const std::string dead = testing::dead_pid_text();
  const std::string live = std::to_string(getppid());
  const std::string big(1 << 20, 'x');
  // An earlier build's fixed names, last changed before this start.
  const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::path& file :
       {data / "zarvo-state.json.tmp.7", data / "zarvo-state.json.tmp", data / "sessions" / "index.json.tmp"}) {
    testing::write_file(file, big);
    fs::last_write_time(file, earlier);
  }
  const fs::path killed_writer = data / ("zarvo-state.json.tmp-" + dead + "-3");
  const fs::path live_writer = data / ("zarvo-state.json.tmp-" + live + "-0");
  testing::write_file(killed_writer, big);
  testing::write_file(live_writer, big);
  const fs::path plugin_staging = data / "quenda-plugins" / ".tmp" / ("install-" + dead + "-1-0");
  const fs::path staged_copy = data / "quenda-plugins" / "cache" / "local" / "writer" / (".staged-" + dead + "-1-0");
  const fs::path skill_checkout = env.home() / ".agents" / "skills" / ".install-staging" / ("repo-" + dead + "-1");
  const fs::path skill_fetch = data / "skill-fetch" / ("repo-" + dead + "-1");
  for (const fs::path& folder : {plugin_staging, staged_copy, skill_checkout, skill_fetch}) {
    testing::write_file(folder / "extracted" / "big.bin", big);
    fs::create_symlink("/etc/passwd", folder / "passwd");
  }

  testing::HeadlessSession app(ZARVO_PROGRAM);
  EXPECT_EQ(app.invoke(1, "app:get-version", Json::object()).value("ok", false), true);
  for (const char* name : {"zarvo-state.json.tmp.7", "zarvo-state.json.tmp"})
    EXPECT_FALSE(fs::exists(data / name)) << name;
  EXPECT_FALSE(fs::exists(data / "sessions" / "index.json.tmp"));
  EXPECT_FALSE(fs::exists(killed_writer));
  EXPECT_TRUE(fs::exists(live_writer));
  EXPECT_TRUE(gone_soon(plugin_staging));
  EXPECT_TRUE(gone_soon(staged_copy));
  EXPECT_TRUE(gone_soon(skill_checkout));
  EXPECT_TRUE(gone_soon(skill_fetch));
  EXPECT_TRUE(fs::is_regular_file("/etc/passwd"));
  EXPECT_EQ(app.finish(), 0);
}

// The replies' texts in a failure message, cut: a pack's answer lists every
// skill.
std::string head_of(const Json& reply) { return reply.dump().substr(0, 600); }

bool installed(const Json& reply) {
  const Json* value = reply.is_object() ? find_member(reply, "value") : nullptr;
  return reply.value("ok", false) && value && value->is_object() && value->value("success", false);
}

// Installs sent with the program's first request are not taken for a killed
// run's leftovers: the start's sweep of install staging runs once the first
// reply is out, while the installs still copy, and never removes what this
// process is writing. A skill pack and a plugin large enough that their
// copies are still staged when the sweep looks, in several starts.
TEST(StaleLeftovers, InstallsSentWithTheFirstRequestAreNotSweptAway) {
  testing::TempEnv env;
  const fs::path pack = env.root() / "pack";
  constexpr int kSkills = 120;
  for (int i = 0; i < kSkills; ++i) {
    const fs::path skill = pack / ("skill-" + std::to_string(i));
    testing::write_file(skill / "SKILL.md", "---\ndescription: pack skill\n---\nBody " + std::to_string(i));
    for (int f = 0; f < 8; ++f)
      testing::write_file(skill / "notes" / (std::to_string(f) + ".md"), std::string(4096, 'n'));
  }
  const fs::path plugin = env.root() / "bulk";
  testing::write_file(plugin / ".zarvo-plugin" / "plugin.json", R"({"name": "bulk", "description": "Many files"})");
  for (int i = 0; i < 4000; ++i)
    testing::write_file(plugin / "assets" / std::to_string(i / 100) / (std::to_string(i) + ".txt"), "x");
  const fs::path skills_root = env.home() / ".agents" / "skills";

  for (int start = 0; start < 6; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    testing::HeadlessSession app(ZARVO_PROGRAM);
    app.call_together({{1, "app:get-version", Json::object()},
                       {2, "skills:install-from-repo", Json{{"source", pack.string()}}},
                       {3, "plugins:install", Json{{"path", plugin.string()}}}});
    const Json skills = app.reply(2, std::chrono::seconds(300));
    const Json plugins = app.reply(3, std::chrono::seconds(300));
    EXPECT_TRUE(installed(skills)) << head_of(skills);
    EXPECT_TRUE(installed(plugins)) << head_of(plugins);
    EXPECT_EQ(app.finish(), 0);
  }
  for (int i = 0; i < kSkills; ++i)
    EXPECT_TRUE(fs::is_regular_file(skills_root / ("skill-" + std::to_string(i)) / "notes" / "7.md")) << i;
  EXPECT_TRUE(fs::is_regular_file(env.app_data() / "quenda-plugins" / "cache" / "local" / "bulk" / "local" / "assets" /
                                  "39" / "3999.txt"));
}

// Every folder the program writes through temporary files is cleared of a
// killed writer's leftovers at the next start: the data folder's session
// bundles, and the active space's layout file, profile documents, drafts and
// a post package's variants deep in the manuscripts tree; a live writer's
// stays.
TEST(StaleLeftovers, TheWorkspacesTemporaryFilesGoAtStart) {
  testing::TempEnv env;
  const fs::path space = space_after_a_first_start(env);
  ASSERT_FALSE(space.empty());
  const std::string dead = testing::dead_pid_text();
  const std::string live = std::to_string(getppid());
  std::vector<fs::path> killed;
  for (const fs::path& target :
       {env.app_data() / "session-bundles" / "index.json",
        env.app_data() / "session-bundles" / "context-session-1.json", space / "manuscript-layouts.json",
        space / "torvane" / "profile" / "Soul.md", space / "manuscripts" / "drafts" / "一稿.md",
        space / "manuscripts" / "游记" / "海边" / "variants" / "blog.md"}) {
    killed.push_back(target.parent_path() / (target.filename().string() + ".tmp-" + dead + "-4"));
    testing::write_file(killed.back(), "cut off");
  }
  const fs::path live_writer = space / "torvane" / "profile" / ("Soul.md.tmp-" + live + "-0");
  testing::write_file(live_writer, "still writing");

  testing::HeadlessSession app(ZARVO_PROGRAM);
  EXPECT_EQ(app.invoke(1, "app:get-version", Json::object()).value("ok", false), true);
  for (const fs::path& file : killed) EXPECT_TRUE(gone_soon(file)) << file;
  EXPECT_TRUE(fs::exists(live_writer));
  EXPECT_EQ(app.finish(), 0);
}

// The temporaries of the other folders the program writes: a member skill's
// package folder cut off before its rename, an account file's write, a
// diagnostic report's, a knowledge note's, an image job's delivery record and
// a joined video, and downloads' parts in the media, commerce and knowledge
// folders go at the next start;
// a person's own file of a like name stays, and in the media folders a
// fixed "<name>.tmp", which is how a finished video's partial download is
// named for its resume. (What the writers themselves leave beside an image
// attempt's kept pictures, and a join cut off by a kill, is followed through
// the real program in media_runtime/media_jobs_headless_test.cpp.)
TEST(StaleLeftovers, TemporariesOfEveryWrittenFolderGoAndLookAlikesStay) {
  testing::TempEnv env;
  const fs::path space = space_after_a_first_start(env);
  ASSERT_FALSE(space.empty());
  const std::string dead = testing::dead_pid_text();
  const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const fs::path skill_folder = space / "advisors" / "member-1" / "skills" / ("member-skill.tmp-" + dead + "-2");
  testing::write_file(skill_folder / "SKILL.md", "cut off");
  fs::create_symlink("/etc/passwd", skill_folder / "passwd");
  std::vector<fs::path> gone{
      space / "accounts" / "xiaohongshu" / "5f00aa" / ("profile.json.tmp-" + dead + "-1"),
      space / "accounts" / ("catalog.json.tmp-" + dead + "-0"),
      space / "media" / "imports" / ".image-download-1700000000000.part",
      space / "media" / "notes" / ".cover.png.download-1700000000001.part",
      space / "assets" / "commerce" / "brand-icon-download-1700000000002.part",
      // A diagnostic report's write, a knowledge note's files and media, a
      // picture delivered to an image job and its record, a joined video.
      env.app_data() / "diagnostic-reports" / "pending" / ("report-1.json.tmp-" + dead + "-3"),
      space / "knowledge" / "xiaohongshu" / "note-1" / ("meta.json.tmp-" + dead + "-4"),
      space / "knowledge" / "xiaohongshu" / "note-1" / "images" / ".cover.download-1700000000003.part",
      space / ".zarvo" / "media-runtime" / "image-deliveries" / ("1.json.tmp-" + dead + "-5"),
      space / "media" / "generated" / "video-sequences" / "job-1" / ("final.mp4.tmp-" + dead + "-6"),
  };
  // (A finished video's partial download stays while its job downloads:
  // media_runtime/video_download_partials_test.cpp.)
  const std::vector<fs::path> kept{
      space / "media" / "holiday.png.part",
      space / "media" / "generated" / "holiday.mp4.tmp",
      // Named as an earlier build's image delivery, outside the deliveries.
      space / "media" / "imports" / "2-partial.png",
  };
  for (const auto& list : {gone, kept})
    for (const fs::path& file : list) {
      testing::write_file(file, "partial");
      fs::last_write_time(file, earlier);
    }
  gone.push_back(skill_folder);

  testing::HeadlessSession app(ZARVO_PROGRAM);
  EXPECT_EQ(app.invoke(1, "app:get-version", Json::object()).value("ok", false), true);
  for (const fs::path& file : gone) EXPECT_TRUE(gone_soon(file)) << file;
  EXPECT_EQ(app.finish(), 0);
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_regular_file("/etc/passwd"));
}

// The store writer is slowed, so before the fix the answer came long before
// the memory reached the disk and the kill lost it.
TEST(StaleLeftovers, AMemoryAddedSurvivesAKillRightAfterItsAnswer) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.set("ZARVO_STORE_WRITER_DELAY_MS", "1500");
  std::string id;
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    Json added = app.invoke(1, "memory:add", Json{{"content", "我喜欢周末去露营"}});
    ASSERT_EQ(added.value("ok", false), true) << added.dump();
    id = added["value"]["id"];
    ASSERT_EQ(kill(app.pid(), SIGKILL), 0);
  }
  testing::HeadlessSession again(ZARVO_PROGRAM);
  Json listed = testing::reply_value(again.invoke(1, "memory:list", Json::object()));
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  bool found = false;
  for (const Json& memory : listed)
    found = found || (memory.value("id", "") == id && memory.value("content", "") == "我喜欢周末去露营");
  EXPECT_TRUE(found) << listed.dump();
  EXPECT_EQ(again.finish(), 0);
}

// The entries of `folder` whose name begins with `prefix`.
std::vector<fs::path> named_like(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
  return out;
}

// A memory add keeps the status file under a second name until its writes
// and its index rows are done; a kill -9 then leaves that link. Here the
// memory index's write turn is held, so the add waits with its link kept.
// The next start removes it, and an earlier build's link (named without a
// pid), but not one a live process holds.
TEST(StaleLeftovers, TheStatusLinkAKilledMemoryAddKeptGoesAtTheNextStart) {
  testing::TempEnv env;
  const fs::path space = space_after_a_first_start(env);
  ASSERT_FALSE(space.empty());
  const fs::path memory = space / "memory";
  const std::string prefix = ".maintenance-status-kept-";
  {
    // A first memory makes the status file the next add keeps.
    testing::HeadlessSession app(ZARVO_PROGRAM);
    Json added = app.invoke(1, "memory:add", Json{{"content", "我喜欢早上喝咖啡"}});
    ASSERT_EQ(added.value("ok", false), true) << added.dump();
    EXPECT_EQ(app.finish(), 0);
  }
  ASSERT_TRUE(fs::is_regular_file(memory / "maintenance-status.json"));
  const fs::path earlier_build = memory / (prefix + "memory-earlier");
  const fs::path live_holder = memory / (prefix + std::to_string(getppid()) + "-1700000000000-0-memory-live");
  for (const fs::path& link : {earlier_build, live_holder}) {
    fs::create_hard_link(memory / "maintenance-status.json", link);
    fs::last_write_time(link, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  ASSERT_TRUE(fs::is_regular_file(memory / "index.sqlite"));
  auto held_index = open_database_file(memory / "index.sqlite");
  ASSERT_TRUE(held_index.ok()) << held_index.error();
  ASSERT_TRUE(held_index->exec("BEGIN IMMEDIATE").ok());
  fs::path kept;
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    app.call(1, "memory:add", Json{{"content", "我喜欢周末去露营"}});
    for (int i = 0; i < 2400 && kept.empty(); ++i) {
      for (const fs::path& link : named_like(memory, prefix))
        if (link != earlier_build && link != live_holder) kept = link;
      if (kept.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(kill(app.pid(), SIGKILL), 0);
  }
  ASSERT_TRUE(held_index->exec("ROLLBACK").ok());
  ASSERT_TRUE(fs::exists(kept));
  testing::HeadlessSession again(ZARVO_PROGRAM);
  EXPECT_EQ(again.invoke(1, "app:get-version", Json::object()).value("ok", false), true);
  EXPECT_TRUE(gone_soon(kept)) << kept;
  EXPECT_TRUE(gone_soon(earlier_build));
  EXPECT_TRUE(fs::exists(live_holder));
  EXPECT_TRUE(fs::is_regular_file(memory / "maintenance-status.json"));
  EXPECT_EQ(again.finish(), 0);
}

}  // namespace
}  // namespace zarvo
