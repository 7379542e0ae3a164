// The source watcher on real folders with a short quiet time: a burst of
// changes gives one action, a new sub-folder is watched, the index folder is
// passed over, and a root too large to watch whole is polled; a watched
// space deleted while the watcher and the runs it starts work on it. The
// first watch of the workspace's knowledge folder is its start-up sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "app_state/workspace.h"
#include "commands/spaces/spaces_channels.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_watcher.h"
#include "support/dead_process.h"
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
  // The watcher's hooks read `root` and write `seen`: the state, which stops
  // and joins the watcher, goes first.
  void TearDown() override { state.reset(); }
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
  // Watches the active workspace's root, as the app does when a document
  // source holds it; every change asks for a full run.
  void start_on_workspace_root() {
    KnowledgeWatchHooks hooks;
    hooks.roots = [](AppState& s) {
      auto workspace = workspace_root(s);
      return workspace.ok() ? std::vector<fs::path>{*workspace} : std::vector<fs::path>{};
    };
    hooks.needs_full_run = [this](AppState&, const std::vector<fs::path>& paths) {
      std::lock_guard lock(seen.mutex);
      seen.changes.push_back(paths);
      return true;
    };
    KnowledgeWatchTiming timing;
    timing.quiet = 50ms;
    timing.turn = 10ms;
    start_knowledge_source_watcher(*state, hooks, timing);
  }
  bool saw(const fs::path& path) {
    std::lock_guard lock(seen.mutex);
    for (const auto& change : seen.changes)
      if (std::find(change.begin(), change.end(), path) != change.end()) return true;
    return false;
  }
  // No change reported lies in an index folder.
  void expect_no_index_paths() {
    std::lock_guard lock(seen.mutex);
    for (const auto& change : seen.changes)
      for (const auto& path : change) EXPECT_EQ(path.string().find(".zarvo/index"), std::string::npos) << path;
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
  // Its creation is told once the new folder has its watch.
  ASSERT_TRUE(wait_for([&] { return saw(root / "sub" / "fresh"); }));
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
  EXPECT_TRUE(wait_for([&] { return saw(root / "sub" / "b.md"); }));
}

// A polled root lists a link only while its real path stays inside the
// root, as the index walk decides: a change of what a link names elsewhere
// brings no run.
TEST_F(SourceWatcherTest, APolledRootPassesByLinksThatLeaveIt) {
  const fs::path elsewhere = env.root() / "elsewhere.md";
  testing::write_file(elsewhere, "x");
  testing::write_file(root / "sub" / "kept.md", "x");
  fs::create_symlink(elsewhere, root / "out.md");
  fs::create_symlink(root / "sub" / "kept.md", root / "in.md");
  start(1);
  ASSERT_TRUE(wait_for([&] { return watched().size() == 1; }));  // listed once
  testing::write_file(elsewhere, "grown outside");
  testing::write_file(root / "sub" / "kept.md", "grown inside");
  ASSERT_TRUE(wait_for([&] { return saw(root / "sub" / "kept.md"); }));
  EXPECT_TRUE(saw(root / "in.md"));
  EXPECT_FALSE(saw(root / "out.md"));
}

// A root holding the whole workspace holds its index folder too: after a
// switch of space, the new space's index folder is passed over, its other
// folders are watched.
TEST_F(SourceWatcherTest, TheIndexFolderOfTheSpaceSwitchedToIsPassedOver) {
  start_on_workspace_root();
  const fs::path first = workspace_root(*state).value();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{first}; }));
  Result<Json> created = spaces_create(*state, Json{{"name", "switched"}});
  ASSERT_TRUE(created.ok()) << created.error();
  const fs::path root = env.home() / ".zarvo" / "spaces" / (*created)["activeSpaceId"].get<std::string>();
  fs::create_directories(root / ".zarvo" / "index");
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{root}; }));
  std::this_thread::sleep_for(50ms);
  testing::write_file(root / ".zarvo" / "index" / "written-by-a-run.txt", "x");
  testing::write_file(root / "knowledge" / "seen.md", "x");
  ASSERT_TRUE(wait_for([&] { return saw(root / "knowledge" / "seen.md"); }));
  expect_no_index_paths();
}

