// The rules every exchange keeps, walked for both roads against servers on
// 127.0.0.1: one request value sent by the in-process client
// (http_exchange.h, http_stream.h) and by the curl child process
// (curl_exchange.h, under curl_json.h and curl_text.h). Protocols outside the list are refused,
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
#include "http_utils/curl_exchange.h"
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
    s.Get("/hop-away",
          [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/who")); });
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
    request.address_source = HttpAddressSource::kConfiguredService;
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

using Send = HttpReply (*)(const HttpExchangeRequest&);
struct Transport {
  const char* name;
  Send send;
};
constexpr Transport kTransports[] = {{"in process", send_http_in_process}, {"curl", send_http_through_curl}};

// Every request says whose address it goes to. One that does not is sent by
// no road; a web address goes only in process, each connection checked, and
// never as a stream or through the curl child, which check none.
TEST_F(HttpPolicy, ARequestIsSentOnlyWithItsAddressSource) {
  auto heard = [this] {
    std::lock_guard lock(mutex);
    return keys_at_first.size();
  };
  HttpExchangeRequest unstated = in_process(first.url("/who"));
  unstated.address_source = HttpAddressSource::kUnstated;
  HttpExchangeRequest web = in_process(first.url("/who"));
  web.address_source = HttpAddressSource::kJudgedWebAddress;
  for (const Transport& transport : kTransports)
    for (const HttpExchangeRequest* request : {&unstated, &web}) {
      HttpReply reply = transport.send(*request);
      EXPECT_FALSE(reply.ok()) << transport.name;
      EXPECT_NE(reply.failure_detail.find("address"), std::string::npos) << reply.failure_detail;
    }
  for (const HttpExchangeRequest* request : {&unstated, &web})
    EXPECT_FALSE(HttpStream::start(*request, HttpStreamOptions{}).ok());
  EXPECT_EQ(heard(), 0u);

  // Judged: every connection asked, in process.
  std::atomic<int> asked{0};
  web.may_connect = [&asked](const sockaddr&) {
    ++asked;
    return true;
  };
  HttpReply judged = send_http_in_process(web);
  ASSERT_TRUE(judged.ok()) << judged.failure_detail;
  EXPECT_EQ(judged.status, 200);
  EXPECT_GE(asked.load(), 1);
  EXPECT_FALSE(send_http_through_curl(web).ok());
  EXPECT_EQ(heard(), 1u);
}

TEST_F(HttpPolicy, ProtocolsOutsideTheListAreRefused) {
  for (const Transport& transport : kTransports) {
    // The first address.
    HttpReply file = transport.send(in_process("file:///etc/hostname"));
    EXPECT_FALSE(file.ok()) << transport.name;
    EXPECT_TRUE(file.body.empty()) << transport.name << " read a local file: " << file.body;

    // A redirect to a protocol the redirect list leaves out.
    HttpExchangeRequest https_only = in_process(first.url("/hop-here"));
    https_only.max_redirects = 5;
    https_only.redirect_protocols = "https";
    HttpReply hop = transport.send(https_only);
    EXPECT_FALSE(hop.ok()) << transport.name;
  }
  EXPECT_TRUE(seen_at(keys_at_first).empty()) << "a redirect was followed";
  auto curl_file = curl_request_text(through_curl("file:///etc/hostname"));
  EXPECT_FALSE(curl_file.ok()) << "curl read a local file: " << curl_file.value();
  CurlJsonRequest json;
  json.method = "GET";
  json.url = "file:///etc/hostname";
  EXPECT_FALSE(curl_json_request(json).ok());
}

TEST_F(HttpPolicy, RedirectsAreFollowedOnlyWhenAsked) {
  for (const Transport& transport : kTransports) {
    HttpReply kept = transport.send(in_process(first.url("/hop-here")));
    ASSERT_TRUE(kept.ok()) << transport.name << ": " << kept.failure_detail;
    EXPECT_EQ(kept.status, 302) << transport.name;

    HttpExchangeRequest follow = in_process(first.url("/hop-here"));
    follow.max_redirects = 5;
    HttpReply followed = transport.send(follow);
    ASSERT_TRUE(followed.ok()) << transport.name << ": " << followed.failure_detail;
    EXPECT_EQ(followed.status, 200) << transport.name;
    EXPECT_EQ(followed.body, R"({"who":"here"})") << transport.name;
  }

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
  for (const Transport& transport : kTransports) {
    for (const char* path : {"/hop-here", "/hop-away"}) {
      HttpExchangeRequest request = in_process(first.url(path));
      request.max_redirects = 5;
      request.bearer_key = std::string("k-") + transport.name;
      HttpReply reply = transport.send(request);
      ASSERT_TRUE(reply.ok()) << transport.name << ": " << reply.failure_detail;
      EXPECT_EQ(reply.status, 200) << transport.name << " " << path;
    }
    // A key meant for another origin is not sent to this one.
    HttpExchangeRequest elsewhere = in_process(first.url("/who"));
    elsewhere.bearer_key = "k-for-other";
    elsewhere.key_origin = other.url("/");
    ASSERT_TRUE(transport.send(elsewhere).ok()) << transport.name;
  }
  CurlTextRequest text = through_curl(first.url("/hop-away"));
  text.bearer_key = "k-text";
  ASSERT_TRUE(curl_request_text(text).ok());
  EXPECT_EQ(seen_at(keys_at_first), (std::vector<std::string>{"Bearer k-in process", "", "Bearer k-curl", ""}));
  EXPECT_EQ(seen_at(keys_at_other), (std::vector<std::string>{"", "", ""}));
}

TEST_F(HttpPolicy, AReplyPastItsCapIsRefused) {
  for (const char* path : {"/big", "/endless"}) {
    for (const Transport& transport : kTransports) {
      HttpExchangeRequest request = in_process(first.url(path));
      request.max_reply_bytes = 16 * 1024;
      HttpReply reply = transport.send(request);
      EXPECT_EQ(reply.failure, HttpFailure::kOverCap) << transport.name << " " << path << ": " << reply.failure_detail;
      EXPECT_TRUE(reply.body.empty()) << transport.name << " " << path;
    }

    CurlJsonRequest json;
    json.method = "GET";
    json.url = first.url(path);
    json.max_reply_bytes = 16 * 1024;
    // Refused by curl itself (an announced size) or by the output limit.
    EXPECT_FALSE(curl_json_request(json).ok()) << path;
  }
  // Within the cap the body arrives whole.
  for (const Transport& transport : kTransports) {
    HttpReply whole = transport.send(in_process(first.url("/big")));
    ASSERT_TRUE(whole.ok()) << transport.name << ": " << whole.failure_detail;
    EXPECT_EQ(whole.body.size(), 64u * 1024u) << transport.name;
  }
}

TEST_F(HttpPolicy, AStopEndsAStalledOrEndlessBody) {
  for (const char* path : {"/stalled", "/endless"}) {
    for (const Transport& transport : kTransports) {
      body_started = false;
      HttpReply flagged = stopped_midway([&](const std::atomic<bool>* stop) {
        HttpExchangeRequest request = in_process(first.url(path));
        request.max_reply_bytes = SIZE_MAX;
        request.cancel = stop;
        return transport.send(request);
      });
      EXPECT_EQ(flagged.failure, HttpFailure::kCancelled)
          << transport.name << " " << path << ": " << flagged.failure_detail;

      // The stop flag of the calling thread's work, without the request's own.
      body_started = false;
      HttpReply scoped = stopped_midway([&](const std::atomic<bool>*) {
        HttpExchangeRequest request = in_process(first.url(path));
        request.max_reply_bytes = SIZE_MAX;
        return transport.send(request);
      });
      EXPECT_EQ(scoped.failure, HttpFailure::kCancelled)
          << transport.name << " " << path << ": " << scoped.failure_detail;
    }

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
