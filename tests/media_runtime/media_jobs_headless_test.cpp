// Media jobs through `zarvo --headless` against a fake official image
// endpoint: an image job of three pictures answered by the channels and
// announced with a growing progress; killed (SIGKILL) while the provider
// works, then started again, the job completes with one picture per place;
// killed after a picture arrived but before it was recorded, the restart
// uses that picture instead of asking for it again; a picture or a video the
// job shows is in the media library after a kill, once, and one the library took before
// its job recorded it is not taken twice by the run after the restart; the
// temporaries a killed program leaves beside an attempt's kept pictures and
// of a join cut off go at the next start; killed at a sweep of moments after
// each picture of a job of two, the next start never asks for a picture
// that was on the disk.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/text_paths.h"
#include "media_runtime/fake_image_endpoint.h"
#include "media_runtime/media_job_db.h"
#include "media_jobs_db_at.h"
#include "media_runtime/media_job_writes.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/image_route_home.h"
#include "support/headless_child.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A provider of the test's own on 127.0.0.1, serving from here to the end of
// the test; `port` is set once it serves.
struct ServedProvider {
  ServedProvider(httplib::Server& served, std::atomic<int>& port) : server(served) {
    port = testing::serve_on_loopback(server, thread);
  }
  ServedProvider(const ServedProvider&) = delete;
  ServedProvider& operator=(const ServedProvider&) = delete;
  ~ServedProvider() {
    server.stop();
    thread.join();
  }
  httplib::Server& server;
  std::thread thread;
};

// What one life of a job of two pictures left when it was killed a moment
// after the provider's answer with one of them: how many places had their
// picture on the disk then (kept whole for the attempt, or recorded by the
// job), and how many pictures the next start asked the provider for.
// When a life is killed: a time after the provider's answer, or the moment
// the picture's bytes are first seen whole on the disk, under any name.
struct KillMoment {
  bool once_written = false;
  std::chrono::milliseconds delay{0};
};

struct KilledLife {
  // Per place: its picture was on the disk, whole, at the kill.
  std::array<bool, 2> whole_at_kill{};
  int asked_after_restart = 0;
  // Per place: the job's picture after the restart is the one the killed
  // run was sent.
  std::array<bool, 2> kept_after_restart{};
  Json done;
};

class MediaJobsHeadless : public ::testing::Test {
 protected:
  void SetUp() override { workspace = testing::write_image_route_home(env, endpoint.base_url()); }
  Json job_view(const std::string& id) { return testing::stored_job_view(workspace, id); }
  std::string wait_for_status(const std::string& id, std::string_view wanted, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    std::string status;
    while (std::chrono::steady_clock::now() < until) {
      Json view = job_view(id);
      status = view.is_object() ? view.value("status", "") : "";
      if (status == wanted) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  }

  // The ids the media library of a started program lists.
  static std::vector<std::string> library_ids(testing::HeadlessChild& child, int id) {
    auto listed = testing::ask_channel(child, id, "media:list", Json::object());
    std::vector<std::string> ids;
    const Json& assets = listed.reply["value"]["assets"];
    EXPECT_TRUE(assets.is_array()) << listed.reply.dump();
    if (assets.is_array())
      for (const auto& asset : assets) ids.push_back(asset.value("id", ""));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static void kill_child(testing::HeadlessChild& child) {
    ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.in);
    ::close(child.out);
  }
  // Starts the program with an image job of `count` pictures whose first
  // the provider delivers only once the test holds the job store (`holder`,
  // in the write transaction `begin` opens): the job cannot record it.
  std::string submit_with_job_store_held(testing::HeadlessChild& child, int count, const char* begin) {
    endpoint.script({{.stall = true}});
    child = testing::start_headless(ZARVO_PROGRAM);
    EXPECT_NE(child.pid, 0);
    auto accepted =
        testing::ask_channel(child, 1, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", count}});
    std::string id = accepted.reply["value"]["jobId"];
    EXPECT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
    auto opened = open_media_jobs_db_at(workspace / ".zarvo" / "media-runtime" / "media_jobs.sqlite");
    EXPECT_TRUE(opened.ok()) << opened.error();
    if (opened.ok()) holder = *opened;
    EXPECT_TRUE(holder && sqlite_exec(*holder, begin).ok());
    endpoint.release();
    return id;
  }
  void let_go_of_job_store() {
    ASSERT_TRUE(holder);
    ASSERT_TRUE(sqlite_exec(*holder, "ROLLBACK").ok());
    holder.reset();
  }
  // The first file named `name` in the attempts' kept deliveries, once one
  // is there and not empty (half a minute at most); empty when none came.
  fs::path wait_for_kept_delivery(const std::string& name) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(workspace / ".zarvo" / "media-runtime" / "image-deliveries", ec), end;
           !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename() == name && it->file_size() > 0) return it->path();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return {};
  }
  // The media library's records the catalog file holds now.
  std::vector<std::string> catalog_ids() {
    std::vector<std::string> ids;
    auto text = read_file_text(workspace / "media" / "catalog.json");
    auto value = text.ok() ? parse_json_value(*text) : std::nullopt;
    if (value && value->is_object() && (*value)["assets"].is_array())
      for (const auto& asset : (*value)["assets"]) ids.push_back(asset.value("id", ""));
    return ids;
  }

