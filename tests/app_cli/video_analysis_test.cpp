// The video analysis action against a model on 127.0.0.1: refusals before
// any request, the prompts and data URL sent, the cache file and the answer
// from it, the loose file name; and the proxy ladder with a fake ffmpeg on
// PATH and with Debian's real one.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <mutex>
#include <thread>

#include "app_cli/namespace_fixture.h"
#include "app_state/workspace.h"
#include "core/cancel_scope.h"
#include "file_refs/opened_files.h"
#include "helpers/text_paths.h"
#include "agent_host/fake_program.h"
#include "support/loopback_server.h"
#include "support/process_state.h"
#include "tools/app_cli/video_analysis.h"
#include "tools/app_cli/video_analysis_proxy.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Whether any process's command line holds the text (the curl child's
// included, while it sends). A process that ends while its line is read
// (the read fails with ESRCH once it has been reaped) holds nothing.
bool any_command_line_holds(const std::string& text) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    if (read_proc_file((entry.path() / "cmdline").string()).find(text) != std::string::npos) return true;
  }
  return false;
}

// The proxy key of the file at `path` as the analysis opens it.
std::string source_key(const fs::path& path, uint64_t size) {
  auto opened = open_regular_file(path);
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened.ok() ? video_proxy_source_key(path, opened->file.fd, size) : std::string();
}

Json error_of(const Result<Json>& r) {
  EXPECT_FALSE(r.ok());
  if (r.ok()) return nullptr;
  return parse_json_value(r.error()).value_or(Json(r.error()));
}

class VideoAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Post(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      bodies.push_back(req.body);
      targets.push_back(req.path + "?" + std::string(req.has_param("key") ? "key=" + req.get_param_value("key") : ""));
      key_on_a_command_line = key_on_a_command_line || any_command_line_holds("sk-test-secret");
      if (status != 200) {
        res.status = status;
        res.set_content("{\"error\":{\"message\":\"quota\"}}", "application/json");
        return;
      }
      res.set_content(json_compact_text(Json{{"choices", {{{"message", {{"content", answer}}}}}}}), "application/json");
    });
    port = serve_on_loopback(server, thread);
    state = make_test_app_state(env, settings());
    root = workspace_root(*state).value();
    fs::create_directories(root);
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }
  virtual Json settings() {
    return Json{{"video_analysis_endpoint", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                {"video_analysis_model", "vision-1"},
                {"video_analysis_protocol", "openai"},
                {"video_analysis_api_key", "sk-test-secret"}};
  }
  Result<Json> analyze(const Json& payload) { return app_cli_video_analyze(*state, payload); }
  size_t requests() {
    std::lock_guard lock(mutex);
    return bodies.size();
  }

  TempEnv env;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::unique_ptr<AppState> state;
  fs::path root;
  std::mutex mutex;
  std::vector<std::string> bodies;
  std::vector<std::string> targets;
  bool key_on_a_command_line = false;
  int status = 200;
  std::string answer =
      "```json\n{\"success\":true,\"summary\":\"a beach\",\"scenes\":[{\"startSec\":0,\"endSec\":2}]}\n```";
};

TEST(VideoAnalysisPrompts, SystemPromptAndCacheKey) {
  EXPECT_EQ(std::string(kVideoAnalysisSystemPrompt).size(), 891u);
  EXPECT_EQ(video_analysis_user_prompt("summary", "", "/w/a.mp4", "cut"),
            "请作为 Video Analysis Agent 分析这个视频。\n\nanalysisMode: summary\nattachmentId: \nvideoPath: /w/a.mp4\n"
            "instruction: cut\n\n只输出 JSON。");
  const std::string key = video_analysis_cache_key("abc", 10, "summary", "m", "i");
  EXPECT_EQ(key, short_sha256_hex("abc\n10\nsummary\nm\ni"));
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(video_analysis_cache_key("abc", 10, " summary ", " m", "i "), key);
  EXPECT_NE(video_analysis_cache_key("abc", 10, "summary", "m", "j"), key);
  EXPECT_NE(video_analysis_cache_key("abd", 10, "summary", "m", "i"), key);
  struct Limit {
    Json value;
    uint64_t bytes;
  };
  for (const Limit& l : {Limit{"123", 64ull << 20}, Limit{-1, 64ull << 20}, Limit{1.5, 64ull << 20}, Limit{0, 0},
                         Limit{100, 100}, Limit{int64_t(1) << 40, 256ull << 20}})
    EXPECT_EQ(video_analysis_max_direct_bytes(Json{{"video_analysis_max_direct_video_bytes", l.value}}), l.bytes)
        << l.value;
}

