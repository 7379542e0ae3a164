#include "http_utils/curl_json.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "helpers/text_basics.h"
#include "http_utils/curl_text.h"
#include "http_utils/http_helpers.h"
#include "http_utils/mcp_sse.h"
#include "http_utils/local_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Puts a folder with a fake "curl" script first on PATH for the test's life.
class FakeCurl {
 public:
  FakeCurl(const fs::path& dir, const std::string& script) : dir_(dir) {
    fs::create_directories(dir);
    testing::write_file(dir / "curl", "#!/bin/sh\nLOG='" + (dir / "calls.log").string() + "'\n" + script);
    ::chmod((dir / "curl").c_str(), 0755);
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    ::setenv("PATH", (dir.string() + ":" + saved_).c_str(), 1);
  }
  ~FakeCurl() { ::setenv("PATH", saved_.c_str(), 1); }
  std::string log() const { return testing::read_file(dir_ / "calls.log"); }
  int calls() const {
    std::string l = log();
    int n = 0;
    for (size_t at = l.find("--end--"); at != std::string::npos; at = l.find("--end--", at + 1)) ++n;
    return n;
  }

 private:
  fs::path dir_;
  std::string saved_;
};

// Records each call's arguments and standard input, then runs the real curl
// with the same arguments.
constexpr const char* kRecordingCurl =
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$LOG\"; done\n"
    "echo --end-- >> \"$LOG\"\n"
    "exec /usr/bin/curl \"$@\"\n";

class CurlJson : public ::testing::Test {
 protected:
  testing::TempEnv env;
  LocalServer server;
  std::mutex mutex;
  std::vector<std::string> auth_seen;

  void SetUp() override {
    auto& s = server.server();
    s.Post("/json", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        auth_seen.push_back(req.get_header_value("Authorization"));
      }
      Json echo{{"ok", true}, {"body", Json::parse(req.body)}, {"extra", req.get_header_value("X-Extra")}};
      res.set_content(echo.dump(), "application/json");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"error":{"message":"upstream exploded","code":7}})", "application/json");
    });
    s.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"error":{"message":"upstream exploded"}})", "application/json");
    });
    s.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"error":{"message":"model exploded"}})", "application/json");
    });
    s.Get("/marker", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"text":"__ZARVO_HTTP_STATUS__:999 inside"})", "application/json");
    });
    s.Get("/html", [](const httplib::Request&, httplib::Response& res) {
      res.status = 502;
      res.set_content("<html>\nBad gateway\n</html>", "text/html");
    });
    s.Get("/overflow", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"n\": 1e400}", "application/json");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    s.Get("/unauth", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        auth_seen.push_back(req.get_header_value("Authorization"));
      }
      res.status = 401;
      res.set_content(R"({"message":"token expired"})", "application/json");
    });
  }

  CurlJsonRequest get(const std::string& path) {
    CurlJsonRequest r;
    r.method = "GET";
    r.url = server.url(path);
    r.timeout_seconds = 20;
    return r;
  }
};

TEST_F(CurlJson, AnswersTheJsonBodyWithItsStatus) {
  CurlJsonRequest r;
  r.method = "POST";
  r.url = server.url("/json");
  r.bearer_key = "  secret-key  ";
  r.headers = {{"X-Extra", "yes"}};
  r.body = Json{{"question", "多少"}};
  auto answer = curl_json_request(r);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body["body"], (Json{{"question", "多少"}}));
  EXPECT_EQ(answer->body["extra"], "yes");
  EXPECT_EQ(auth_seen, std::vector<std::string>{"Bearer secret-key"});
}

// A failed request's diagnostic shows its body redacted, or for a chat
// completion (which carries whole conversations) only its size.
TEST_F(CurlJson, AFailureShowsTheBodyRedactedOrAChatCompletionsSize) {
  const Json body{{"password", "hunter2"}, {"note", "多少 memories"}};
  const std::string sent = json_compact_text(body);
  struct Case {
    std::string path;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const std::vector<Case> cases = {
      {"/fail", {"request_body:\n", "多少 memories"}, {"hunter2"}},
      {"/v1/chat/completions",
       {"request_body:\n<redacted chat completions request body; " + std::to_string(text_char_count(sent)) + " chars>"},
       {"hunter2", "多少 memories"}},
  };
  for (const auto& c : cases) {
    CurlJsonRequest r;
    r.method = "POST";
    r.url = server.url(c.path);
    r.body = body;
    r.timeout_seconds = 20;
    ::testing::internal::CaptureStderr();
    auto answer = curl_json_request(r);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 500);
    const size_t diagnostic = logged.find("[http][curl-json] diagnostic method=POST");
    ASSERT_NE(diagnostic, std::string::npos) << c.path << "\n" << logged;
    for (const auto& text : c.shown)
      EXPECT_NE(logged.find(text, diagnostic), std::string::npos) << c.path << ": " << text;
    for (const auto& text : c.hidden) EXPECT_EQ(logged.find(text), std::string::npos) << c.path << ": " << text;
  }
}