  KilledLife kill_after_picture(int picture, KillMoment moment, uint32_t life_number);

  testing::TempEnv env;
  testing::FakeImageEndpoint endpoint;
  fs::path workspace;
  std::shared_ptr<SqliteConnection> holder;
};

TEST_F(MediaJobsHeadless, AnImageJobIsAcceptedAndAnnouncedAsItsPicturesArrive) {
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  auto accepted = testing::ask_channel(child, 1, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", 3}});
  Json record = accepted.reply["value"];
  ASSERT_EQ(record["success"], true) << accepted.reply.dump();
  EXPECT_EQ(record["status"], "queued");
  EXPECT_EQ(record["kind"], "image");
  std::string id = record["jobId"];
  std::string pending;
  ASSERT_TRUE(testing::read_output_until(child, pending, "Image generation completed", std::chrono::seconds(30)));
  auto status = testing::ask_channel(child, 2, "generation:get-runtime-status", Json::object());
  EXPECT_EQ(status.reply["value"]["runtimeRunning"], true) << status.reply.dump();
  EXPECT_EQ(status.reply["value"]["runtimeReady"], true);
  auto missing = testing::ask_channel(child, 3, "generation:get-job", Json{{"jobId", "   "}});
  EXPECT_NE(missing.reply.dump().find("generation:get-job requires jobId"), std::string::npos) << missing.reply.dump();
  testing::HeadlessRun run = testing::finish_headless(child);
  EXPECT_EQ(run.exit_code, 0);
  Json done = job_view(id);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["artifacts"].size(), 3u);
}

