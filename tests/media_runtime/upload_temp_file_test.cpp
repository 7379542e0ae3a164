// "generation:upload-temp-file" against a fake official media endpoint: a
// 502 answered by a second attempt, the form's parts in order, the size
// edge, and the refusals before anything is sent.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>

#include "app_state/workspace.h"
#include "commands/generation/generation_channels.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class UploadTempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Post("/zarvo/v1/upload/file-buffer", [this](const httplib::Request& req, httplib::Response& res) {
      int n = ++posts;
      bearer = req.get_header_value("Authorization");
      names.clear();
      for (const auto& [name, file] : req.files) names.push_back(name);
      if (req.has_file("file")) {
        file_name = req.get_file_value("file").filename;
        file_type = req.get_file_value("file").content_type;
        file_size = req.get_file_value("file").content.size();
      }
      if (n == 1 && fail_first) {
        res.status = 502;
        res.set_content("bad gateway", "text/plain");
        return;
      }
      res.set_content(R"({"code":0,"data":{"file_url":"https://cdn.test/u/clip.mov"}})", "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", base},
                                                   {"zarvo_auth_session_json",
                                                    json_compact_text(Json{{"accessToken", "at-upload-1"}})}});
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }
  fs::path file_of(const std::string& name, size_t size) {
    fs::path path = env.root() / name;
    testing::write_file(path, std::string(size, 'v'));
    return path;
  }

  testing::TempEnv env;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::unique_ptr<AppState> state;
  std::atomic<int> posts{0};
  bool fail_first = false;
  std::string bearer, file_name, file_type;
  size_t file_size = 0;
  std::vector<std::string> names;
};

TEST_F(UploadTempFile, ASecondAttemptAnswersAfterA502) {
  fail_first = true;
  fs::path clip = file_of("clip.MOV", 2048);
  auto answer = generation_upload_temp_file(*state, Json{{"sourcePath", clip.string()}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(posts.load(), 2);
  EXPECT_EQ((*answer)["fileUrl"], "https://cdn.test/u/clip.mov");
  EXPECT_EQ((*answer)["url"], "https://cdn.test/u/clip.mov");
  EXPECT_EQ((*answer)["contentType"], "video/quicktime");
  EXPECT_EQ((*answer)["keyPrefix"], "ai/digital-human");
  EXPECT_EQ(bearer, "Bearer at-upload-1");
  EXPECT_EQ(file_name, "clip.MOV");
  EXPECT_EQ(file_type, "video/quicktime");
  EXPECT_EQ(file_size, 2048u);
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(UploadTempFile, TheSizeEdgeAndTheRefusals) {
  fs::path exact = file_of("exact.mp4", 104'857'600);
  EXPECT_TRUE(generation_upload_temp_file(*state, Json{{"path", exact.string()}}).ok());
  fs::path over = file_of("over.mp4", 104'857'601);
  EXPECT_EQ(generation_upload_temp_file(*state, Json{{"path", over.string()}}).error(),
            "upload file is too large: 104857601 bytes exceeds 104857600 bytes");
  fs::remove(exact);
  fs::remove(over);
  int before = posts.load();
  EXPECT_EQ(generation_upload_temp_file(*state, Json::object()).error(), "generation:upload-temp-file requires path");
  EXPECT_EQ(generation_upload_temp_file(*state, Json{{"path", "zarvo-asset://asset/x.mp4"}}).error(),
            "file does not exist: zarvo-asset://asset/x.mp4");
  EXPECT_EQ(generation_upload_temp_file(*state, Json{{"path", file_of("empty.mp4", 0).string()}}).error(),
            "upload file is empty");
  auto signed_out = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", "http://127.0.0.1:9"}});
  EXPECT_EQ(generation_upload_temp_file(*signed_out, Json{{"path", file_of("a.png", 10).string()}}).error(),
            "official account login is required before uploading media");
  EXPECT_EQ(posts.load(), before);
}

// The generation channels' payloads: one without what the channel needs is
// invalid input, a file that is not there is not found, and each keeps its
// text.
TEST_F(UploadTempFile, ABadPayloadIsInvalidInputAndAMissingFileNotFound) {
  using Channel = Result<Json> (*)(AppState&, const Json&);
  const fs::path missing = env.root() / "missing.mp4";
  // The retalk source is looked for only where its gate admits a file (the
  // workspace): one outside it is refused whether or not it is there.
  const fs::path missing_here = *workspace_root(*state) / "missing.mp4";
  struct Case {
    Channel channel;
    Json payload;
    ErrorKind kind;
    std::string error;
  };
  const Case cases[] = {
      {generation_get_job, Json::object(), ErrorKind::InvalidInput, "generation:get-job requires jobId"},
      {generation_get_job, Json{{"jobId", "  "}}, ErrorKind::InvalidInput, "generation:get-job requires jobId"},
      {generation_await_job, Json{{"jobId", 7}, {"timeoutMs", 1}}, ErrorKind::InvalidInput,
       "generation:await-job requires jobId"},
      {generation_retry_job, Json::array(), ErrorKind::InvalidInput, "generation:retry-job requires jobId"},
      {[](AppState& s, const Json& p) { return generation_upload_temp_file(s, p); }, Json{{"path", 7}},
       ErrorKind::InvalidInput, "generation:upload-temp-file requires path"},
      {[](AppState& s, const Json& p) { return generation_upload_temp_file(s, p); },
       Json{{"filePath", missing.string()}}, ErrorKind::NotFound, "file does not exist: " + missing.string()},
      {generation_prepare_video_retalk_source, Json{{"sourcePath", " "}}, ErrorKind::InvalidInput,
       "generation:prepare-video-retalk-source requires path"},
      {generation_prepare_video_retalk_source, Json{{"filePath", missing_here.string()}}, ErrorKind::NotFound,
       "VideoRetalk reference video does not exist: " + missing_here.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    Result<Json> answer = c.channel(*state, c.payload);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(answer.error_kind(), c.kind);
  }
  EXPECT_EQ(posts.load(), 0);
}

}  // namespace
}  // namespace zarvo
