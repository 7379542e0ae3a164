// Image jobs run end to end by the media runtime against a fake official
// image endpoint: images recorded one by one, retries with back-off, the
// dead letter, a cancel while the provider stalls (the late picture leaves no
// file), concurrent jobs that each
// keep files of their own, the picture kept for a run cut off before it
// was recorded or whose job could not be moved on after it (and the library
// holding it once), a move a full disk refused written once space returns,
// and the kept pictures a start removes; a retry that asks only for the
// pictures its job lacks, and a picture a full disk could not take held
// until there is room; a kept record counted only beside
// the whole picture it names; a cancel that comes once every picture is
// recorded, while the job is yet to be marked completed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "helpers/file_hash.h"
#include "helpers/folder_files.h"
#include "helpers/sqlite_statement.h"
#include "media/media_catalog.h"
#include "media_providers/image_generation_run.h"
#include "media_runtime/image_job_generation.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "events/event_sink.h"
#include "support/no_file_grows.h"
#include "support/recording_sink.h"
#include "support/small_disk.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/test_app_state.h"
#include "media_runtime/fake_image_endpoint.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageEndpoint;

class ImageJobs : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, endpoint.settings()); }
  void TearDown() override {
    endpoint.release();
    stop_media_runtime(*state);
  }
  std::string submit(int count) {
    auto accepted = create_media_job(*state, "image", Json{{"prompt", "a red kite"}, {"count", count}});
    EXPECT_TRUE(accepted.ok()) << accepted.error();
    return accepted.ok() ? (*accepted)["jobId"].get<std::string>() : "";
  }
  Json view(const std::string& id) { return load_media_job_view(*open_media_jobs_db(*state).value(), id).value(); }
  // A job of `count` pictures whose store refuses its writes once the
  // provider has answered: its run ends leaving it leased in its working
  // state, the pictures delivered kept; the store takes writes again once
  // `undo_refusal` runs. Answers the job's id.
  std::string submit_left_leased(int count) {
    endpoint.script({{.stall = true}});
    std::string id = submit(count);
    EXPECT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
    EXPECT_TRUE(sqlite_exec(*open_media_jobs_db(*state).value(),
                            "CREATE TRIGGER refuse_events BEFORE INSERT ON media_job_events "
                            "BEGIN SELECT RAISE(ABORT, 'the job store refuses writes'); END")
                    .ok());
    endpoint.release();
    // The task ends once its writes have failed.
    state->detached_work.wait_idle();
    return id;
  }
  void undo_refusal() {
    EXPECT_TRUE(sqlite_exec(*open_media_jobs_db(*state).value(), "DROP TRIGGER refuse_events").ok());
  }
  // The store takes writes again and the next start, whose runtime takes
  // every lease back at once, runs the job to its end: its view.
  Json restarted_to_completion(const std::string& id) {
    undo_refusal();
    stop_media_runtime(*state);
    EXPECT_TRUE(restore_media_runtime(*state).ok());
    EXPECT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed");
    return view(id);
  }
  // Waits (at most 30 s) until the job's status is one of `statuses`.
  std::string wait_for(const std::string& id, std::initializer_list<std::string_view> statuses) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      std::string status = view(id)["status"];
      for (auto wanted : statuses)
        if (status == wanted) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return view(id)["status"];
  }

  testing::TempEnv env;
  FakeImageEndpoint endpoint;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
};