TEST_F(MediaJobsHeadless, AJobCutOffByAKillCompletesAfterTheRestartWithoutRepeatingAPicture) {
  // The first picture at once, the second never before the kill.
  endpoint.script({{}, {.stall = true}});
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  auto accepted = testing::ask_channel(child, 1, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", 3}});
  std::string id = accepted.reply["value"]["jobId"];
  ASSERT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
  kill_child(child);
  Json cut = job_view(id);
  EXPECT_EQ(cut["artifacts"].size(), 1u) << cut.dump();

  // Completed long before the cut-off lease (20 minutes) could run out:
  // the start takes it back at once.
  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  EXPECT_EQ(wait_for_status(id, "completed", std::chrono::seconds(60)), "completed");
  testing::HeadlessRun run = testing::finish_headless(again);
  Json done = job_view(id);
  EXPECT_EQ(done["artifacts"].size(), 3u) << done.dump();
  EXPECT_EQ(done["result"]["progress"]["completedImages"], 3);
  EXPECT_EQ(done["result"]["assets"].size(), 3u);
  // The stalled request is let go only now; two more answered the restart.
  EXPECT_EQ(endpoint.requests(), 4);
}

TEST_F(MediaJobsHeadless, APictureDeliveredBeforeAKillIsNotAskedForAgain) {
  // The job store is held so the picture cannot be recorded; the provider
  // then answers and its picture is kept, whole, for the attempt. The kill
  // may come any time after: however long the store stays held (the record
  // and then the retry give up, the job stays leased for the next start),
  // the kept picture stays.
  testing::HeadlessChild child;
  std::string id = submit_with_job_store_held(child, 2, "BEGIN EXCLUSIVE");
  ASSERT_NE(child.pid, 0);
  ASSERT_FALSE(wait_for_kept_delivery("1.png").empty());
  kill_child(child);
  let_go_of_job_store();
  EXPECT_EQ(job_view(id)["artifacts"].size(), 0u);
  ASSERT_EQ(endpoint.requests(), 1);

  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  EXPECT_EQ(wait_for_status(id, "completed", std::chrono::seconds(60)), "completed");
  testing::HeadlessRun run = testing::finish_headless(again);
  Json done = job_view(id);
  ASSERT_EQ(done["artifacts"].size(), 2u) << done.dump();
  for (const auto& artifact : done["artifacts"])
    EXPECT_GT(fs::file_size(artifact["absolutePath"].get<std::string>()), 0u);
  // Only the second picture was asked for after the restart.
  EXPECT_EQ(endpoint.requests(), 2);
}

// The job shows its picture as completed while the store's writer still
// waits (its delay stretched past the test): the picture's record is on the
// disk all the same, so the kill that comes then loses nothing, and the
// restart lists it once beside what the library held before. Deleted by the
// user afterwards, the next start does not bring it back.
TEST_F(MediaJobsHeadless, APictureOfACompletedJobIsInTheLibraryAfterAKill) {
  MediaAssetRecord earlier;
  earlier.id = "media-earlier";
  earlier.source = "imported";
  earlier.relative_path = "imports/earlier.png";
  earlier.created_at = earlier.updated_at = "2026-01-01T00:00:00Z";
  earlier.exists = true;
  workspace = testing::write_image_route_home(env, endpoint.base_url(), {earlier});
  testing::ScopedVariables variables;
  variables.set("ZARVO_STORE_WRITER_DELAY_MS", "600000");
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  auto accepted = testing::ask_channel(child, 1, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", 1}});
  std::string id = accepted.reply["value"]["jobId"];
  ASSERT_EQ(wait_for_status(id, "completed", std::chrono::seconds(60)), "completed");
  Json done = job_view(id);
  ASSERT_EQ(done["artifacts"].size(), 1u) << done.dump();
  const std::string picture = done["artifacts"][0]["metadata"]["id"];
  kill_child(child);

  variables.unset("ZARVO_STORE_WRITER_DELAY_MS");
  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  std::vector<std::string> expected{"media-earlier", picture};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(library_ids(again, 1), expected);
  auto deleted = testing::ask_channel(again, 2, "media:delete", Json{{"assetId", picture}});
  EXPECT_EQ(deleted.reply["value"]["success"], true) << deleted.reply.dump();
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);

  testing::HeadlessChild third = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(third.pid, 0);
  EXPECT_EQ(library_ids(third, 1), std::vector<std::string>{"media-earlier"});
  EXPECT_EQ(testing::finish_headless(third).exit_code, 0);
}

// A video job likewise: completed while the store's writer still waits, its
// video is in the library after a kill, once, beside what it held before.
TEST_F(MediaJobsHeadless, AVideoOfACompletedJobIsInTheLibraryAfterAKill) {
  httplib::Server provider;
  provider.Post("/v1/videos/generations/async", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"task_id":"vt-1"})", "application/json");
  });
  // Set once the server runs, read by its threads.
  std::atomic<int> port{0};
  provider.Get("/v1/tasks/vt-1", [&port](const httplib::Request&, httplib::Response& res) {
    std::string url = "http://127.0.0.1:" + std::to_string(port.load()) + "/files/clip.mp4";
    res.set_content(json_compact_text(Json{{"status", "succeeded"}, {"video_url", url}}), "application/json");
  });
  provider.Get("/files/clip.mp4", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1000, '\x07'), "video/mp4");
  });
  const ServedProvider serving(provider, port);
  MediaAssetRecord earlier;
  earlier.id = "media-earlier";
  earlier.source = "imported";
  earlier.relative_path = "imports/earlier.png";
  earlier.created_at = earlier.updated_at = "2026-01-01T00:00:00Z";
  earlier.exists = true;
  workspace = testing::write_image_route_home(env, endpoint.base_url(), {earlier},
                                              Json{{"video_endpoint",
                                                    "http://127.0.0.1:" + std::to_string(port.load()) + "/v1"},
                                                   {"video_model", "veo-test"},
                                                   {"video_api_key", "sk-video-1"}});
  testing::ScopedVariables variables;
  variables.set("ZARVO_STORE_WRITER_DELAY_MS", "600000");
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  auto made = testing::ask_channel(child, 1, "video-gen:generate", Json{{"prompt", "落日长河"}});
  ASSERT_EQ(made.reply["value"]["status"], "completed") << made.reply.dump();
  std::string id = made.reply["value"]["jobId"];
  ASSERT_EQ(job_view(id)["status"], "completed");
  ASSERT_EQ(made.reply["value"]["assets"].size(), 1u) << made.reply.dump();
  const std::string video = made.reply["value"]["assets"][0]["id"];
  kill_child(child);

  variables.unset("ZARVO_STORE_WRITER_DELAY_MS");
  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  std::vector<std::string> expected{"media-earlier", video};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(library_ids(again, 1), expected);
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);
}

