// A note's remote video fetched by the web access's checked download into
// the data folder, and sent to the transcription service: loopback refused
// without the tests' switch, bodies over the limit cut off and removed,
// redirects to a private address refused.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "app_state/workspace.h"
#include "knowledge/note_transcription.h"
#include "support/checked_downloads.h"
#include "support/fake_official.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/web_access/web_address_rules.h"
#include "tools/web_access/web_download.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class MediaServer {
 public:
  MediaServer() {
    server.Get("/clip.MP3",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("MP3-DATA", "audio/mpeg"); });
    server.Get("/big.mp4", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4096, 'v'), "video/mp4");
    });
    server.Get("/to-private",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("http://10.0.0.1/x.mp4"); });
    port = testing::serve_on_loopback(server, thread);
  }
  ~MediaServer() {
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

WebFetchOptions loopback_only() { return testing::guarded_fetch_options(true); }

TEST(NoteMediaDownload, ChecksAddressesSizeAndRedirects) {
  MediaServer media;
  testing::TempEnv env;
  fs::path target = env.root() / "media.bin";

  Status refused = download_web_file(media.url("/clip.MP3"), target, 1 << 20, std::chrono::seconds(10));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_kind(), ErrorKind::Refused) << refused.error();
  EXPECT_FALSE(fs::exists(target));

  ASSERT_TRUE(
      download_web_file(media.url("/clip.MP3"), target, 1 << 20, std::chrono::seconds(10), loopback_only()).ok());
  EXPECT_EQ(testing::read_file(target), "MP3-DATA");

  Status big = download_web_file(media.url("/big.mp4"), target, 1000, std::chrono::seconds(10), loopback_only());
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().find("too large"), std::string::npos) << big.error();
  EXPECT_FALSE(fs::exists(target));

  Status redirected =
      download_web_file(media.url("/to-private"), target, 1 << 20, std::chrono::seconds(10), loopback_only());
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error_kind(), ErrorKind::Refused) << redirected.error();
}

TEST(NoteMediaDownload, ARemoteSourceIsDownloadedSentAndRemoved) {
  MediaServer media;
  testing::FakeOfficial service;
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                      {"transcription_endpoint", service.api_root()},
                                                      {"transcription_model", "m"}});
  std::optional<testing::ScopedCheckedDownloads> downloads(std::in_place, true);
  auto text = transcribe_media_source(*state, "note/1", media.url("/clip.MP3"));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "你好");
  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file_bytes, "MP3-DATA");
  EXPECT_EQ(calls[0].file_type, "audio/*");
  EXPECT_FALSE(fs::exists(app_data_dir(*state).value() / "tmp" / "knowledge-note-1-media.mp3"));

  // Without the switch the loopback source is refused, and no retry follows.
  downloads.emplace(false);
  auto refused = transcribe_media_source(*state, "note/1", media.url("/clip.MP3"));
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(is_retryable_note_transcription_error(refused.error())) << refused.error();
  EXPECT_EQ(service.transcription_calls().size(), 1u);
}

}  // namespace
}  // namespace zarvo