TEST_F(ImageJobs, EachImageIsRecordedAsItArrivesThenTheJobCompletes) {
  std::string id = submit(3);
  ASSERT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed");
  Json done = view(id);
  ASSERT_EQ(done["artifacts"].size(), 3u);
  for (const auto& artifact : done["artifacts"]) {
    EXPECT_EQ(artifact["kind"], "media");
    EXPECT_TRUE(fs::is_regular_file(artifact["absolutePath"].get<std::string>()));
  }
  EXPECT_EQ(done["result"]["progress"]["completedImages"], 3);
  EXPECT_EQ(done["result"]["assets"].size(), 3u);
  EXPECT_FALSE(done["result"].contains("lastCompletedAsset"));
  EXPECT_TRUE(done["attempt"]["leaseOwner"].is_null());

  // The events carried a growing progress before the completion.
  std::vector<int> progress;
  for (const auto& event : (*sink).named("generation:job-updated")) {
    Json payload = event.payload();
    if (!payload.is_object() || payload["jobId"] != id || !payload["result"].is_object()) continue;
    int completed = payload["result"]["progress"]["completedImages"];
    if (progress.empty() || progress.back() != completed) progress.push_back(completed);
  }
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));

  auto assets = snapshot_media_assets(*state).value();
  EXPECT_EQ(assets.size(), 3u);
  fs::path catalog = workspace_media_dir(*state).value() / "catalog.json";
  auto written = read_json_file(catalog);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ((*written)["assets"].size(), 3u);
}

TEST_F(ImageJobs, FailuresAreRetriedWithBackOffThenDeadLettered) {
  endpoint.script({{.status = 500}, {.status = 500}, {.status = 500}, {.status = 200}});
  std::string id = submit(1);
  ASSERT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed");
  Json retries = Json::array();
  auto db = open_media_jobs_db(*state).value();
  // The events of the one attempt, oldest first.
  Json all = view(id)["recentEvents"];
  std::vector<int64_t> delays;
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)["eventType"] == "retry_image_submit")
      delays.push_back((*it)["payload"]["retryNotBeforeAt"].get<int64_t>() -
                       std::stoll((*it)["createdAt"].get<std::string>()));
  ASSERT_EQ(delays.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(delays[i], (1500 << i) - 5) << i;
    EXPECT_LE(delays[i], (1500 << i) + 5) << i;
  }
  EXPECT_EQ(endpoint.requests(), 4);
}

TEST_F(ImageJobs, FourFailuresDeadLetterTheJob) {
  endpoint.script({{.status = 500}, {.status = 500}, {.status = 500}, {.status = 500}});
  std::string id = submit(1);
  ASSERT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "dead_lettered");
  bool logged = false;
  for (const auto& event : (*sink).named("generation:job-log"))
    logged = logged || event.payload()["message"].get<std::string>().starts_with("image worker failed: ");
  EXPECT_TRUE(logged);
}

TEST_F(ImageJobs, ATextPosingAsAPictureFailsTheJobAndNothingIsSaved) {
  const std::string text = "I am a language model and cannot draw; here is a poem instead.";
  endpoint.script({{.bytes = text}, {.bytes = text}, {.bytes = text}, {.bytes = text}});
  std::string id = submit(1);
  ASSERT_NE(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed");
  Json done = view(id);
  EXPECT_EQ(done["artifacts"].size(), 0u);
  EXPECT_NE(done["attempt"]["lastError"].get<std::string>().find(
                "图片服务返回的内容不是 PNG、JPEG、WebP 或 GIF 图片（" + std::to_string(text.size()) + " 字节）"),
            std::string::npos)
      << done["attempt"]["lastError"];
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 0u);
  for (const auto& entry : fs::recursive_directory_iterator(workspace_media_dir(*state).value()))
    if (entry.is_regular_file()) {
      EXPECT_NE(read_file_text(entry.path()).value_or(""), text) << entry.path();
    }
}

TEST_F(ImageJobs, ACancelWhileTheProviderStallsEndsCancelledWithNothingAfter) {
  endpoint.script({{.status = 200}, {.status = 200, .stall = true}});
  std::string id = submit(3);
  ASSERT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
  Json cancelled = cancel_media_job(*state, id).value();
  EXPECT_EQ(cancelled["status"], "cancel_requested");
  endpoint.release();
  ASSERT_EQ(wait_for(id, {"cancelled", "completed", "failed"}), "cancelled");
  // The first image stays; the one the provider gave after the cancel is not recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Json after = view(id);
  EXPECT_EQ(after["status"], "cancelled");
  EXPECT_EQ(after["artifacts"].size(), 1u);
  EXPECT_EQ(endpoint.requests(), 2);
  // Nor is it kept as a file: once the task has ended, the generated folder
  // holds the first picture alone.
  auto task_ended = [&] {
    for (const auto& event : (*sink).named("generation:job-log")) {
      Json payload = event.payload();
      if (payload.value("jobId", "") == id && payload.value("message", "").starts_with("image worker failed: "))
        return true;
    }
    return false;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!task_ended() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(task_ended());
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(workspace_media_dir(*state).value() / "generated"))
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(after["artifacts"][0]["absolutePath"].get<std::string>()).filename().string(), files[0]);
}

// Holds the task thread that sends an image job's update once the job's
// last picture is recorded (the job still "persisting"), until released: the
// moment between the last picture and the job's completion.
class HoldAfterLastPicture : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload_json) override {
    if (event != "generation:job-updated") return;
    Json view = Json::parse(payload_json, nullptr, false);
    if (!view.is_object() || view.value("status", "") != "persisting") return;
    Json::json_pointer done("/result/progress/completedImages"), planned("/result/progress/expectedImages");
    if (!view.contains(done) || !view.contains(planned) || view[done] != view[planned]) return;
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A cancel that lands once every picture of the job is recorded, before the
// job is marked completed, comes too late: the job completes with its
// pictures, never ends cancelled holding them.
TEST_F(ImageJobs, ACancelAfterTheLastPictureIsRecordedLeavesTheJobCompleted) {
  auto hold = std::make_shared<HoldAfterLastPicture>();
  std::shared_ptr<EventSink> recording = current_event_sink();
  set_event_sink(hold);
  struct LetGo {
    std::shared_ptr<HoldAfterLastPicture> hold;
    std::shared_ptr<EventSink> recording;
    ~LetGo() {
      hold->release();
      set_event_sink(recording);
    }
  } let_go{hold, recording};
  std::string id = submit(2);
  ASSERT_TRUE(hold->wait_until_held());
  Json cancelled = cancel_media_job(*state, id).value();
  EXPECT_EQ(cancelled["status"], "cancel_requested");
  hold->release();
  ASSERT_EQ(wait_for(id, {"completed", "cancelled", "failed", "dead_lettered"}), "completed");
  state->detached_work.wait_idle();
  Json done = view(id);
  EXPECT_EQ(done["status"], "completed");
  ASSERT_EQ(done["artifacts"].size(), 2u);
  for (const auto& artifact : done["artifacts"])
    EXPECT_TRUE(fs::is_regular_file(artifact["absolutePath"].get<std::string>()));
  EXPECT_EQ(done["result"]["assets"].size(), 2u);
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 2u);
}

TEST_F(ImageJobs, ConcurrentJobsKeepEveryPictureInAFileOfItsOwn) {
  constexpr int kJobs = 40;
  // The job store exists, as after start-up.
  ASSERT_TRUE(open_media_jobs_db(*state).ok());
  std::vector<std::string> ids(kJobs), errors(kJobs);
  std::vector<std::thread> submitters;
  for (int i = 0; i < kJobs; ++i)
    submitters.emplace_back([&, i] {
      auto accepted = dispatch_ipc_channel(*state, "generation:submit-image", Json{{"prompt", "风筝"}, {"count", 2}});
      if (accepted.ok() && (*accepted)["jobId"].is_string()) ids[i] = (*accepted)["jobId"];
      else ids[i] = "";
      if (!accepted.ok()) errors[i] = accepted.error();
      else if (!(*accepted)["jobId"].is_string()) errors[i] = accepted->dump();
    });
  for (auto& submitter : submitters) submitter.join();
  std::set<std::string> files;
  size_t artifacts = 0;
  for (int i = 0; i < kJobs; ++i) {
    const std::string& id = ids[i];
    ASSERT_FALSE(id.empty()) << errors[i];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until && view(id)["status"] != "completed" &&
           view(id)["status"] != "failed" && view(id)["status"] != "dead_lettered")
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Json done = view(id);
    ASSERT_EQ(done["status"], "completed") << id;
    for (const auto& artifact : done["artifacts"]) {
      ++artifacts;
      std::string path = artifact["absolutePath"];
      EXPECT_TRUE(fs::is_regular_file(path)) << path;
      files.insert(path);
    }
  }
  EXPECT_EQ(artifacts, 2u * kJobs);
  EXPECT_EQ(files.size(), 2u * kJobs);
  size_t on_disk = 0;
  for (const auto& entry : fs::directory_iterator(workspace_media_dir(*state).value() / "generated"))
    on_disk += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(on_disk, 2u * kJobs);
  EXPECT_EQ(endpoint.requests(), 2 * kJobs);
}

// A picture the provider delivered is kept whole before it is recorded: a run
// cut off there (its record refused) leaves no picture in the media folder but
// the kept one, and the next run records that picture without asking the
// provider again.
TEST_F(ImageJobs, APictureNotYetRecordedIsKeptAndTheNextRunUsesIt) {
  const fs::path kept = env.root() / "kept-deliveries";
  fs::create_directories(kept);
  const HeldFolder kept_held = HeldFolder::open_real(fs::canonical(kept)).value();
  const Json request{{"prompt", "a red kite"}, {"count", 1}};
  std::vector<fs::path> offered;
  auto cut_off = run_image_generation(
      *state, request,
      [&](const MediaAssetRecord& record, uint64_t, uint64_t) -> Status {
        offered.push_back(record.absolute_path.value_or(""));
        // While the record is offered, the kept picture is already whole.
        EXPECT_EQ(read_file_text(kept / "1.png").value_or("kept missing"),
                  read_file_text(offered.back()).value_or("file missing"));
        return Error{"cut off"};
      },
      0, kept_held);
  ASSERT_FALSE(cut_off.ok());
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_FALSE(fs::exists(offered[0]));
  const std::string delivered = read_file_text(kept / "1.png").value_or("");
  ASSERT_TRUE(delivered.starts_with("\x89PNG")) << delivered.size();
  ASSERT_EQ(endpoint.requests(), 1);

  endpoint.script({{.status = 500}});
  std::vector<fs::path> recorded;
  auto resumed = run_image_generation(
      *state, request,
      [&](const MediaAssetRecord& record, uint64_t, uint64_t) -> Status {
        recorded.push_back(record.absolute_path.value_or(""));
        return {};
      },
      0, kept_held);
  ASSERT_TRUE(resumed.ok()) << resumed.error();
  EXPECT_EQ(endpoint.requests(), 1);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(read_file_text(recorded[0]).value_or(""), delivered);
  // The record offered first is offered again, its file put back.
  EXPECT_EQ(recorded[0], offered[0]);
}

// A delivered picture's record is kept before its bytes, naming their hash:
// a run cut off while it wrote the kept picture leaves a record beside bytes
// cut short, which the next run does not count (it asks the provider again
// for that place only, and the empty file the record claimed goes), and one
// cut off while it wrote the picture's own file leaves the kept picture
// whole, which the next run hands over under the same record without asking;
// one picture after another and a planned batch alike.
TEST_F(ImageJobs, AKeptRecordCountsOnlyBesideTheWholePictureItNames) {
  const Json planned{{"imagePlanItems", {{{"compiledPrompt", "kite one"}}, {{"compiledPrompt", "kite two"}}}}};
  struct Case {
    const char* name;
    Json request;
    bool kept_cut_short;
  };
  const Case cases[] = {{"kept picture cut short", Json{{"prompt", "a red kite"}, {"count", 1}}, true},
                        {"picture's file cut short", Json{{"prompt", "a red kite"}, {"count", 1}}, false},
                        {"a planned batch's first kept picture cut short", planned, true}};
  int folder_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path kept = env.root() / ("kept-" + std::to_string(++folder_number));
    fs::create_directories(kept);
    const HeldFolder kept_held = HeldFolder::open_real(fs::canonical(kept)).value();
    std::optional<MediaAssetRecord> offered;
    auto cut_off = run_image_generation(
        *state, c.request,
        [&](const MediaAssetRecord& record, uint64_t, uint64_t) -> Status {
          offered = record;
          return Error{"cut off"};
        },
        0, kept_held);
    ASSERT_FALSE(cut_off.ok());
    ASSERT_TRUE(offered && offered->absolute_path && offered->content_hash);
    const size_t places = c.request.contains("imagePlanItems") ? 2 : 1;
    std::vector<std::string> kept_ids;
    for (size_t place = 1; place <= places; ++place) {
      auto text = read_file_text(kept / (std::to_string(place) + ".json"));
      ASSERT_TRUE(text.ok()) << place;
      kept_ids.push_back(read_record_text<MediaAssetRecord>(*text).value().id);
    }
    const int asked = endpoint.requests();
    // What the cut left of the first place: the file it claimed empty, and
    // its kept picture cut short or whole.
    const fs::path claimed = *offered->absolute_path;
    const std::string delivered = read_file_text(kept / "1.png").value();
    testing::write_file(claimed, "");
    if (c.kept_cut_short) testing::write_file(kept / "1.png", delivered.substr(0, delivered.size() / 2));

    std::vector<MediaAssetRecord> recorded;
    auto resumed = run_image_generation(
        *state, c.request,
        [&](const MediaAssetRecord& record, uint64_t, uint64_t) -> Status {
          recorded.push_back(record);
          return {};
        },
        0, kept_held);
    ASSERT_TRUE(resumed.ok()) << resumed.error();
    EXPECT_EQ(endpoint.requests() - asked, c.kept_cut_short ? 1 : 0);
    ASSERT_EQ(recorded.size(), places);
    for (size_t place = 0; place < places; ++place) {
      const std::string held = read_file_text(recorded[place].absolute_path.value_or("")).value_or("");
      EXPECT_TRUE(held.starts_with("\x89PNG")) << place;
      EXPECT_EQ(recorded[place].content_hash, sha256_text_hex(held)) << place;
      const bool made_again = place == 0 && c.kept_cut_short;
      EXPECT_EQ(recorded[place].id == kept_ids[place], !made_again) << place;
      if (place == 0 && !made_again) {
        EXPECT_EQ(held, delivered);
      }
    }
    if (c.kept_cut_short) {
      EXPECT_FALSE(fs::exists(claimed));
    }
  }
}

// A run whose job store refuses its writes once the provider has answered
// (the picture's record fails, and so does the retry that would requeue the
// job) leaves the job leased in its working state, for the next start to take
// back. The picture delivered to that attempt stays kept until then: the next
// start records it and asks the provider only for the second one.
TEST_F(ImageJobs, APictureKeptByARunWhoseJobCouldNotBeMovedOnIsUsedAfterTheRestart) {
  std::string id = submit_left_leased(2);
  auto db = open_media_jobs_db(*state).value();
  Json cut = view(id);
  EXPECT_EQ(cut["status"], "submitting");
  EXPECT_EQ(cut["artifacts"].size(), 0u);
  // The library took the picture before the job was to record it, and gave
  // it back when the job could not.
  EXPECT_TRUE(snapshot_media_assets(*state).value().empty());
  auto record = load_media_job_row(*db, id).value();
  ASSERT_TRUE(record.has_value());
  fs::path kept = image_attempt_deliveries(*state, *record).value()->path() / "1.png";
  const std::string delivered = read_file_text(kept).value_or("");
  ASSERT_TRUE(delivered.starts_with("\x89PNG")) << kept;
  ASSERT_EQ(endpoint.requests(), 1);

  db.reset();
  Json done = restarted_to_completion(id);
  ASSERT_EQ(done["artifacts"].size(), 2u) << done.dump();
  EXPECT_EQ(read_file_text(done["artifacts"][0]["absolutePath"].get<std::string>()).value_or(""), delivered);
  EXPECT_EQ(endpoint.requests(), 2);
  std::vector<std::string> recorded, listed;
  for (const auto& artifact : done["artifacts"]) recorded.push_back(artifact["metadata"]["id"].get<std::string>());
  auto library = snapshot_media_assets(*state);
  ASSERT_TRUE(library.ok()) << library.error();
  for (const auto& asset : *library) listed.push_back(asset.id);
  EXPECT_EQ(listed, recorded);
  state->detached_work.wait_idle();
  EXPECT_FALSE(fs::exists(kept.parent_path()));
}

// A link the agent's commands leave in place of a kept picture (to a
// picture of the person's) is no picture of the attempt's: the next run
// asks the provider again, and the person's picture never reaches the
// library.
TEST_F(ImageJobs, AKeptPictureReplacedByALinkIsNotUsed) {
  std::string id = submit_left_leased(1);
  auto db = open_media_jobs_db(*state).value();
  auto record = load_media_job_row(*db, id).value();
  ASSERT_TRUE(record.has_value());
  const fs::path kept = image_attempt_deliveries(*state, *record).value()->path() / "1.png";
  ASSERT_TRUE(fs::is_regular_file(kept));
  const fs::path mine = env.home() / "Pictures" / "mine.png";
  const std::string private_picture = testing::png_bytes(6, 6, 9);
  testing::write_file(mine, private_picture);
  fs::remove(kept);
  fs::create_symlink(mine, kept);

  db.reset();
  Json done = restarted_to_completion(id);
  ASSERT_EQ(done["artifacts"].size(), 1u) << done.dump();
  const std::string recorded = read_file_text(done["artifacts"][0]["absolutePath"].get<std::string>()).value_or("");
  EXPECT_TRUE(recorded.starts_with("\x89PNG"));
  EXPECT_NE(recorded, private_picture);
  EXPECT_EQ(endpoint.requests(), 2);
  EXPECT_EQ(read_file_text(mine).value_or(""), private_picture);
}

// A picture that arrives on a full disk: the job can neither record it nor
// be moved on. Once the disk takes writes again the move goes through by
// itself, with no restart and long before the lease runs out, and the job
// runs again to its end.
TEST_F(ImageJobs, AMoveTheFullDiskRefusedIsWrittenOnceSpaceReturns) {
  endpoint.script({{.stall = true}});
  std::string id = submit(1);
  ASSERT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
  {
    testing::NoFileGrows full;
    endpoint.release();
    // The task ends once its writes have failed.
    state->detached_work.wait_idle();
    EXPECT_EQ(view(id)["status"], "submitting");
  }
  ASSERT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed") << view(id).dump();
  Json done = view(id);
  ASSERT_EQ(done["artifacts"].size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(done["artifacts"][0]["absolutePath"].get<std::string>()));
}

// 生成 2 pictures, 取消 once the first is saved, then 重试: the retry asks
// only for the picture the job still lacks, and the first stays the job's.
TEST_F(ImageJobs, ARetryAsksOnlyForThePicturesTheJobStillLacks) {
  endpoint.script({{.status = 200}, {.status = 200, .stall = true}});
  std::string id = submit(2);
  ASSERT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
  // "保存中 … 1/2": the first picture is the job's.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (view(id)["artifacts"].size() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Json first = view(id);
  ASSERT_EQ(first["artifacts"].size(), 1u) << first.dump();
  const std::string kept = first["artifacts"][0]["absolutePath"];
  ASSERT_TRUE(cancel_media_job(*state, id).ok());
  endpoint.release();
  ASSERT_EQ(wait_for(id, {"cancelled", "completed", "failed"}), "cancelled");
  state->detached_work.wait_idle();
  ASSERT_EQ(endpoint.requests(), 2);

  ASSERT_TRUE(retry_media_job(*state, id).ok());
  ASSERT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed") << view(id).dump();
  state->detached_work.wait_idle();
  EXPECT_EQ(endpoint.requests(), 3);
  Json done = view(id);
  EXPECT_EQ(done["result"]["progress"]["completedImages"], 2);
  EXPECT_EQ(done["result"]["progress"]["expectedImages"], 2);
  ASSERT_EQ(done["artifacts"].size(), 2u) << done.dump();
  ASSERT_EQ(done["result"]["assets"].size(), 2u) << done.dump();
  std::set<std::string> paths;
  for (const auto& artifact : done["artifacts"]) {
    paths.insert(artifact["absolutePath"].get<std::string>());
    EXPECT_TRUE(fs::is_regular_file(artifact["absolutePath"].get<std::string>()));
  }
  EXPECT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths.contains(kept)) << done.dump();
  EXPECT_EQ(done["result"]["assets"][0]["absolutePath"], kept);
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 2u);
}

// A picture delivered while the disk is full is held until there is room,
// said in the job's log, and written then: the provider is asked once.
TEST_F(ImageJobs, APictureDeliveredOnAFullDiskIsWrittenOnceRoomReturns) {
  if (!testing::on_small_disk()) GTEST_SKIP() << "fills the disk: run on a small one";
  endpoint.script({{.stall = true}});
  std::string id = submit(1);
  ASSERT_TRUE(endpoint.wait_for_stall(std::chrono::seconds(30)));
  auto told = [&] {
    for (const auto& event : (*sink).named("generation:job-log")) {
      Json payload = event.payload();
      if (payload.value("jobId", "") == id && payload.value("message", "").starts_with("磁盘空间不足")) return true;
    }
    return false;
  };
  {
    testing::DiskRoomLeft full(env.root(), 0);
    endpoint.release();
    ASSERT_TRUE(endpoint.wait_for_pictures(1, std::chrono::seconds(30)));
    // The run says it holds the picture (a run that asks again instead
    // makes a second request, or ends the job).
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!told() && endpoint.requests() < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(told());
    EXPECT_EQ(endpoint.requests(), 1);
  }
  ASSERT_EQ(wait_for(id, {"completed", "failed", "dead_lettered"}), "completed") << view(id).dump();
  state->detached_work.wait_idle();
  EXPECT_EQ(endpoint.requests(), 1);
  Json done = view(id);
  ASSERT_EQ(done["artifacts"].size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(done["artifacts"][0]["absolutePath"].get<std::string>()));
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 1u);
}

// The test before on a disk of its own that fills up: a 64 MiB tmpfs.
TEST(ImageJobsOnASmallDisk, APictureDeliveredOnAFullDiskIsWrittenOnceRoomReturns) {
  testing::expect_passes_on_small_disk("ImageJobs.APictureDeliveredOnAFullDiskIsWrittenOnceRoomReturns", 64u << 20);
}

// A kill after a job ended but before its attempt's kept pictures went
// leaves their folder behind; the next start removes it, and the folder of
// an attempt no job knows. (The folder of an attempt its job still runs
// stays: the restart test above uses its picture.)
TEST_F(ImageJobs, AStartRemovesTheKeptPicturesOfAttemptsThatRunNoMore) {
  std::string ended = submit(1);
  ASSERT_EQ(wait_for(ended, {"completed", "failed", "dead_lettered"}), "completed");
  state->detached_work.wait_idle();
  stop_media_runtime(*state);
  auto row = load_media_job_row(*open_media_jobs_db(*state).value(), ended).value();
  ASSERT_TRUE(row.has_value());
  const fs::path left = image_attempt_deliveries(*state, *row).value()->path();
  const fs::path unknown = left.parent_path() / "attempt-no-job-has";
  for (const fs::path& folder : {left, unknown}) {
    fs::create_directories(folder);
    ASSERT_TRUE(write_file_atomic(folder / "1.png", "\x89PNG picture").ok());
  }
  ASSERT_TRUE(restore_media_runtime(*state).ok());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(unknown));
}

}  // namespace
}  // namespace zarvo