TEST_F(VideoAnalysis, RefusalsSendNothing) {
  write_bytes(root / "empty.mp4", "");
  write_bytes(root / "notes.txt", "hello");
  fs::path outside = env.home() / "private" / "clip.mp4";
  write_bytes(outside, "video");
  fs::create_symlink(outside, root / "link.mp4");
  ::mkfifo((root / "pipe.mp4").c_str(), 0600);
  struct Case {
    Json payload;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {Json::object(), "FILE_UNAVAILABLE", "video.analyze requires payload.path or payload.toolPath"},
      {{{"toolPath", "  "}}, "FILE_UNAVAILABLE", "video.analyze requires payload.path or payload.toolPath"},
      {{{"path", "missing.mp4"}}, "FILE_UNAVAILABLE", "video file is not available: " + (root / "missing.mp4").string()},
      {{{"path", outside.string()}}, "FILE_UNAVAILABLE", "video file is not available: " + outside.string()},
      {{{"path", "link.mp4"}}, "FILE_UNAVAILABLE", "video file is not available: " + (root / "link.mp4").string()},
      {{{"path", "pipe.mp4"}}, "FILE_UNAVAILABLE", "video file is not available: " + (root / "pipe.mp4").string()},
      {{{"path", "empty.mp4"}}, "FILE_UNAVAILABLE", "video file is empty"},
      {{{"path", "notes.txt"}}, "UNSUPPORTED_MEDIA", "video.analyze 只接受视频文件。"},
  };
  for (const Case& c : cases) {
    Json e = error_of(analyze(c.payload));
    EXPECT_EQ(e["action"], "video.analyze") << c.payload;
    EXPECT_EQ(e["error"]["code"], c.code) << c.payload;
    EXPECT_EQ(e["error"]["message"], c.message) << c.payload;
    EXPECT_EQ(e["error"]["retryable"], false);
  }
  EXPECT_EQ(error_of(analyze({{"path", "notes.txt"}}))["error"]["details"],
            (Json{{"kind", "text"}, {"path", (root / "notes.txt").string()}}));
  EXPECT_EQ(requests(), 0u);
}