// The spaces live inside the default space's folder: while the default space
// is active, another space's index folder is passed over like its own.
TEST_F(SourceWatcherTest, TheIndexFolderOfAnotherSpaceInsideTheRootIsPassedOver) {
  const fs::path own = workspace_root(*state).value();
  const fs::path other = own / "spaces" / "space-other";
  fs::create_directories(other / ".zarvo" / "index");
  fs::create_directories(other / "knowledge");
  start_on_workspace_root();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{own}; }));
  std::this_thread::sleep_for(50ms);
  fs::create_directories(other / ".zarvo" / "index" / "blocks");
  testing::write_file(other / ".zarvo" / "index" / "written-by-a-run.txt", "x");
  testing::write_file(other / "knowledge" / "seen.md", "x");
  ASSERT_TRUE(wait_for([&] { return saw(other / "knowledge" / "seen.md"); }));
  expect_no_index_paths();
}

// The media jobs' database lives in the workspace too: its writes (and its
// -wal and -shm files) never ask for a run, or the index would never fall
// quiet while the media runtime works.
TEST_F(SourceWatcherTest, TheMediaJobsDatabaseOfTheWorkspaceIsPassedOver) {
  const fs::path own = workspace_root(*state).value();
  fs::create_directories(own / ".zarvo" / "media-runtime");
  start_on_workspace_root();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{own}; }));
  std::this_thread::sleep_for(50ms);
  testing::write_file(own / ".zarvo" / "media-runtime" / "media_jobs.sqlite-wal", "x");
  testing::write_file(own / "knowledge" / "seen.md", "x");
  ASSERT_TRUE(wait_for([&] { return saw(own / "knowledge" / "seen.md"); }));
  std::lock_guard lock(seen.mutex);
  for (const auto& change : seen.changes)
    for (const auto& path : change) EXPECT_EQ(path.string().find("media-runtime"), std::string::npos) << path;
}

// The rest of a space's own folder is passed over too: the lock a start
// writes and the attachment copies a chat makes never ask for a run.
TEST_F(SourceWatcherTest, TheSpacesOwnFolderIsPassedOverWhole) {
  const fs::path own = workspace_root(*state).value();
  fs::create_directories(own / ".zarvo" / "chat-attachments");
  start_on_workspace_root();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{own}; }));
  std::this_thread::sleep_for(50ms);
  testing::write_file(own / ".zarvo" / "zarvo.lock", "{\"pid\": 4242}");
  testing::write_file(own / ".zarvo" / "chat-attachments" / "copy.md", "x");
  fs::create_directories(own / ".zarvo" / "made-later");
  testing::write_file(own / ".zarvo" / "made-later" / "note.md", "x");
  testing::write_file(own / "knowledge" / "seen.md", "x");
  ASSERT_TRUE(wait_for([&] { return saw(own / "knowledge" / "seen.md"); }));
  std::lock_guard lock(seen.mutex);
  for (const auto& change : seen.changes)
    for (const auto& path : change) EXPECT_FALSE(path.string().starts_with((own / ".zarvo").string())) << path;
}

// A document source's root spelled through the space's own folder is the
// folder it leads to: watched, and its changes told.
TEST_F(SourceWatcherTest, ARootSpelledThroughTheSpacesOwnFolderIsWatched) {
  const fs::path own = workspace_root(*state).value();
  fs::create_directories(own / ".zarvo");
  fs::create_directories(own / "docs");
  root = own / ".zarvo" / ".." / "docs";
  start();
  ASSERT_TRUE(wait_for([&] { return watched().size() == 1; }));
  testing::write_file(own / "docs" / "a.md", "x");
  EXPECT_TRUE(wait_for([&] { return saw(root / "a.md"); }));
}