// The library takes the picture before its job records it; the job store is
// held so the job cannot, and the kill comes while the library's catalog
// holds the picture (a test held up past the job store's busy wait, when the
// library gives the picture back, kills later: the kept record is what it
// waits for). The run after the restart hands the same record over: the job
// completes with it and the library holds it once, its file whole.
TEST_F(MediaJobsHeadless, APictureTheLibraryTookBeforeAKillIsNotTakenTwice) {
  testing::HeadlessChild child;
  std::string id = submit_with_job_store_held(child, 1, "BEGIN IMMEDIATE");
  ASSERT_NE(child.pid, 0);
  auto kept_record = [&]() -> std::optional<MediaAssetRecord> {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(workspace / ".zarvo" / "media-runtime" / "image-deliveries", ec), end;
         !ec && it != end; it.increment(ec))
      if (it->is_regular_file() && it->path().filename() == "1.json")
        if (auto text = read_file_text(it->path()); text.ok())
          if (auto record = read_record_text<MediaAssetRecord>(*text); record.ok()) return *record;
    return std::nullopt;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (catalog_ids().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::optional<MediaAssetRecord> handed = kept_record();
  ASSERT_TRUE(handed.has_value());
  kill_child(child);
  let_go_of_job_store();
  EXPECT_EQ(job_view(id)["artifacts"].size(), 0u);

  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  EXPECT_EQ(wait_for_status(id, "completed", std::chrono::seconds(60)), "completed");
  EXPECT_EQ(library_ids(again, 1), std::vector<std::string>{handed->id});
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);
  Json done = job_view(id);
  ASSERT_EQ(done["artifacts"].size(), 1u) << done.dump();
  EXPECT_EQ(done["artifacts"][0]["metadata"]["id"], handed->id);
  EXPECT_GT(fs::file_size(done["artifacts"][0]["absolutePath"].get<std::string>()), 0u);
  EXPECT_EQ(endpoint.requests(), 1);
}

// A life killed `delay` after the provider answered picture `picture` of a
// job of two. Killed after the first, the second request (if the run got
// that far) is held until the kill: the killed run never has that picture.
// Whether a file beneath `folder`, under any name (a temporary's included),
// holds exactly `bytes`.
bool held_whole_beneath(const fs::path& folder, const std::string& bytes) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec) || it->file_size(size_ec) != bytes.size()) continue;
    if (testing::read_file(it->path()) == bytes) return true;
  }
  return false;
}

// The files beneath `folder` now.
std::set<fs::path> files_beneath(const fs::path& folder) {
  std::set<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.insert(it->path());
  return files;
}

// Waits until a file beneath `folder` that is not one of `before` has
// `size` bytes (a minute at most): the moment the last of them is written.
bool wait_for_new_file_of_size(const fs::path& folder, const std::set<fs::path>& before, uint64_t size) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code size_ec;
      if (it->is_regular_file(size_ec) && it->file_size(size_ec) == size && !before.contains(it->path())) return true;
    }
    // Looked at again at once: the kill is to come before the write's flush.
    std::this_thread::yield();
  }
  return false;
}