TEST_F(VideoAnalysis, FreshThenFromTheCache) {
  write_bytes(root / "clips" / "a.mp4", "fake video bytes");
  auto first = analyze({{"path", "clips\\a.mp4"}, {"instruction", " find scenes "}, {"mimeType", "video/*"}});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(requests(), 1u);
  const Json body = parse_json_value(bodies[0]).value();
  EXPECT_EQ(body["model"], "vision-1");
  const std::string sent = bodies[0];
  EXPECT_NE(sent.find("data:video/mp4;base64," + std::string("ZmFrZSB2aWRlbyBieXRlcw==")), std::string::npos);
  EXPECT_NE(sent.find(
                parse_json_value(json_compact_text(Json(kVideoAnalysisSystemPrompt))).value().dump().substr(1, 40)),
            std::string::npos);
  EXPECT_NE(sent.find("instruction: find scenes"), std::string::npos);
  EXPECT_EQ(sent.find("sk-test-secret"), std::string::npos);
  EXPECT_FALSE(key_on_a_command_line);

  Json result = first.value();
  EXPECT_EQ(result["cacheHit"], false);
  EXPECT_EQ(result["result"]["summary"], "a beach");
  EXPECT_EQ(result["source"]["path"], (root / "clips" / "a.mp4").string());
  EXPECT_EQ(result["source"]["proxy"], nullptr);
  EXPECT_EQ(result["mode"], "summary");
  const fs::path cache = root / ".zarvo" / "video-analysis-cache" / (result["cacheKey"].get<std::string>() + ".json");
  EXPECT_EQ(result["cachePath"], cache.string());
  std::ifstream in(cache);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored, json_pretty_text(result));

  auto second = analyze({{"path", "clips/a.mp4"}, {"instruction", "find scenes"}});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(second.value()["cacheHit"], true);
  EXPECT_EQ(second.value()["analysisId"], result["analysisId"]);
  EXPECT_EQ(second.value()["createdAt"], result["createdAt"]);

  // A broken cache file is a miss, replaced by the next analysis.
  write_bytes(cache, "{not json");
  answer = "just prose";
  auto third = analyze({{"path", "clips/a.mp4"}, {"instruction", "find scenes"}});
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(third.value()["result"]["warnings"],
            (Json{"Video Analysis Agent returned non-JSON text; wrapped as summary."}));
  EXPECT_TRUE(read_json_cache(held_workspace_root(*state)->folder(cache.parent_path().lexically_relative(root)).value(),
                              cache.filename().string())
                  .has_value());

  answer = "  ";
  Json e = error_of(analyze({{"path", "clips/a.mp4"}, {"instruction", "other"}}));
  EXPECT_EQ(e["error"]["code"], "PROVIDER_ERROR");
  EXPECT_EQ(e["error"]["retryable"], true);
}

class VideoAnalysisGemini : public VideoAnalysis {
  Json settings() override {
    Json s = VideoAnalysis::settings();
    s["video_analysis_protocol"] = "gemini";
    return s;
  }
};

// The key travels in curl's own config file, never on a command line, and a
// failed call's text does not repeat the Gemini address that holds it.
TEST_F(VideoAnalysisGemini, TheKeyStaysOffCommandLinesAndErrors) {
  write_bytes(root / "a.mp4", "fake video bytes");
  status = 500;
  Json e = error_of(analyze({{"path", "a.mp4"}}));
  EXPECT_EQ(e["error"]["code"], "PROVIDER_ERROR");
  EXPECT_EQ(e.dump().find("sk-test-secret"), std::string::npos) << e.dump();
  ASSERT_EQ(requests(), 1u);
  EXPECT_EQ(targets[0], "/v1/models/vision-1:generateContent?key=sk-test-secret");
  EXPECT_NE(bodies[0].find("inlineData"), std::string::npos);
  EXPECT_FALSE(key_on_a_command_line);
  EXPECT_TRUE(any_command_line_holds("app_cli_tests")) << "the look at command lines sees this program";
}

