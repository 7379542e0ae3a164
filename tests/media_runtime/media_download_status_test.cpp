// A finished video fetched over HTTP from the provider's server on
// 127.0.0.1: what a 2xx brings is the video; an answer outside 2xx is a
// failure, also when it carries no body at all. An address on another origin
// (one a job's record in the workspace was rewritten to) is a web address:
// a local one is refused and never asked. A range from elsewhere than the
// file's end is never written as its start.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "app_state/workspace.h"
#include "media_runtime/media_bytes_fetch.h"
#include "support/checked_downloads.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(MediaDownloadStatus, OnlyA2xxBringsTheVideo) {
  httplib::Server server;
  server.Get("/video.mp4",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("video bytes", "video/mp4"); });
  for (int status : {404, 500}) {
    server.Get("/empty-" + std::to_string(status),
               [status](const httplib::Request&, httplib::Response& res) { res.status = status; });
  }
  const int port = server.bind_to_any_port("127.0.0.1");
  server.set_idle_interval(0, 50000);  // stop() is seen within 50 ms
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path generated = workspace_media_dir(*state).value() / "generated";
  ASSERT_TRUE(fetch_media_bytes(*state, base + "/video.mp4", generated / "ok.mp4", "k", base).ok());
  EXPECT_EQ(testing::read_file(generated / "ok.mp4"), "video bytes");
  for (int status : {404, 500}) {
    fs::path target = generated / ("empty-" + std::to_string(status) + ".mp4");
    Status fetched = fetch_media_bytes(*state, base + "/empty-" + std::to_string(status), target, "k", base);
    ASSERT_FALSE(fetched.ok()) << status << ": an empty error answer was taken for the video";
    EXPECT_NE(fetched.error().find("HTTP " + std::to_string(status)), std::string::npos) << fetched.error();
    EXPECT_FALSE(fs::exists(target)) << status;
  }
  server.stop();
  thread.join();
}

TEST(MediaDownloadStatus, AnAddressOffTheProvidersOriginIsAWebAddress) {
  httplib::Server server;
  std::atomic<int> asked{0};
  server.Get("/video.mp4", [&asked](const httplib::Request&, httplib::Response& res) {
    ++asked;
    res.set_content("internal bytes", "video/mp4");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  server.set_idle_interval(0, 50000);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string local = "http://127.0.0.1:" + std::to_string(port) + "/video.mp4";

  testing::ScopedCheckedDownloads downloads(false);
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path target = workspace_media_dir(*state).value() / "generated" / "elsewhere.mp4";
  for (const std::optional<std::string>& provider :
       {std::optional<std::string>(), std::optional<std::string>("https://provider.test")}) {
    Status fetched = fetch_media_bytes(*state, local, target, "k", provider);
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error_kind(), ErrorKind::Refused) << fetched.error();
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(asked.load(), 0);
  server.stop();
  thread.join();
}

// A resumed transfer whose answer is a range starting elsewhere than where
// the file ends is never written as the file's start: the file is emptied
// and asked for whole.
TEST(MediaDownloadStatus, ARangeFromElsewhereIsNeverTakenForTheFilesStart) {
  const std::string whole = "0123456789abcdefghij";
  httplib::Server server;
  std::vector<std::string> ranges;
  server.Get("/clip.mp4", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string range = req.get_header_value("Range");
    ranges.push_back(range);
    // Sent in chunks, which the server leaves as they are.
    std::string body = whole;
    const bool cut = ranges.size() == 1;
    if (!range.empty()) {
      res.status = 206;
      res.set_header("Content-Range", "bytes 3-19/20");
      body = whole.substr(3);
    }
    res.set_chunked_content_provider("video/mp4", [body, cut](size_t offset, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(body.data(), cut ? 8 : body.size());
      if (cut) return false;  // the first answer breaks off
      sink.done();
      return true;
    });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  server.set_idle_interval(0, 50000);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path target = workspace_media_dir(*state).value() / "generated" / "skewed.mp4";
  Status fetched = fetch_media_bytes(*state, base + "/clip.mp4", target, "k", base);
  server.stop();
  thread.join();
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ(testing::read_file(target), whole);
  EXPECT_EQ(ranges, (std::vector<std::string>{"", "bytes=8-", ""}));
}

}  // namespace
}  // namespace zarvo