KilledLife MediaJobsHeadless::kill_after_picture(int picture, KillMoment moment, uint32_t life_number) {
  KilledLife life;
  // Photograph-sized pictures of this life's own (of two sizes): what the
  // provider sent is told apart from every other file on the disk.
  const std::string first = testing::noise_png_bytes(1024, 768, life_number * 2);
  const std::string second = testing::noise_png_bytes(960, 768, life_number * 2 + 1);
  const std::string& awaited = picture == 1 ? first : second;
  const int answered = endpoint.pictures();
  const std::set<fs::path> before = files_beneath(workspace);
  endpoint.forget_script();
  endpoint.hold_again();
  endpoint.script({{.bytes = first}, {.stall = picture == 1, .bytes = second}});
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  EXPECT_NE(child.pid, 0);
  if (child.pid == 0) return life;
  auto accepted = testing::ask_channel(child, 1, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", 2}});
  const std::string id = accepted.reply["value"]["jobId"];
  EXPECT_TRUE(endpoint.wait_for_pictures(answered + picture, std::chrono::seconds(60)));
  if (moment.once_written) EXPECT_TRUE(wait_for_new_file_of_size(workspace, before, awaited.size()));
  else std::this_thread::sleep_for(moment.delay);  // the kill's own moment: the point of the sweep
  kill_child(child);
  // What the killed run had by then, whole, wherever it lay.
  life.whole_at_kill = {held_whole_beneath(workspace, first), held_whole_beneath(workspace, second)};
  endpoint.release();

  const int asked_before = endpoint.requests();
  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  EXPECT_NE(again.pid, 0);
  if (again.pid == 0) return life;
  EXPECT_EQ(wait_for_status(id, "completed", std::chrono::seconds(60)), "completed");
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);
  life.asked_after_restart = endpoint.requests() - asked_before;
  life.done = job_view(id);
  for (const auto& artifact : life.done["artifacts"]) {
    const std::string held = testing::read_file(artifact["absolutePath"].get<std::string>());
    life.kept_after_restart[0] = life.kept_after_restart[0] || held == first;
    life.kept_after_restart[1] = life.kept_after_restart[1] || held == second;
  }
  return life;
}

// Killed at a sweep of moments after the first and after the second
// picture arrived, and at the moment each picture's bytes are first written
// whole (before their write is flushed), the next start asks the provider
// only for the places whose picture was nowhere on the disk: a picture the
// killed run had whole, wherever its write stood, is the job's picture after
// the restart, never asked for again, and the job completes with two whole
// pictures of their own files. (Killed after the first picture, the killed
// run's request for the second may reach the provider after the kill: the
// requests are counted where the killed run had made all of its own.)
TEST_F(MediaJobsHeadless, APictureOnTheDiskAtAKillIsNeverAskedForAgain) {
  std::vector<KillMoment> moments;
  for (int i = 0; i < 6; ++i) moments.push_back({.once_written = true});
  for (int ms = 0; ms <= 120; ms += 15) moments.push_back({.delay = std::chrono::milliseconds(ms)});
  uint32_t life_number = 0;
  for (int picture : {1, 2})
    for (const KillMoment& moment : moments) {
      SCOPED_TRACE("killed after picture " + std::to_string(picture) +
                   (moment.once_written ? std::string(" once it is written")
                                        : " " + std::to_string(moment.delay.count()) + " ms after its answer"));
      KilledLife life = kill_after_picture(picture, moment, ++life_number);
      ASSERT_EQ(life.done["artifacts"].size(), 2u) << life.done.dump();
      for (size_t place = 0; place < 2; ++place)
        EXPECT_TRUE(!life.whole_at_kill[place] || life.kept_after_restart[place]) << "place " << place + 1;
      if (picture == 2) {
        EXPECT_EQ(life.asked_after_restart, 2 - int(life.whole_at_kill[0]) - int(life.whole_at_kill[1]));
      }
      std::set<std::string> files;
      for (const auto& artifact : life.done["artifacts"]) {
        const std::string path = artifact["absolutePath"];
        std::error_code ec;
        EXPECT_GT(fs::file_size(path, ec), 0u) << path;
        files.insert(path);
      }
      EXPECT_EQ(files.size(), 2u);
    }
}

// Waits (ten seconds at most) until `path` is gone.
bool gone_within_seconds(const fs::path& path) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code ec;
  while (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// A program killed while it writes into an image attempt's kept deliveries
// leaves that write's temporary beside what the attempt keeps: the picture's
// or the record's of the next place, under the writer's own names (or, from
// an earlier build, "<n>-partial.png"). The
// attempt runs again after the restart (its next picture held at the
// provider), so its folder and what it kept stay; the killed writer's
// temporaries go at the start.
TEST_F(MediaJobsHeadless, AKilledWritersTemporariesBesideAnAttemptsKeptPicturesGoAtTheNextStart) {
  testing::HeadlessChild child;
  std::string id = submit_with_job_store_held(child, 2, "BEGIN EXCLUSIVE");
  ASSERT_NE(child.pid, 0);
  const fs::path kept = wait_for_kept_delivery("1.png");
  ASSERT_FALSE(kept.empty());
  kill_child(child);
  let_go_of_job_store();
  const fs::path attempt = kept.parent_path();
  const std::string writer = std::to_string(child.pid);
  // An earlier build's picture for the next place before its rename, too.
  const std::vector<fs::path> left{attempt / ("2.png.tmp-" + writer + "-1"), attempt / ("2.json.tmp-" + writer + "-2"),
                                   attempt / "2-partial.png"};
  for (const fs::path& file : left) testing::write_file(file, "cut off");

  endpoint.hold_again();
  endpoint.script({{.stall = true}});
  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  ASSERT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(60)));
  for (const fs::path& file : left) EXPECT_TRUE(gone_within_seconds(file)) << file;
  EXPECT_TRUE(fs::exists(attempt / "1.png"));
  endpoint.release();
  EXPECT_EQ(wait_for_status(id, "completed", std::chrono::seconds(60)), "completed");
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);
  EXPECT_EQ(job_view(id)["artifacts"].size(), 2u);
}

// A program killed while ffmpeg joins a sequence's segments: what the join
// wrote so far, under the name the program gave it, goes at the next start
// while the job's join runs again; a person's "<name>.tmp" in the media
// folder stays. The ffmpeg here writes a first piece of its output and holds
// until its program is gone.
TEST_F(MediaJobsHeadless, AJoinCutOffByAKillLeavesNoTemporaryAfterTheNextStart) {
  httplib::Server provider;
  // Set once the server runs, read by its threads.
  std::atomic<int> port{0};
  provider.Post("/v1/videos/generations/async", [&port](const httplib::Request&, httplib::Response& res) {
    std::string url = "http://127.0.0.1:" + std::to_string(port.load()) + "/files/segment.mp4";
    res.set_content(json_compact_text(Json{{"video_url", url}}), "application/json");
  });
  provider.Get("/files/segment.mp4", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1000, '\x07'), "video/mp4");
  });
  const ServedProvider serving(provider, port);
  workspace = testing::write_image_route_home(
      env, endpoint.base_url(), {},
      Json{{"video_endpoint", "http://127.0.0.1:" + std::to_string(port.load()) + "/v1"}, {"video_model", "veo-test"}});

  const fs::path tools = env.root() / "tools";
  // ffmpeg runs confined and sees none of the test's files: it writes its
  // first piece to the output it was handed and holds until its program is
  // gone (its sandbox ends with it).
  const std::string script =
      "#!/bin/sh\n"
      "for out; do :; done\n"
      "printf 'first piece' > \"$out\"\n"
      "while :; do sleep 0.05; done\n";
  testing::write_file(tools / "ffmpeg", script);
  fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
  testing::ScopedVariables variables;
  variables.set("PATH", tools.string() + ":" + std::getenv("PATH"));
  // The joins begun: each writes a temporary beside "final.mp4" of its job.
  std::vector<std::string> seen_joins;
  auto joins_begun = [&] {
    std::error_code ec;
    const fs::path sequences = workspace / "media" / "generated" / "video-sequences";
    for (auto it = fs::recursive_directory_iterator(sequences, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("final.mp4.tmp-", 0) != 0 || testing::read_file(it->path()) != "first piece") continue;
      if (std::find(seen_joins.begin(), seen_joins.end(), it->path().string()) == seen_joins.end())
        seen_joins.push_back(it->path().string());
    }
    return seen_joins;
  };
  auto wait_for_joins = [&](size_t count) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (joins_begun().size() < count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return joins_begun().size() >= count;
  };

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  const Json request{{"prompt", "一条河"}, {"videoSegments", {{{"prompt", "源头"}}, {{"prompt", "入海"}}}}};
  auto accepted = testing::ask_channel(child, 1, "generation:submit-video", request);
  ASSERT_TRUE(accepted.reply["value"]["jobId"].is_string()) << accepted.reply.dump();
  ASSERT_TRUE(wait_for_joins(1));
  const fs::path cut_off = joins_begun().front();
  ASSERT_TRUE(fs::is_regular_file(cut_off)) << cut_off;
  kill_child(child);
  const fs::path own = workspace / "media" / "generated" / "holiday.mp4.tmp";
  testing::write_file(own, "a person's own");

  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(again.pid, 0);
  EXPECT_TRUE(wait_for_joins(2));
  EXPECT_TRUE(gone_within_seconds(cut_off)) << cut_off;
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);
  EXPECT_TRUE(fs::exists(own));
}

}  // namespace
}  // namespace zarvo
