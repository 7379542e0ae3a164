// The rules every exchange keeps, walked for both roads against servers on
// 127.0.0.1: the in-process client (http_exchange.h) and the curl child
// process (curl_json.h, curl_text.h). Protocols outside the list are refused,
// redirects are followed only when asked, a key never reaches another
// origin, a reply past its cap is refused, and a stop ends a stalled or an
// endless body.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cancel_scope.h"
#include "http_utils/curl_json.h"
#include "http_utils/curl_text.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_stream.h"
#include "http_utils/local_server.h"

namespace zarvo {
namespace {

// Generous: a stop is seen within a second; the bound only keeps a broken
// build from hanging the suite.
constexpr auto kEndBound = std::chrono::seconds(60);

class HttpPolicy : public ::testing::Test {
 protected:
  LocalServer first;
  LocalServer other;  // another port: another origin
  std::mutex mutex;
  std::vector<std::string> keys_at_other;
  std::vector<std::string> keys_at_first;
  std::atomic<bool> body_started{false};
  std::atomic<bool> closing{false};

  void SetUp() override {
    for (LocalServer* server : {&first, &other}) {
      auto* seen = server == &first ? &keys_at_first : &keys_at_other;
      server->server().Get("/who", [this, seen](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen->push_back(req.get_header_value("Authorization"));
        res.set_content(R"({"who":"here"})", "application/json");
      });
    }
    auto& s = first.server();
    s.Get("/hop-here", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/who"); });
    s.Get("/hop-away", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(other.url("/who"));
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64 * 1024, 'x'), "application/json");
    });
    // Bytes without end, or none at all after the headers.
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
        body_started = true;
        std::string piece(4096, ' ');
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !closing && sink.write(piece.data(), piece.size());
      });
    });
    s.Get("/stalled", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
        if (!body_started.exchange(true)) sink.write("{", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !closing.load();
      });
    });
  }

  void TearDown() override { closing = true; }

  HttpExchangeRequest in_process(const std::string& url) {
    HttpExchangeRequest request;
    request.url = url;
    request.timeout_ms = 0;
    return request;
  }

  CurlTextRequest through_curl(const std::string& url) {
    CurlTextRequest request;
    request.method = "GET";
    request.url = url;
    request.max_time_seconds = 120;
    return request;
  }

  std::vector<std::string> seen_at(std::vector<std::string>& list) {
    std::lock_guard lock(mutex);
    return list;
  }

  // Starts `send` on its own thread, stops it once its body has begun, and
  // answers whether it ended within the bound.
  template <typename Send>
  auto stopped_midway(Send send) {
    std::atomic<bool> stop{false};
    auto ended = std::async(std::launch::async, [&] {
      CancelScope scope(&stop);
      return send(&stop);
    });
    while (!body_started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    EXPECT_EQ(ended.wait_for(kEndBound), std::future_status::ready) << "the exchange did not end when stopped";
    return ended.get();
  }
};

TEST_F(HttpPolicy, ProtocolsOutsideTheListAreRefused) {
  // The first address.
  HttpReply file = send_http_in_process(in_process("file:///etc/hostname"));
  EXPECT_FALSE(file.ok());
  EXPECT_TRUE(file.body.empty());
  auto curl_file = curl_request_text(through_curl("file:///etc/hostname"));
  EXPECT_FALSE(curl_file.ok()) << "curl read a local file: " << curl_file.value();
  CurlJsonRequest json;
  json.method = "GET";
  json.url = "file:///etc/hostname";
  EXPECT_FALSE(curl_json_request(json).ok());

  // A redirect to a protocol the redirect list leaves out.
  HttpExchangeRequest https_only = in_process(first.url("/hop-here"));
  https_only.max_redirects = 5;
  https_only.redirect_protocols = "https";
  HttpReply hop = send_http_in_process(https_only);
  EXPECT_FALSE(hop.ok());
  EXPECT_TRUE(seen_at(keys_at_first).empty()) << "the redirect was followed";
}

TEST_F(HttpPolicy, RedirectsAreFollowedOnlyWhenAsked) {
  HttpReply kept = send_http_in_process(in_process(first.url("/hop-here")));
  ASSERT_TRUE(kept.ok()) << kept.failure_detail;
  EXPECT_EQ(kept.status, 302);

  HttpExchangeRequest follow = in_process(first.url("/hop-here"));
  follow.max_redirects = 5;
  HttpReply followed = send_http_in_process(follow);
  ASSERT_TRUE(followed.ok()) << followed.failure_detail;
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, R"({"who":"here"})");

  // The JSON road answers the redirect; the text road follows it.
  CurlJsonRequest json;
  json.method = "GET";
  json.url = first.url("/hop-here");
  auto json_answer = curl_json_request(json);
  ASSERT_TRUE(json_answer.ok()) << json_answer.error();
  EXPECT_EQ(json_answer->status, 302);
  auto text = curl_request_text(through_curl(first.url("/hop-here")));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, R"({"who":"here"})");
}

