// The memory index at the end of a program that returns from main (a test
// program, a benchmark): the fingerprint a change left to be written once
// the changes fall quiet is written before the statics its connections use
// are destroyed, and no job writes one after them. Checked in a process of
// its own, from a function that runs after those statics are gone.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "memory/memory_files.h"
#include "memory/memory_index.h"
#include "memory/memory_snapshot.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

#include "held_memory.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// What the check at exit reads; never destroyed, as it runs during the
// destruction of statics.
struct ExitWatch {
  fs::path index;
  fs::path home;
  std::string expected;
};
ExitWatch* watch = nullptr;

// The stored fingerprint, read with a connection of SQLite's own: the
// project's connections use the statics that are gone by now.
std::string stored_fingerprint(const fs::path& index) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      if (const unsigned char* text = sqlite3_column_text(stmt, 0)) out = reinterpret_cast<const char*>(text);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

// Registered before the process made any connection, so it runs after every
// static the connections made was destroyed.
void check_at_exit() {
  const bool written = stored_fingerprint(watch->index) == watch->expected;
  std::error_code ec;
  fs::remove_all(watch->home, ec);
  std::_Exit(written ? 0 : 3);
}

UserMemoryRecord memory(const std::string& id, const std::string& content) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = "general";
  m.created_at = 1000;
  return m;
}

// In the process of its own: a change leaves its fingerprint to be written,
// and the program returns from main at once.
[[noreturn]] void end_with_a_pending_fingerprint() {
  std::atexit(check_at_exit);
  // Left to the end of the process, as a program's statics are.
  auto* env = new testing::TempEnv;
  AppState& state = *testing::make_test_app_state(*env, Json::object()).release();
  (void)edit_store(state, [](AppStore& store) {
    for (int i = 0; i < 50; ++i)
      testing::append_held_memory(store, memory("m" + std::to_string(i), "记忆 " + std::to_string(i)),
                                  "h" + std::to_string(i));
    return false;
  });
  if (!sync_memory_index(state).ok()) std::_Exit(1);
  (void)edit_store(state, [](AppStore& store) {
    store_list<UserMemoryRecord>(store)[7].content = "改过的记忆";
    return false;
  });
  if (!wait_for_store_writers_idle(std::chrono::seconds(30))) std::_Exit(1);
  if (!update_memory_index(state, {"m7"}).ok()) std::_Exit(1);
  watch = new ExitWatch{memory_dir(state).value() / "index.sqlite", env->root(),
                        shared_memory_snapshot(state).value()->fingerprint};
  // The change's fingerprint is still to be written when the program ends.
  if (stored_fingerprint(watch->index) == watch->expected) std::_Exit(2);
  std::exit(0);
}

TEST(MemoryIndexAtExit, APendingFingerprintIsWrittenBeforeTheStaticsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(end_with_a_pending_fingerprint(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarvo
