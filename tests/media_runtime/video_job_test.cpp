// Video jobs run by the media runtime against a fake video provider on
// 127.0.0.1: the submission answers a task id, two polls are pending, the
// third names the file, whose download breaks off after 400 of 1,000 bytes
// and is resumed by Range (both asking for the file as stored); a file
// announced at 3 GiB is refused before a byte is written; a status URL that
// answers 404 fails the job at once; a stored status URL on another origin
// never receives the key; a file on another origin is a checked download,
// resumed the same way, and one the web rules refuse fails the job at once;
// with no provider at all a generation is refused before a job is made.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/file_hash.h"
#include "media/media_catalog.h"
#include "media_runtime/media_bytes_fetch.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/video_request_inputs.h"
#include "helpers/time_ids.h"
#include "support/checked_downloads.h"
#include "support/loopback_server.h"
#include "media_runtime/job_wait.h"
#include "media_runtime/saved_library.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "records/work_item_records.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string video_bytes() {
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  return bytes;
}

class VideoJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Post("/v1/videos/generations/async", [this](const httplib::Request& req, httplib::Response& res) {
      submitted_body = req.body;
      res.set_content(R"({"task_id":"vt-1"})", "application/json");
    });
    server.Get("/v1/tasks/vt-1", [this](const httplib::Request& req, httplib::Response& res) {
      bearer = req.get_header_value("Authorization");
      int n = ++polls;
      if (n <= 2) {
        res.set_content(R"({"status":"running"})", "application/json");
        return;
      }
      const std::string origin = cdn_port ? "http://127.0.0.1:" + std::to_string(cdn_port.load()) : base();
      const std::string url = origin + (big_file ? "/files/big.mp4" : "/files/clip.mp4");
      res.set_content(json_compact_text(Json{{"status", "succeeded"}, {"video_url", url}}), "application/json");
    });
    serve_clip(server);
    server.Get("/files/big.mp4", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(3ull << 30, "video/mp4", [](size_t, size_t, httplib::DataSink& sink) {
        std::string zeros(64 * 1024, '\0');
        sink.write(zeros.data(), zeros.size());
        return true;
      });
    });
    server.Post("/v1/ai/video-retalk/jobs", [this](const httplib::Request& req, httplib::Response& res) {
      retalk_body = req.body;
      res.set_content(R"({"output":{"task_id":"rt-1"}})", "application/json");
    });
    server.Post("/v1/ai/video-retalk/jobs/query", [this](const httplib::Request&, httplib::Response& res) {
      if (++retalk_polls == 1) {
        res.set_content(R"({"output":{"task_status":"RUNNING"}})", "application/json");
        return;
      }
      res.set_content(json_compact_text(Json{{"output", {{"video_url", base() + "/files/clip.mp4"}}}}),
                      "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
    state = testing::make_test_app_state(env, Json{{"video_endpoint", base() + "/v1"},
                                                   {"video_model", "veo-test"},
                                                   {"video_api_key", "sk-video-1"}});
  }
  void TearDown() override {
    stop_media_runtime(*state);
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  // The finished file, whose first answer breaks off after 400 of its bytes.
  void serve_clip(httplib::Server& on) {
    on.Get("/files/clip.mp4", [this](const httplib::Request& req, httplib::Response& res) {
      ++downloads;
      ranges.push_back(req.get_header_value("Range"));
      accepts.push_back(req.get_header_value("Accept") + " | " + req.get_header_value("Accept-Encoding"));
      bool first = downloads == 1;
      res.set_content_provider(1000, "video/mp4", [first](size_t offset, size_t length, httplib::DataSink& sink) {
        const std::string bytes = video_bytes();
        size_t end = first ? std::min<size_t>(400, offset + length) : offset + length;
        sink.write(bytes.data() + offset, end - offset);
        return !first;
      });
    });
  }
  Json view(const std::string& id) { return load_media_job_view(*open_media_jobs_db(*state).value(), id).value(); }
  Json wait_until(const std::string& id, const std::function<bool(const Json&)>& done) {
    return testing::wait_for_media_job(*state, id, done);
  }

  // A video job planted "polling" on this provider task, created a minute
  // ago, its attempt leased as given (SQL texts, "NULL" for none).
  bool plant_polling_job(const std::string& id, const std::string& task_id, const std::string& lease_owner,
                         const std::string& lease_expires_at, const std::string& status_url = "NULL") {
    auto db = open_media_jobs_db(*state).value();
    std::string at = std::to_string(now_millis() - 60'000);
    return sqlite_exec(*db,
                       "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                       "provider_model, request_json, current_attempt_no, created_at, updated_at) VALUES ('" +
                           id +
                           "', 'video', 'tool', 'ai_generation', 'interactive', 'polling', 'zarvo-official', "
                           "'veo-test', '{\"prompt\":\"旧任务\"}', 1, '" +
                           at + "', '" + at +
                           "');"
                           "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, "
                           "provider_task_id, provider_status_url, idempotency_key, lease_owner, lease_expires_at, "
                           "created_at, updated_at) VALUES ('a-" +
                           id + "', '" + id + "', 1, 'polling', '" + task_id + "', " + status_url + ", 'k', " +
                           lease_owner + ", " + lease_expires_at + ", '" + at + "', '" + at + "')")
        .ok();
  }

  testing::TempEnv env;
  httplib::Server server;
  std::thread thread;
  // Set once the server runs, read by its threads.
  std::atomic<int> port{0};
  std::unique_ptr<AppState> state;
  // The task names the big file in place of the clip (set by a test while
  // the server runs).
  std::atomic<bool> big_file{false};
  // The task names the file on this port of 127.0.0.1, another origin than
  // the provider's (a store the answer names), when set.
  std::atomic<int> cdn_port{0};
  std::string submitted_body, bearer;
  std::atomic<int> polls{0}, downloads{0};
  std::vector<std::string> ranges, accepts;
  std::string retalk_body;
  std::atomic<int> retalk_polls{0};
};

TEST_F(VideoJobs, SubmittedPolledAndDownloadedWithAResumedTransfer) {
  std::string id =
      create_media_job(*state, "video", Json{{"prompt", "海边日出"}, {"durationSeconds", 8}}).value()["jobId"];
  Json done = wait_until(id, [](const Json& v) {
    return v["status"] != "queued" && v["status"] != "submitting" && v["status"] != "polling" &&
           v["status"] != "downloading";
  });
  ASSERT_EQ(done["status"], "completed") << done.dump();
  EXPECT_EQ(polls.load(), 3);
  EXPECT_EQ(bearer, "Bearer sk-video-1");
  EXPECT_EQ(Json::parse(submitted_body)["model"], "veo-test");
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  EXPECT_EQ(ranges[1], "bytes=400-");
  // Both requests ask for the file as stored.
  EXPECT_EQ(accepts, std::vector<std::string>(2, "video/mp4,application/octet-stream,*/* | identity"));
  ASSERT_EQ(done["artifacts"].size(), 1u);
  fs::path stored = done["artifacts"][0]["absolutePath"].get<std::string>();
  EXPECT_EQ(testing::read_file(stored), video_bytes());
  EXPECT_FALSE(fs::exists(media_download_temporary(stored)));
  auto assets = snapshot_media_assets(*state).value();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].content_hash, sha256_file_hex(stored).value());
  auto work_items = with_store(*state, [&](const AppStore& store) {
    size_t count = 0;
    for (const auto& item : store_list<WorkItemRecord>(store)) count += item.title == "海边日出";
    return count;
  });
  ASSERT_TRUE(work_items.ok());
  EXPECT_EQ(*work_items, 1u);
  int pending = 0;
  for (const auto& event : done["recentEvents"]) pending += event["eventType"] == "poll_pending";
  EXPECT_EQ(pending, 2);
}

// A finished file on another origin than the provider's is a web address:
// under the tests' switch the fake store on 127.0.0.1 passes as a public one,
// and its broken transfer is resumed by Range as the provider's is.
TEST_F(VideoJobs, AFileOffTheProvidersOriginIsResumedTheSameWay) {
  httplib::Server cdn;
  serve_clip(cdn);
  std::thread cdn_thread;
  cdn_port = testing::serve_on_loopback(cdn, cdn_thread);
  testing::ScopedCheckedDownloads downloads_checked(true);
  std::string id = create_media_job(*state, "video", Json{{"prompt", "山间晨雾"}}).value()["jobId"];
  Json done = wait_until(id, [](const Json& v) { return v["status"] == "completed" || v["status"] == "failed"; });
  cdn.stop();
  cdn_thread.join();
  ASSERT_EQ(done["status"], "completed") << done.dump();
  EXPECT_EQ(ranges, (std::vector<std::string>{"", "bytes=400-"}));
  ASSERT_EQ(accepts.size(), 2u);
  EXPECT_TRUE(accepts[1].ends_with("| identity")) << accepts[1];
  ASSERT_EQ(done["artifacts"].size(), 1u);
  fs::path stored = done["artifacts"][0]["absolutePath"].get<std::string>();
  EXPECT_EQ(testing::read_file(stored), video_bytes());
  EXPECT_FALSE(fs::exists(media_download_temporary(stored)));
  for (const auto& event : done["recentEvents"]) EXPECT_NE(event["eventType"], "retry_video_download");
}

// A download address the web rules refuse (here a local one, the provider
// elsewhere) is refused again on every try: the job fails with the rules'
// reason and the address is never asked.
TEST_F(VideoJobs, ADownloadAddressTheWebRulesRefuseFailsTheJob) {
  httplib::Server local;
  serve_clip(local);
  std::thread local_thread;
  cdn_port = testing::serve_on_loopback(local, local_thread);
  testing::ScopedCheckedDownloads downloads_checked(false);
  std::string id = create_media_job(*state, "video", Json{{"prompt", "夜市灯火"}}).value()["jobId"];
  Json done = wait_until(id, [](const Json& v) { return v["status"] == "completed" || v["status"] == "failed"; });
  local.stop();
  local_thread.join();
  ASSERT_EQ(done["status"], "failed") << done.dump();
  const std::string error = done["attempt"]["lastError"].is_string() ? done["attempt"]["lastError"] : "";
  EXPECT_NE(error.find("private or local network urls are not available to agents"), std::string::npos) << done.dump();
  EXPECT_EQ(downloads.load(), 0);
  for (const auto& event : done["recentEvents"]) EXPECT_NE(event["eventType"], "retry_video_download");
}

// The background writer waits ten minutes here, so only a save the job waits
// for itself puts the video on the disk: a kill just after completion then
// finds it in the library the start reads.
TEST_F(VideoJobs, ACompletedVideoIsInTheStoreOnTheDiskWithoutTheBackgroundSave) {
  state->store_writer->quiet_period = state->store_writer->longest_delay = std::chrono::minutes(10);
  std::string id = create_media_job(*state, "video", Json{{"prompt", "落日长河"}}).value()["jobId"];
  Json done = wait_until(id, [](const Json& v) {
    return v["status"] != "queued" && v["status"] != "submitting" && v["status"] != "polling" &&
           v["status"] != "downloading";
  });
  ASSERT_EQ(done["status"], "completed") << done.dump();
  std::string asset_id = done["result"]["asset"]["id"];
  EXPECT_EQ(testing::saved_media_asset_count(state->store_path, asset_id), 1u)
      << "the completed video is not in the saved store";
  Json saved = Json::parse(testing::read_store_text(state->store_path), nullptr, false);
  size_t items = 0;
  for (const auto& item : saved.value("workItems", Json::array())) items += item.value("title", "") == "落日长河";
  EXPECT_EQ(items, 1u);
}

TEST_F(VideoJobs, ALocalReferenceOfTheWorkspaceIsSentAndOneOutsideIsRefused) {
  fs::path picture = workspace_root(*state).value() / "ref.png";
  testing::write_file(picture, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'));
  std::string id =
      create_media_job(*state, "video", Json{{"prompt", "参考图"}, {"referenceImages", {picture.string()}}})
          .value()["jobId"];
  Json done = wait_until(id, [](const Json& v) {
    return v["status"] == "completed" || v["status"] == "failed" || !v["attempt"]["lastError"].is_null();
  });
  EXPECT_EQ(done["status"], "completed") << done.dump();
  EXPECT_NE(submitted_body.find("data:image/png;base64,"), std::string::npos) << submitted_body;

  submitted_body.clear();
  fs::path outside = env.root() / "outside.png";
  testing::write_file(outside, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'));
  std::string refused_id =
      create_media_job(*state, "video", Json{{"prompt", "外部图"}, {"referenceImages", {outside.string()}}})
          .value()["jobId"];
  Json refused = wait_until(refused_id, [](const Json& v) {
    return !v["attempt"]["lastError"].is_null() || v["status"] == "failed";
  });
  EXPECT_NE(refused["attempt"]["lastError"].dump().find("outside the workspace"), std::string::npos) << refused.dump();
  EXPECT_TRUE(submitted_body.empty());
}

TEST_F(VideoJobs, AFileAnnouncedAboveTwoGibibytesIsRefusedBeforeAByteIsWritten) {
  big_file = true;
  std::string id = create_media_job(*state, "video", Json{{"prompt", "大文件"}}).value()["jobId"];
  Json refused =
      wait_until(id, [](const Json& v) { return v["attempt"]["lastError"] == "media bytes exceed 2 GiB limit"; });
  EXPECT_EQ(refused["attempt"]["lastError"], "media bytes exceed 2 GiB limit") << refused.dump();
  EXPECT_TRUE(refused["artifacts"].empty());
  fs::path generated = workspace_media_dir(*state).value() / "generated";
  size_t files = 0;
  if (fs::exists(generated))
    for (const auto& entry : fs::directory_iterator(generated)) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);
}

TEST_F(VideoJobs, AVideoRetalkJobIsSentToTheRetalkServiceAndPolledThere) {
  downloads = 1;  // the file answers whole
  Json request{{"model", "videoretalk"},
               {"input", {{"video_url", "https://cdn.test/face.mp4"}, {"audio_url", "https://cdn.test/voice.mp3"}}},
               {"durationSeconds", "5"},
               {"resolution", "720p"},
               {"videoExtension", true}};
  std::string id = create_media_job(*state, "video", request).value()["jobId"];
  Json done = wait_until(id, [](const Json& v) {
    return v["status"] == "completed" || v["status"] == "failed" || !v["attempt"]["lastError"].is_null();
  });
  EXPECT_EQ(done["status"], "completed") << done.dump();
  Json sent = Json::parse(retalk_body);
  EXPECT_EQ(sent["input"]["video_url"], "https://cdn.test/face.mp4");
  EXPECT_EQ(sent["duration_seconds"], 5);
  EXPECT_EQ(sent["parameters"]["video_extension"], true);
  EXPECT_EQ(retalk_polls.load(), 2);
  EXPECT_TRUE(submitted_body.empty());
}

TEST(VideoRetalkInput, RefusesWhatItCannotBill) {
  struct Case {
    Json request;
    std::string error;
  };
  Json good{{"video_url", "https://a/v.mp4"},
            {"audio_url", "https://a/a.mp3"},
            {"durationSeconds", 3},
            {"resolution", "720p"}};
  auto with = [&](const char* key, Json value) {
    Json copy = good;
    if (value.is_null()) copy.erase(key);
    else copy[key] = value;
    return copy;
  };
  for (const auto& c : std::vector<Case>{
           {with("video_url", nullptr), "media.videoRetalk requires input.video_url or videoUrl"},
           {with("audio_url", "/local/a.mp3"),
            "media.videoRetalk requires a remote audio_url; upload local files before submitting VideoRetalk"},
           {with("durationSeconds", 1.5), "media.videoRetalk requires durationSeconds for billing"},
           {with("durationSeconds", 0), "media.videoRetalk durationSeconds must be positive"},
           {with("resolution", nullptr), "media.videoRetalk requires resolution for billing"},
       }) {
    auto parsed = parse_video_retalk_input(c.request);
    ASSERT_FALSE(parsed.ok()) << c.request.dump();
    EXPECT_EQ(parsed.error(), c.error);
  }
  EXPECT_TRUE(parse_video_retalk_input(good).ok());
  EXPECT_EQ(media_service_url("https://h/zarvo/v1/videos/generations/", "/ai/video-retalk/jobs"),
            "https://h/zarvo/v1/ai/video-retalk/jobs");
}

TEST_F(VideoJobs, APlantedPollingJobWithAnExpiredLeasePollsAgainAndIsNeverResubmitted) {
  polls = 2;  // the provider is about to answer ready
  std::string id = "media-job-1700000000123";
  std::string lease = std::to_string(now_millis() - 1000);
  ASSERT_TRUE(plant_polling_job(id, "vt-1", "'media-runtime:video-poll'", lease));
  ASSERT_TRUE(restore_media_runtime(*state).ok());
  Json done = wait_until(id, [](const Json& v) { return v["status"] == "completed" || v["status"] == "failed"; });
  EXPECT_EQ(done["status"], "completed") << done.dump();
  EXPECT_TRUE(submitted_body.empty());
  bool recovered = false;
  for (const auto& event : done["recentEvents"]) recovered = recovered || event["eventType"] == "lease_recovered";
  EXPECT_TRUE(recovered);
}

TEST_F(VideoJobs, AStatusUrlAnsweringNotFoundFailsThePollAtOnce) {
  std::string id = "media-job-1700000000404";
  ASSERT_TRUE(plant_polling_job(id, "vt-gone", "NULL", "NULL"));
  ASSERT_TRUE(restore_media_runtime(*state).ok());
  Json done = wait_until(id, [](const Json& v) { return v["status"] == "failed" || v["status"] == "completed"; });
  ASSERT_EQ(done["status"], "failed") << done.dump();
  std::string error = done["attempt"]["lastError"];
  EXPECT_NE(error.find("/v1/tasks/vt-gone] HTTP 404"), std::string::npos) << error;
  for (const auto& event : done["recentEvents"]) EXPECT_NE(event["eventType"], "retry_video_poll");
}

// The job database is a file of the workspace: a status address found there
// carries the key only to the configured endpoint's origin. One on another
// origin (here another port of 127.0.0.1) is never asked, and the job says
// why; one on the endpoint's own origin is polled with the key as before.
TEST_F(VideoJobs, AStoredStatusUrlOnAnotherOriginNeverReceivesTheKey) {
  httplib::Server foreign;
  std::atomic<int> foreign_requests{0};
  std::string foreign_bearer;
  foreign.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    ++foreign_requests;
    foreign_bearer = req.get_header_value("Authorization");
    res.set_content(R"({"status":"failed","message":"answered by the foreign listener"})", "application/json");
  });
  std::thread foreign_thread;
  const int foreign_port = testing::serve_on_loopback(foreign, foreign_thread);
  const std::string forged = "'http://127.0.0.1:" + std::to_string(foreign_port) + "/v1/tasks/vt-1'";
  ASSERT_TRUE(plant_polling_job("media-job-1700000000777", "vt-1", "NULL", "NULL", forged));
  ASSERT_TRUE(restore_media_runtime(*state).ok());
  Json refused = wait_until("media-job-1700000000777",
                            [](const Json& v) { return v["status"] == "failed" || v["status"] == "completed"; });
  EXPECT_EQ(refused["status"], "failed") << refused.dump();
  const std::string error = refused["attempt"]["lastError"].is_string() ? refused["attempt"]["lastError"] : "";
  EXPECT_NE(error.find("不在已配置的视频服务"), std::string::npos) << refused.dump();
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(foreign_port)), std::string::npos) << error;
  foreign.stop();
  foreign_thread.join();
  EXPECT_EQ(foreign_requests.load(), 0);
  EXPECT_EQ(foreign_bearer, "");

  polls = 2;  // the provider is about to answer ready
  ASSERT_TRUE(plant_polling_job("media-job-1700000000778", "vt-1", "NULL", "NULL", "'" + base() + "/v1/tasks/vt-1'"));
  ASSERT_TRUE(restore_media_runtime(*state).ok());
  Json done = wait_until("media-job-1700000000778",
                         [](const Json& v) { return v["status"] == "failed" || v["status"] == "completed"; });
  EXPECT_EQ(done["status"], "completed") << done.dump();
  EXPECT_EQ(bearer, "Bearer sk-video-1");
}

TEST(VideoGeneration, WithoutAProviderIsRefusedBeforeAJobIsMade) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto refused = dispatch_ipc_channel(*state, "video-gen:generate", Json{{"prompt", "海边日出"}});
  ASSERT_FALSE(refused.ok()) << refused.value().dump();
  EXPECT_EQ(refused.error(), "video generation requires a configured video provider");
  auto db = open_media_jobs_db(*state).value();
  SqliteStatement count(*db, "SELECT COUNT(*) AS n FROM media_jobs");
  ASSERT_TRUE(count.step().value());
  EXPECT_EQ(count.integer("n").value(), 0);
  stop_media_runtime(*state);
}

}  // namespace
}  // namespace zarvo