TEST_F(CurlJson, StatusCasesAreAnswersNotErrors) {
  auto empty = curl_json_request(get("/empty"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->status, 204);
  EXPECT_EQ(empty->body, Json::object());

  auto failed = curl_json_request(get("/fail"));
  ASSERT_TRUE(failed.ok()) << failed.error();
  EXPECT_EQ(failed->status, 500);
  HttpJsonError error = extract_error_message(failed->status, failed->body);
  EXPECT_EQ(error.message, "upstream exploded");
  EXPECT_EQ(error.code, "7");
  EXPECT_EQ(format_http_error_message("model call", error),
            "model call failed: HTTP 500 [code=7] upstream exploded\nRaw response: "
            R"({"error":{"code":7,"message":"upstream exploded"}})");

  auto marker = curl_json_request(get("/marker"));
  ASSERT_TRUE(marker.ok()) << marker.error();
  EXPECT_EQ(marker->status, 200);
  EXPECT_EQ(marker->body["text"], "__ZARVO_HTTP_STATUS__:999 inside");

  auto html = curl_json_request(get("/html"));
  ASSERT_FALSE(html.ok());
  EXPECT_EQ(html.error(), "上游返回了非 JSON 响应：status=502 body=<html>\nBad gateway\n</html>");
}

TEST_F(CurlJson, ANumberBeyondDoubleIsANonJsonAnswerNotAnEscape) {
  auto answer = curl_json_request(get("/overflow"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "上游返回了非 JSON 响应：status=200 body={\"n\": 1e400}");
}

TEST_F(CurlJson, A401AsksForAFreshKeyOnceAndRepeatsWithIt) {
  int hook_calls = 0;
  CurlJsonRequest r = get("/unauth");
  r.bearer_key = "old";
  r.refresh_on_401 = true;
  r.on_401 = [&](const std::string& url, const std::optional<std::string>& key, std::string_view label) {
    ++hook_calls;
    EXPECT_EQ(key, "old");
    EXPECT_EQ(label, "json-http-401");
    return Result<std::optional<std::string>>(std::optional<std::string>("fresh"));
  };
  auto answer = curl_json_request(r);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(auth_seen, (std::vector<std::string>{"Bearer old", "Bearer fresh"}));

  // Without a refresh flag the hook is never asked.
  r.refresh_on_401 = false;
  hook_calls = 0;
  ASSERT_TRUE(curl_json_request(r).ok());
  EXPECT_EQ(hook_calls, 0);

  // No handler of its own and none installed in this program: the 401 stays.
  CurlJsonRequest official = get("/unauth");
  official.refresh_on_401 = true;
  auto kept = curl_json_request(official);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->status, 401);
}

TEST_F(CurlJson, RequestsWithoutTheirOwn401HandlerAskTheInstalledOne) {
  std::vector<std::string> asked;
  install_http_401_handler([&](const std::string& url, const std::optional<std::string>& key, std::string_view label) {
    asked.push_back(url + " " + key.value_or("-") + " " + std::string(label));
    return Result<std::optional<std::string>>(std::optional<std::string>("installed"));
  });
  CurlJsonRequest r = get("/unauth");
  r.bearer_key = "old";
  r.refresh_on_401 = true;
  auto answer = curl_json_request(r);

  // A request's own handler comes first.
  r.on_401 = [](const std::string&, const std::optional<std::string>&, std::string_view) {
    return Result<std::optional<std::string>>(std::optional<std::string>("own"));
  };
  auto own = curl_json_request(r);

  // Removed again: the 401 stays and nothing is asked.
  install_http_401_handler(nullptr);
  CurlJsonRequest plain = get("/unauth");
  plain.refresh_on_401 = true;
  auto kept = curl_json_request(plain);

  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_TRUE(own.ok()) << own.error();
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(asked, (std::vector<std::string>{server.url("/unauth") + " old json-http-401"}));
  EXPECT_EQ(auth_seen, (std::vector<std::string>{"Bearer old", "Bearer installed", "Bearer old", "Bearer own", ""}));
  EXPECT_EQ(kept->status, 401);
}

TEST_F(CurlJson, BodyAndTokenNeverReachTheCommandLine) {
  FakeCurl fake(env.root() / "fakebin", kRecordingCurl);
  CurlJsonRequest r;
  r.method = "POST";
  r.url = server.url("/json");
  r.bearer_key = "tok-SECRET-123";
  r.headers = {{"X-Api-Key", "hdr-SECRET-456"}};
  r.body = Json{{"password", "body-SECRET-789"}};
  auto answer = curl_json_request(r);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->body["body"]["password"], "body-SECRET-789");
  std::string argv = fake.log();
  EXPECT_EQ(fake.calls(), 1);
  EXPECT_NE(argv.find("--data-binary\n@-\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("--max-time\n600\n"), std::string::npos) << argv;  // the default limit
  for (const char* secret : {"SECRET", "Authorization", "/json"})
    EXPECT_EQ(argv.find(secret), std::string::npos) << secret;
  // The working folder, with its config file, is gone afterwards.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_EQ(entry.path().filename().string().find("zarvo-curl-json-" + std::to_string(::getpid()) + "-"),
              std::string::npos);
}

TEST_F(CurlJson, BrokenHttp2IsRetriedOnceOverHttp11) {
  FakeCurl fake(env.root() / "fakebin",
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$LOG\"; done\necho --end-- >> \"$LOG\"\n"
                "for a in \"$@\"; do [ \"$a\" = --http1.1 ] && exec /usr/bin/curl \"$@\"; done\n"
                "echo 'curl: (16) Error in the HTTP2 FRAMING LAYER' >&2; exit 16\n");
  CurlJsonRequest r = get("/marker");
  r.transport_retry = true;
  auto answer = curl_json_request(r);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(fake.calls(), 2);

  // Not allowed: the error is answered as curl wrote it.
  r.transport_retry = false;
  auto refused = curl_json_request(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "curl: (16) Error in the HTTP2 FRAMING LAYER");
}

TEST_F(CurlJson, OtherCurlFailuresAreNotRetried) {
  FakeCurl fake(env.root() / "fakebin",
                "echo --end-- >> \"$LOG\"\necho 'curl: (6) Could not resolve host: nowhere' >&2; exit 6\n");
  CurlJsonRequest r = get("/json");
  r.transport_retry = true;
  auto answer = curl_json_request(r);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "curl: (6) Could not resolve host: nowhere");
  EXPECT_EQ(fake.calls(), 1);
}