TEST_F(VideoAnalysis, LooseFileName) {
  write_bytes(root / "MyClip.mp4", "bytes");
  auto r = analyze({{"path", "my clip.MP4"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["source"]["path"], (root / "MyClip.mp4").string());
  write_bytes(root / "Myclip.mp4", "bytes");
  EXPECT_EQ(error_of(analyze({{"path", "my clip.MP4"}}))["error"]["message"],
            "video file is not available: " + (root / "my clip.MP4").string());
  write_bytes(root / "sub" / " ", "x");
  EXPECT_FALSE(resolve_loose_file_name(root / "sub" / "  "));
}

class VideoAnalysisUnconfigured : public VideoAnalysis {
  Json settings() override { return Json::object(); }
};

TEST_F(VideoAnalysisUnconfigured, MissingModelComesBeforeEmptyFile) {
  write_bytes(root / "empty.mp4", "");
  Json e = error_of(analyze({{"path", "empty.mp4"}}));
  EXPECT_EQ(e["error"]["code"], "MISSING_VIDEO_MODEL");
  EXPECT_EQ(e["error"]["details"]["requiredSettings"], (Json{"video_analysis_endpoint", "video_analysis_model"}));
}

class VideoAnalysisProxy : public VideoAnalysis {
 protected:
  Json settings() override {
    Json s = VideoAnalysis::settings();
    s["video_analysis_max_direct_video_bytes"] = 10;
    return s;
  }
};

// The fake writes as many bytes as its rung's size word says: 720p too
// large, 540p fitting. It runs confined and sees only its descriptors.
constexpr const char* kLadderFake =
    "for last; do :; done\n"
    "case \"$*\" in *scale=720*) printf '0123456789abcdef' > \"$last\";; *) printf '012345' > \"$last\";; esac\n";

TEST_F(VideoAnalysisProxy, LadderReuseAndDeletion) {
  FakeProgram ffmpeg(env, "ffmpeg", kLadderFake);
  write_bytes(root / "big.mp4", "0123456789abcdefghij");
  // ffmpeg reads the file that was opened and judged, through its
  // descriptor, as a self-contained media file.
  const ContentToolRun rung = proxy_ffmpeg_run(7, ProxyRung{"720p", "scale=720:-2", "12", "32", "900k", "1800k"}, 8);
  auto argv = content_tool_argv(rung);
  ASSERT_TRUE(argv.ok()) << argv.error();
  const std::vector<std::string> words(argv->begin() + 1, argv->end());
  EXPECT_EQ(words, (std::vector<std::string>{"-nostdin",
                                             "-y",
                                             "-hide_banner",
                                             "-loglevel",
                                             "error",
                                             "-protocol_whitelist",
                                             "file",
                                             "-format_whitelist",
                                             std::string(kSelfContainedMediaFormats),
                                             "-i",
                                             "file:/proc/self/fd/3",
                                             "-vf",
                                             "scale=720:-2",
                                             "-r",
                                             "12",
                                             "-an",
                                             "-c:v",
                                             "libx264",
                                             "-preset",
                                             "veryfast",
                                             "-crf",
                                             "32",
                                             "-maxrate",
                                             "900k",
                                             "-bufsize",
                                             "1800k",
                                             "-pix_fmt",
                                             "yuv420p",
                                             "-movflags",
                                             "+faststart",
                                             "-f",
                                             "mp4",
                                             "/proc/self/fd/4"}));
  EXPECT_EQ(rung.inputs.at(0).fd, 7);
  EXPECT_EQ(rung.outputs, std::vector<int>{8});

  auto r = analyze({{"path", "big.mp4"}});
  ASSERT_TRUE(r.ok()) << r.error();
  const Json proxy = r.value()["source"]["proxy"];
  EXPECT_EQ(proxy["size"], 6);
  EXPECT_EQ(proxy["generated"], true);
  const std::string key = source_key(root / "big.mp4", 20);
  const fs::path proxies = root / ".zarvo" / "video-analysis-proxies";
  EXPECT_EQ(proxy["path"], (proxies / (key + "-540p.mp4")).string());
  EXPECT_FALSE(fs::exists(proxies / (key + "-720p.mp4")));
  EXPECT_EQ(r.value()["source"]["analysisSize"], 6);

  // The second call reuses the 540p proxy without encoding it anew.
  const fs::path kept = proxies / (key + "-540p.mp4");
  const auto kept_time = fs::last_write_time(kept);
  auto again = analyze({{"path", "big.mp4"}, {"instruction", "new"}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value()["source"]["proxy"]["path"], proxy["path"]);
  EXPECT_EQ(fs::last_write_time(kept), kept_time);
  EXPECT_FALSE(fs::exists(proxies / (key + "-720p.mp4")));

  // A changed modification time gives a new key and new proxies.
  fs::last_write_time(root / "big.mp4", fs::last_write_time(root / "big.mp4") - std::chrono::hours(1));
  EXPECT_NE(source_key(root / "big.mp4", 20), key);
}

TEST_F(VideoAnalysisProxy, KindBeforeProxyAndFailures) {
  FakeProgram ffmpeg(env, "ffmpeg", "exit 1\n");
  write_bytes(root / "big.bin", "0123456789abcdefghij");
  EXPECT_EQ(error_of(analyze({{"path", "big.bin"}}))["error"]["code"], "UNSUPPORTED_MEDIA");
  // No proxy was tried.
  EXPECT_FALSE(fs::exists(root / ".zarvo" / "video-analysis-proxies"));

  write_bytes(root / "big.mp4", "0123456789abcdefghij");
  Json e = error_of(analyze({{"path", "big.mp4"}}));
  EXPECT_EQ(e["error"]["code"], "FILE_TOO_LARGE");
  EXPECT_EQ(e["error"]["details"], (Json{{"maxBytes", 10}, {"proxyError", ""}, {"size", 20}}));
  EXPECT_EQ(e["error"]["message"],
            "视频文件大小为 20 bytes，自动压缩后仍超过 Video Analysis Agent 直传上限 10 bytes。");
  EXPECT_EQ(requests(), 0u);
}

TEST_F(VideoAnalysisProxy, AHangingEncodeIsKilled) {
  FakeProgram ffmpeg(env, "ffmpeg", "exec sleep 600\n");
  write_bytes(root / "big.mp4", "0123456789abcdefghij");
  auto big = open_regular_file(root / "big.mp4");
  ASSERT_TRUE(big.ok()) << big.error();
  auto made = make_video_analysis_proxy(*state, root / "big.mp4", *big, 20, 10, std::chrono::milliseconds(200));
  Json e = error_of(made.ok() ? Result<Json>(Json(made->string())) : Result<Json>(Error{made.error()}));
  EXPECT_EQ(e["error"]["code"], "FILE_TOO_LARGE");
  EXPECT_EQ(e["error"]["details"]["proxyError"], "ffmpeg timed out");
}

TEST_F(VideoAnalysisProxy, AStoppedTurnEndsTheEncode) {
  FakeProgram ffmpeg(env, "ffmpeg", "exec sleep 600\n");
  write_bytes(root / "big.mp4", "0123456789abcdefghij");
  auto big = open_regular_file(root / "big.mp4");
  ASSERT_TRUE(big.ok()) << big.error();
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  Result<fs::path> made = Error{"not run"};
  {
    CancelScope scope(&stop);
    made = make_video_analysis_proxy(*state, root / "big.mp4", *big, 20, 10);
  }
  stopper.join();
  ASSERT_FALSE(made.ok());
  Json e = parse_json_value(made.error()).value_or(Json());
  EXPECT_EQ(e["error"]["code"], "VIDEO_PROXY_UNAVAILABLE") << made.error();
  EXPECT_EQ(e["error"]["message"], "ffmpeg stopped with the turn");
  EXPECT_TRUE(fs::is_empty(root / ".zarvo" / "video-analysis-proxies"));
}

TEST_F(VideoAnalysisProxy, RealEncodeOfALavfiClip) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path clip = root / "lavfi.mp4";
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=25 -t 2 -c:v libx264 -crf 10 '" + clip.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const uint64_t size = fs::file_size(clip);
  // ffmpeg reads the clip through this program's descriptor of it.
  auto opened = open_regular_file(clip);
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto made = make_video_analysis_proxy(*state, clip, *opened, size, size - 1);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_GT(fs::file_size(*made), 0u);
  EXPECT_LT(fs::file_size(*made), size);
  EXPECT_TRUE(made->filename().string().ends_with("-720p.mp4"));
}

}  // namespace
}  // namespace zarvo::testing
