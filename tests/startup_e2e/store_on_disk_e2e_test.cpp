// What the data folder holds of every change a running `zarvo --headless`
// answered, as a person meets it: a copy of the home taken while it runs, a
// `touch` of the store file, each of the ending signals, the store file
// alone a few seconds after the last change, a store file put back from a
// backup beside a journal it lacks, and one replaced under the running
// program. Each is followed by a start that reads the change.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessSession;
using testing::reply_value;

fs::path store_file(const testing::TempEnv& env) { return env.app_data() / "zarvo-state.json"; }
fs::path journal_file(const testing::TempEnv& env) { return env.app_data() / "zarvo-state.json.journal"; }

// A setting as the store file alone holds it (no journal read), else empty.
std::string file_setting(const fs::path& store_path, const char* key) {
  std::error_code ec;
  if (!fs::exists(store_path, ec)) return "";
  auto store = read_app_store_json(testing::read_file(store_path));
  if (!store.ok() || !store->settings.is_object()) return "";
  auto it = store->settings.find(key);
  return it != store->settings.end() && it->is_string() ? it->get<std::string>() : "";
}

void save_setting(HeadlessSession& app, int id, const char* value) {
  ASSERT_EQ(reply_value(app.invoke(id, "db:save-settings", Json{{"image_quality", value}}))["success"], true) << value;
}

std::string read_setting(HeadlessSession& app, int id) {
  Json settings = reply_value(app.invoke(id, "db:get-settings", nullptr));
  return settings.value("image_quality", "");
}

// Two changes answered: the second is in the journal and not in the store
// file (the first pass after a start may write the file whole).
void leave_in_journal(HeadlessSession& app, const testing::TempEnv& env, const char* value) {
  save_setting(app, 100, "before");
  save_setting(app, 101, value);
  ASSERT_TRUE(fs::exists(journal_file(env)));
  ASSERT_NE(file_setting(store_file(env), "image_quality"), value);
}

void kill_hard(HeadlessSession& app) {
  ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
  EXPECT_EQ(app.finish(), -1);
}

// Environments whose journal stays unfolded for the test's length.
struct HeldJournal {
  testing::ScopedVariables variables;
  HeldJournal() { variables.set("ZARVO_STORE_FOLD_DELAY_MS", "600000"); }
};

TEST(StoreOnDisk, ACopyOfTheHomeTakenWhileItRunsReadsEveryAnsweredChange) {
  HeldJournal held;
  testing::TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  leave_in_journal(app, env, "copied");
  // `cp -a` keeps the times but not the inode.
  const fs::path copy = env.root() / "copy";
  ASSERT_EQ(std::system(("cp -a '" + env.home().string() + "' '" + copy.string() + "'").c_str()), 0);
  {
    testing::ScopedVariables at_copy;
    at_copy.set("HOME", copy.string());
    at_copy.set("XDG_CONFIG_HOME", (copy / ".config").string());
    at_copy.set("XDG_DATA_HOME", (copy / ".local" / "share").string());
    HeadlessSession copied(ZARVO_PROGRAM);
    EXPECT_EQ(read_setting(copied, 1), "copied");
    EXPECT_EQ(copied.finish(), 0);
  }
  EXPECT_EQ(app.finish(), 0);
}

TEST(StoreOnDisk, ATouchedStoreFileKeepsItsJournal) {
  HeldJournal held;
  testing::TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  leave_in_journal(app, env, "touched");
  ASSERT_EQ(::utime(store_file(env).c_str(), nullptr), 0);
  // The running program goes on journaling after the touch.
  save_setting(app, 2, "touched again");
  EXPECT_NE(file_setting(store_file(env), "image_quality"), "touched again");
  ASSERT_EQ(::utime(store_file(env).c_str(), nullptr), 0);
  kill_hard(app);
  HeadlessSession next(ZARVO_PROGRAM);
  EXPECT_EQ(read_setting(next, 1), "touched again");
  EXPECT_EQ(next.finish(), 0);
}

// A logout, a closed terminal, Ctrl-C: the program ends in order, its store
// file holding every change.
TEST(StoreOnDisk, EachEndingSignalEndsTheProgramInOrder) {
  HeldJournal held;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    testing::TempEnv env;
    HeadlessSession app(ZARVO_PROGRAM);
    leave_in_journal(app, env, "signalled");
    ASSERT_EQ(::kill(app.pid(), sig), 0);
    // Ended by the signal, before its input ends.
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(app.pid()), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(app.finish(), 128 + sig);
    EXPECT_EQ(file_setting(store_file(env), "image_quality"), "signalled");
    EXPECT_FALSE(fs::exists(journal_file(env)));
    HeadlessSession next(ZARVO_PROGRAM);
    EXPECT_EQ(read_setting(next, 1), "signalled");
    EXPECT_EQ(next.finish(), 0);
  }
}

// A few seconds after the last change the store file alone holds it, while
// the program still runs.
TEST(StoreOnDisk, TheStoreFileKeepsUpInQuietTime) {
  testing::TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  save_setting(app, 1, "first");
  save_setting(app, 2, "quiet");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (file_setting(store_file(env), "image_quality") != "quiet" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(file_setting(store_file(env), "image_quality"), "quiet");
  // A change after the fold goes to a journal again, and so on.
  save_setting(app, 3, "again");
  while (file_setting(store_file(env), "image_quality") != "again" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(file_setting(store_file(env), "image_quality"), "again");
  EXPECT_EQ(app.finish(), 0);
}

// A store file put back from a backup beside the journal of a later one: the
// journal is not applied to bytes it does not continue, nor thrown away.
TEST(StoreOnDisk, AJournalBesideOtherBytesIsKeptAside) {
  HeldJournal held;
  testing::TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  leave_in_journal(app, env, "later");
  kill_hard(app);
  const std::string journal = testing::read_file(journal_file(env));
  AppStore backup = testing::initial_local_store();
  store_settings(backup)["image_quality"] = "from the backup";
  testing::write_file(store_file(env), record_text(backup));

  HeadlessSession next(ZARVO_PROGRAM);
  EXPECT_EQ(read_setting(next, 1), "from the backup");
  EXPECT_EQ(next.finish(), 0);
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(env.app_data()))
    if (entry.path().filename().string().starts_with("zarvo-state.json.journal.kept-")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(testing::read_file(kept[0]), journal);
}

// Another program puts a store file in place of the one a running program
// continues: the running one answers its changes failed and never writes
// over the file, not even at its exit.
TEST(StoreOnDisk, AStoreFileReplacedUnderARunningProgramIsNeverWrittenOver) {
  HeldJournal held;
  testing::TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  leave_in_journal(app, env, "running");
  AppStore other = testing::initial_local_store();
  store_settings(other)["image_quality"] = "put in place";
  const std::string replacement = record_text(other);
  const fs::path temp = env.app_data() / "replacement.json";
  testing::write_file(temp, replacement);
  fs::rename(temp, store_file(env));

  Json refused = app.invoke(2, "db:save-settings", Json{{"image_quality", "after"}});
  EXPECT_EQ(refused["ok"], false) << refused.dump();
  EXPECT_NE(refused.value("error", "").find("已被其他程序替换"), std::string::npos) << refused.dump();
  EXPECT_EQ(app.finish(), 0);
  EXPECT_EQ(testing::read_file(store_file(env)), replacement);
}

}  // namespace
}  // namespace zarvo