// The Spaces view deletes the active space while the watcher watches it and
// the runs of its quiet time write the space's index: every deletion removes
// the whole folder, and the watcher goes on with the space that follows.
// The first walk of the workspace's knowledge folder removes what a killed
// writer left there (a note's file cut off before its rename, a download's
// part, a folder staged under a temporary name, links inside it as links),
// and keeps a live writer's, a person's look-alike and whatever a link in the
// folder leads to; a folder too large to watch whole is swept on its own.
TEST(SourceWatcherKnowledge, TheFirstWatchSweepsTheNotesTemporariesWhereverItWalks) {
  for (size_t max_folders : {size_t{8192}, size_t{1}}) {
    SCOPED_TRACE(max_folders);
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    const fs::path knowledge = workspace_root(*state).value() / "knowledge";
    const fs::path note = knowledge / "redbook" / "note-1";
    const fs::path outside = env.root() / "outside";
    const std::string dead = testing::dead_pid_text();
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path staged = knowledge / "redbook" / ("note-2.tmp-" + dead + "-1");
    const std::vector<fs::path> gone{note / ("meta.json.tmp-" + dead + "-4"),
                                     note / "images" / ".cover.download-1700000000003.part", staged};
    const std::vector<fs::path> kept{note / "meta.json", note / ("content.md.tmp-" + std::to_string(getppid()) + "-0"),
                                     note / "plan.tmp.txt", outside / ("meta.json.tmp-" + dead + "-5"),
                                     env.root() / "passwd"};
    for (const auto& list : {gone, kept})
      for (const fs::path& file : list) {
        if (file == staged) continue;
        testing::write_file(file, "partial");
        fs::last_write_time(file, earlier);
      }
    testing::write_file(staged / "meta.json", "cut off");
    fs::create_symlink(env.root() / "passwd", staged / "passwd");
    fs::create_directory_symlink(outside, knowledge / "linked");

    KnowledgeWatchHooks hooks;
    hooks.roots = [knowledge](AppState&) { return std::vector<fs::path>{knowledge}; };
    hooks.needs_full_run = [](AppState&, const std::vector<fs::path>&) { return false; };
    KnowledgeWatchTiming timing;
    timing.turn = 10ms;
    timing.max_folders = max_folders;
    start_knowledge_source_watcher(*state, hooks, timing);
    auto watched = [&] {
      return state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.watched_roots; }).value();
    };
    for (int i = 0; i < 6000 && watched().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(watched(), std::vector<fs::path>{knowledge});
    for (const fs::path& file : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(knowledge / "linked")));
    state.reset();
  }
}

TEST(SourceWatcherSpaces, AWatchedSpaceIsDeletedWhole) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  KnowledgeWatchTiming timing;
  timing.quiet = 5ms;
  timing.turn = 1ms;
  start_knowledge_source_watcher(*state, {knowledge_watch_roots, knowledge_change_needs_index_pass}, timing);
  auto watched = [&] {
    return state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.watched_roots; }).value();
  };
  const fs::path spaces_dir = env.home() / ".zarvo" / "spaces";
  for (int round = 0; round < 12; ++round) {
    Result<Json> created = spaces_create(*state, Json{{"name", "watched " + std::to_string(round)}});
    ASSERT_TRUE(created.ok()) << created.error();
    const std::string id = (*created)["activeSpaceId"];
    const fs::path root = spaces_dir / id;
    for (int i = 0; i < 10; ++i)
      testing::write_file(root / "knowledge" / "docs" / ("part-" + std::to_string(i)) / "note.md", "text");
    for (int i = 0; i < 500 && watched() != std::vector<fs::path>{root / "knowledge"}; ++i)
      std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 4));  // vary the phase of the runs
    Result<Json> deleted = spaces_delete(*state, Json{{"id", id}});
    ASSERT_TRUE(deleted.ok()) << "round " << round << ": " << deleted.error();
    EXPECT_FALSE(fs::exists(root)) << "round " << round;
  }
  const fs::path fallback = spaces_dir / "default" / "knowledge";
  for (int i = 0; i < 500 && watched() != std::vector<fs::path>{fallback}; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(watched(), std::vector<fs::path>{fallback});
  state.reset();
  for (const auto& entry : fs::directory_iterator(spaces_dir)) EXPECT_EQ(entry.path().filename(), "default");
}

}  // namespace
}  // namespace zarvo
