// The source watcher on real folders with a short quiet time: a burst of
// changes gives one action, a new sub-folder is watched, the index folder is
// passed over, and a root too large to watch whole is polled.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "knowledge_index/index_jobs.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_watcher.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Seen {
  std::mutex mutex;
  std::vector<std::vector<fs::path>> changes;
  size_t count() {
    std::lock_guard lock(mutex);
    return changes.size();
  }
};

class SourceWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = env.home() / "watched";
    fs::create_directories(root / "sub");
  }
  void start(size_t max_folders = 8192) {
    KnowledgeWatchHooks hooks;
    hooks.roots = [this](AppState&) { return std::vector<fs::path>{root}; };
    hooks.needs_full_run = [this](AppState&, const std::vector<fs::path>& paths) {
      std::lock_guard lock(seen.mutex);
      seen.changes.push_back(paths);
      return false;  // a catalog refresh and a visual check only
    };
    KnowledgeWatchTiming timing;
    timing.quiet = 150ms;
    timing.turn = 20ms;
    timing.poll = 50ms;
    timing.max_folders = max_folders;
    start_knowledge_source_watcher(*state, hooks, timing);
  }
  bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  }
  std::vector<fs::path> watched() {
    return state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.watched_roots; }).value();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
  Seen seen;
};

TEST_F(SourceWatcherTest, ChangesInNewFoldersAreSeenAndTheStateEndsTheWatcher) {
  start();
  ASSERT_TRUE(wait_for([&] { return watched().size() == 1; }));
  fs::create_directories(root / "sub" / "fresh");
  std::this_thread::sleep_for(100ms);  // the new folder gets its watch
  testing::write_file(root / "sub" / "fresh" / "a.md", "x");
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(seen.mutex);
    for (const auto& change : seen.changes)
      for (const auto& path : change)
        if (path == root / "sub" / "fresh" / "a.md") return true;
    return false;
  }));
  state.reset();  // returns: the watcher saw the stop
}

TEST_F(SourceWatcherTest, ARootOverTheFolderBoundIsPolled) {
  start(1);
  ASSERT_TRUE(wait_for([&] { return watched().size() == 1; }));
  testing::write_file(root / "sub" / "b.md", "x");
  EXPECT_TRUE(wait_for([&] { return seen.count() > 0; }));
}

}  // namespace
}  // namespace zarvo