TEST_F(CurlJson, SilentCurlFailureNamesItsExitStatus) {
  FakeCurl fake(env.root() / "fakebin", "exit 3\n");
  auto answer = curl_json_request(get("/json"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "curl failed with status exit status: 3");
}

TEST_F(CurlJson, PlainTextRequestAnswersAnyPage) {
  CurlTextRequest r;
  r.method = "GET";
  r.url = server.url("/missing");
  auto page = curl_request_text(r);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(*page, "no such page");
}

TEST_F(CurlJson, SseDiscoveryFindsTheEndpointOrDerivesOne) {
  std::vector<Json> posted;
  auto& s = server.server();
  std::string custom = server.url("/custom/post");
  s.Get("/sse", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("event: endpoint\ndata: /relative/path\ndata: {\"endpoint\":\"" + custom + "\"}\n\n",
                    "text/event-stream");
  });
  s.Post("/custom/post", [&](const httplib::Request& req, httplib::Response& res) {
    posted.push_back(Json::parse(req.body));
    res.set_content(R"({"result":{}})", "application/json");
  });
  // Discovery is refused without the key; the derived address gets the post.
  s.Get("/mcp", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
  s.Post("/mcp/message", [&](const httplib::Request& req, httplib::Response& res) {
    posted.push_back(Json{{"auth", req.get_header_value("Authorization")}, {"body", Json::parse(req.body)}});
    res.set_content(R"({"result":1})", "application/json");
  });

  auto found = probe_sse_endpoint(server.url("/sse/"), "tools/list", Json::object(), std::nullopt);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}, {"params", Json::object()}}));

  auto derived = probe_sse_endpoint(server.url("/mcp"), "ping", Json::object(), std::string("k"));
  ASSERT_TRUE(derived.ok()) << derived.error();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1]["auth"], "Bearer k");
  EXPECT_EQ(posted[1]["body"]["id"], 1);
}

TEST(SseAddress, StreamLinesAndDerivedAddresses) {
  EXPECT_EQ(sse_message_address("data: {\"url\":\"http://a/u\"}\n"), "http://a/u");
  EXPECT_EQ(sse_message_address("data: {\"endpoint\":\"http://a/e\",\"url\":\"http://a/u\"}\r\n"), "http://a/e");
  EXPECT_EQ(sse_message_address("data: /messages?session=1\n"), std::nullopt);
  EXPECT_EQ(sse_message_address("Data: http://a/x\ndata: https://b/y\n"), "https://b/y");
  EXPECT_EQ(derived_sse_message_address("http://h/sse"), "http://h/message");
  EXPECT_EQ(derived_sse_message_address("http://h/events"), "http://h/message");
  EXPECT_EQ(derived_sse_message_address("http://h/mcp"), "http://h/mcp/message");
}

}  // namespace
}  // namespace zarvo