TEST_F(HttpPolicy, AKeyNeverReachesAnotherOrigin) {
  // Followed within the origin, the key goes along; to another, it stays.
  for (const char* path : {"/hop-here", "/hop-away"}) {
    HttpExchangeRequest request = in_process(first.url(path));
    request.max_redirects = 5;
    request.bearer_key = "k-in-process";
    HttpReply reply = send_http_in_process(request);
    ASSERT_TRUE(reply.ok()) << reply.failure_detail;
    EXPECT_EQ(reply.status, 200) << path;
    CurlTextRequest text = through_curl(first.url(path));
    text.bearer_key = "k-curl";
    ASSERT_TRUE(curl_request_text(text).ok()) << path;
  }
  EXPECT_EQ(seen_at(keys_at_first), (std::vector<std::string>{"Bearer k-in-process", "Bearer k-curl"}));
  EXPECT_EQ(seen_at(keys_at_other), (std::vector<std::string>{"", ""}));

  // A key meant for another origin is not sent to this one.
  HttpExchangeRequest elsewhere = in_process(first.url("/who"));
  elsewhere.bearer_key = "k-for-other";
  elsewhere.key_origin = other.url("/");
  ASSERT_TRUE(send_http_in_process(elsewhere).ok());
  EXPECT_EQ(seen_at(keys_at_first).back(), "");
}

TEST_F(HttpPolicy, AReplyPastItsCapIsRefused) {
  for (const char* path : {"/big", "/endless"}) {
    HttpExchangeRequest request = in_process(first.url(path));
    request.max_reply_bytes = 16 * 1024;
    HttpReply reply = send_http_in_process(request);
    EXPECT_EQ(reply.failure, HttpFailure::kOverCap) << path << ": " << reply.failure_detail;
    EXPECT_TRUE(reply.body.empty()) << path;

    CurlJsonRequest json;
    json.method = "GET";
    json.url = first.url(path);
    json.max_reply_bytes = 16 * 1024;
    auto answer = curl_json_request(json);
    // Refused by curl itself (an announced size) or by the output limit.
    EXPECT_FALSE(answer.ok()) << path;

    CurlTextRequest text = through_curl(first.url(path));
    text.max_reply_bytes = 16 * 1024;
    auto read = curl_request_text(text);
    EXPECT_FALSE(read.ok()) << path << ": " << read.value().size() << " bytes kept";
  }
  // Within the cap the body arrives whole.
  HttpReply whole = send_http_in_process(in_process(first.url("/big")));
  ASSERT_TRUE(whole.ok()) << whole.failure_detail;
  EXPECT_EQ(whole.body.size(), 64u * 1024u);
}

TEST_F(HttpPolicy, AStopEndsAStalledOrEndlessBody) {
  for (const char* path : {"/stalled", "/endless"}) {
    body_started = false;
    HttpReply flagged = stopped_midway([&](const std::atomic<bool>* stop) {
      HttpExchangeRequest request = in_process(first.url(path));
      request.max_reply_bytes = SIZE_MAX;
      request.cancel = stop;
      return send_http_in_process(request);
    });
    EXPECT_EQ(flagged.failure, HttpFailure::kCancelled) << path << ": " << flagged.failure_detail;

    // The stop flag of the calling thread's work, without the request's own.
    body_started = false;
    HttpReply scoped = stopped_midway([&](const std::atomic<bool>*) {
      HttpExchangeRequest request = in_process(first.url(path));
      request.max_reply_bytes = SIZE_MAX;
      return send_http_in_process(request);
    });
    EXPECT_EQ(scoped.failure, HttpFailure::kCancelled) << path << ": " << scoped.failure_detail;

    body_started = false;
    auto text = stopped_midway([&](const std::atomic<bool>*) {
      CurlTextRequest request = through_curl(first.url(path));
      request.max_reply_bytes = SIZE_MAX;
      return curl_request_text(request);
    });
    EXPECT_FALSE(text.ok()) << path;

    body_started = false;
    auto json = stopped_midway([&](const std::atomic<bool>*) {
      CurlJsonRequest request;
      request.method = "GET";
      request.url = first.url(path);
      request.timeout_seconds = 120;
      return curl_json_request(request);
    });
    EXPECT_FALSE(json.ok()) << path;
  }
}

// The pumped stream of the in-process client keeps the same rules.
TEST_F(HttpPolicy, AStreamRefusesOtherProtocolsAndEndsWhenStopped) {
  auto pump_to_end = [](HttpStream& stream) {
    while (!stream.finished()) {
      stream.pump(std::chrono::milliseconds(50));
      (void)stream.take_pending();
    }
  };
  auto refused = HttpStream::start(in_process("file:///etc/hostname"), HttpStreamOptions{});
  ASSERT_TRUE(refused.ok()) << refused.error();
  pump_to_end(**refused);
  EXPECT_FALSE((*refused)->succeeded());

  for (const char* path : {"/stalled", "/endless"}) {
    body_started = false;
    bool ended = stopped_midway([&](const std::atomic<bool>* stop) {
      HttpExchangeRequest request = in_process(first.url(path));
      request.cancel = stop;
      auto stream = HttpStream::start(request, HttpStreamOptions{});
      if (!stream.ok()) return false;
      pump_to_end(**stream);
      return !(*stream)->succeeded();
    });
    EXPECT_TRUE(ended) << path;
  }
}

}  // namespace
}  // namespace zarvo
