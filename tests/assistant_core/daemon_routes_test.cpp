// The daemon on a real socket on 127.0.0.1 (port 0): the token, origins,
// browser IPC, the local groups, framing refusals, many and slow clients,
// the webhooks with the scripted model and a fake Feishu open platform.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "assistant_core/assistant_daemon_status.h"
#include "assistant_core/assistant_state_access.h"
#include "assistant_core/daemon_listener.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/dispatch.h"
#include "support/fake_provider.h"
#include "support/loopback_server.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/raw_http_client.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;
using testing::http_request;
using testing::raw_request;
using testing::RawReply;

Json signed_in_settings(const FakeProvider& provider) {
  Json source{{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "official-chat"}};
  return Json{{"ai_sources_json", Json::array({source}).dump()},
              {"default_ai_source_id", "zarvo_official_auto"},
              {"zarvo_official_base_url", provider.origin()},
              {"zarvo_auth_session_json", Json{{"accessToken", "at"}, {"apiKey", "sk-gen"}}.dump()}};
}

class DaemonRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, settings());
    auto started = start_with(Json{{"port", 0}});
    ASSERT_TRUE(started.ok()) << started.error();
    auto info = assistant_listener_info(*state);
    ASSERT_TRUE(info.has_value());
    port = static_cast<int>(info->port);
    token = daemon_access_token(*state).value();
  }
  void TearDown() override {
    if (state) (void)stop_assistant_daemon(*state);
  }
  virtual Json settings() { return signed_in_settings(provider); }
  Result<Json> start_with(const Json& config) { return dispatch_ipc_channel(*state, "assistant:daemon-start", config); }
  std::map<std::string, std::string> auth() const { return {{"Authorization", "Bearer " + token}}; }
  RawReply invoke(const std::string& channel, const Json& payload = nullptr,
                  std::map<std::string, std::string> headers = {}) {
    headers.merge(auth());
    return raw_request(port,
                       http_request("POST", "/api/ipc/invoke",
                                    json_compact_text(Json{{"channel", channel}, {"payload", payload}}), headers));
  }

  testing::TempEnv env;
  testing::LoopbackOnlyRequests loopback_only;
  FakeProvider provider;
  std::unique_ptr<AppState> state;
  int port = 0;
  std::string token;
};

TEST_F(DaemonRoutes, TokenFileIsPrivateAndRequiredButForHealth) {
  struct stat info {};
  ASSERT_EQ(::stat((env.app_data() / "assistant-daemon.token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(token.size(), 64u);

  RawReply health = raw_request(port, http_request("GET", "/api/ipc/health?x=1#top"));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.json(), (Json{{"success", true}}));
  EXPECT_EQ(health.headers["connection"], "close");

  RawReply refused = raw_request(port, http_request("POST", "/api/ipc/invoke", R"({"channel":"app:get-version"})"));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.json(), (Json{{"error", "assistant daemon token required"}, {"success", false}}));
  RawReply wrong = raw_request(port, http_request("POST", "/api/ipc/invoke", R"({"channel":"app:get-version"})",
                                                  {{"Authorization", "Bearer " + std::string(64, '0')}}));
  EXPECT_EQ(wrong.status, 401);

  RawReply version = invoke("  app:get-version  ");
  EXPECT_EQ(version.status, 200) << version.body;
  RawReply by_header = raw_request(port, http_request("POST", "/api/ipc/invoke", R"({"channel":"app:get-version"})",
                                                      {{"X-Auth-Token", token}}));
  EXPECT_EQ(by_header.status, 200);
  // The token channels are the window's alone.
  RawReply hidden = invoke("assistant:daemon-get-token");
  EXPECT_EQ(hidden.status, 400);
  EXPECT_EQ(hidden.json()["error"], "Zarvo host does not recognize channel `assistant:daemon-get-token`.");
}

TEST_F(DaemonRoutes, ARotatedTokenRevokesTheOldOneAtOnce) {
  auto rotated = dispatch_ipc_channel(*state, "assistant:daemon-rotate-token", nullptr);
  ASSERT_TRUE(rotated.ok()) << rotated.error();
  std::string fresh = (*rotated)["token"];
  EXPECT_NE(fresh, token);
  EXPECT_EQ(daemon_access_token(*state).value(), fresh);
  std::string body = R"({"channel":"app:get-version"})";
  EXPECT_EQ(raw_request(port, http_request("POST", "/api/ipc/invoke", body, auth())).status, 401);
  EXPECT_EQ(raw_request(port, http_request("POST", "/api/ipc/invoke", body, {{"X-Auth-Token", fresh}})).status, 200);
}

TEST_F(DaemonRoutes, OriginsAndCrossOriginHeaders) {
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {{{"Origin", "null"}}, 403},
      {{{"Origin", "http://localhost:5173"}}, 200},
      {{{"Origin", "http://192.168.1.20"}}, 403},
      {{{"Origin", "  "}, {"Referer", "http://evil.example/"}}, 200},
      {{{"Referer", "https://127.0.0.1/any/path"}}, 200},
      {{{"Referer", "file:///tmp/x.html"}}, 403},
      {{{"Referer", "not a url"}}, 403},
      {{{"Origin", "http://[::1]:8080"}}, 200},
  };
  for (const auto& c : cases) {
    RawReply reply = invoke("app:get-version", nullptr, c.headers);
    EXPECT_EQ(reply.status, c.status) << json_compact_text(Json(c.headers));
    if (c.status == 403) {
      EXPECT_EQ(reply.json()["error"], "Browser IPC only accepts same-device localhost pages");
    }
  }
  RawReply echoed = invoke("app:get-version", nullptr, {{"Origin", "http://localhost:5173"}});
  EXPECT_EQ(echoed.headers["access-control-allow-origin"], "http://localhost:5173");
  EXPECT_EQ(echoed.headers["vary"], "Origin");
  RawReply plain = invoke("app:get-version");
  EXPECT_EQ(plain.headers.count("access-control-allow-origin"), 0u);
  RawReply preflight =
      raw_request(port, http_request("OPTIONS", "/api/ipc/invoke", "", {{"Origin", "http://localhost:5173"}}));
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers["access-control-allow-methods"], "GET, POST, OPTIONS");
}

// The capture plug-in posts from its extension's own origin: with the
// token it reaches the knowledge and accounts routes (their preflight names
// it), never the channel routes; a web page stays refused and no token is
// still 401.
TEST_F(DaemonRoutes, ExtensionOriginsReachThePluginRoutesWithTheToken) {
  const std::string chrome = "chrome-extension://abcdefghijklmnopabcdefghijklmnop";
  const std::string firefox = "moz-extension://0f8e7b8c-3c1d-4a57-9e2b-6d1f0a9c4b21";
  struct Case {
    std::string method, target, body, origin;
    bool with_token;
    int status;
    bool echoed;
  } cases[] = {
      {"GET", "/api/knowledge/health", "", chrome, true, 200, true},
      {"GET", "/api/knowledge", "", firefox, true, 200, true},
      {"POST", "/api/knowledge/entries", "[1]", chrome, true, 400, true},
      {"GET", "/api/knowledge/brand-workspace", "", firefox, true, 200, true},
      {"POST", "/api/accounts/import-sessions", "{}", chrome, true, 400, true},
      {"GET", "/api/accounts/health", "", firefox, true, 200, true},
      {"OPTIONS", "/api/knowledge/entries", "", chrome, false, 204, true},
      {"OPTIONS", "/api/knowledge/brand-workspace/product-captures", "", firefox, false, 204, true},
      {"OPTIONS", "/api/accounts/import-sessions", "", chrome, false, 204, true},
      // The plug-in can read that it needs the token.
      {"GET", "/api/knowledge/health", "", chrome, false, 401, true},
      {"POST", "/api/accounts/import-sessions", "{}", firefox, false, 401, true},
      {"GET", "/api/knowledge/health", "", "https://shop.example", true, 403, false},
      {"OPTIONS", "/api/knowledge/entries", "", "https://shop.example", false, 204, false},
      {"GET", "/api/knowledge/health", "", "chrome-extension://shop.example", true, 403, false},
      {"GET", "/api/knowledge/health", "", chrome + "/page.html", true, 403, false},
      {"GET", "/api/accounts/health", "", "moz-extension://not-a-uuid", true, 403, false},
      {"GET", "/api/accounts/health", "", "null", true, 403, false},
      {"POST", "/api/ipc/invoke", R"({"channel":"app:get-version"})", chrome, true, 403, false},
      {"OPTIONS", "/api/ipc/invoke", "", firefox, false, 204, false},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers{{"Origin", c.origin}};
    if (c.with_token) headers.merge(auth());
    RawReply reply = raw_request(port, http_request(c.method, c.target, c.body, headers));
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << c.origin << " " << reply.body;
    EXPECT_EQ(reply.headers.count("access-control-allow-origin"), c.echoed ? 1u : 0u) << c.target << " " << c.origin;
    if (c.echoed) {
      EXPECT_EQ(reply.headers["access-control-allow-origin"], c.origin) << c.target;
    }
  }
}

TEST_F(DaemonRoutes, BrowserIpcAndLocalGroupAnswers) {
  struct Case {
    std::string method, target, body;
    int status;
    Json expected;
  } cases[] = {
      {"GET", "/api/ipc/invoke", "", 404,
       Json{{"error", "Browser IPC route not found"}, {"path", "/api/ipc/invoke"}, {"success", false}}},
      {"POST", "/api/ipc/invoke", "{", 400, nullptr},
      {"POST", "/api/ipc/invoke", R"({"channel": 5})", 400,
       Json{{"error", "browser IPC request 缺少 channel"}, {"success", false}}},
      {"POST", "/api/ipc/invoke", R"({"channel": "no:such"})", 400,
       Json{{"error", "Zarvo host does not recognize channel `no:such`."}, {"success", false}}},
      {"POST", "/api/ipc/send", R"({"channel": "chat:confirm-tool", "payload": {}})", 403,
       Json{{"error", "审批只能由用户在应用窗口中处理"}, {"success", false}}},
      {"POST", "/api/ipc/send", R"({"channel": "ai:confirm-tool", "payload": {}})", 403,
       Json{{"error", "审批只能由用户在应用窗口中处理"}, {"success", false}}},
      {"POST", "/api/ipc/send", R"({"channel": "debug:ui-log", "payload": {"scope": "t"}})", 200,
       Json{{"success", true}}},
      {"POST", "/api/accounts/import-sessions", "{}", 400, Json{{"error", "平台标识无效"}, {"success", false}}},
      {"OPTIONS", "/api/accounts/import-sessions", "", 204, nullptr},
      {"DELETE", "/api/knowledge/brand-workspace/x/", "", 404,
       Json{{"error", "Brand workspace route not found"}, {"path", "brand-workspace/x"}, {"success", false}}},
      {"DELETE", "/api/knowledge/entries", "", 404,
       Json{{"basePath", "/api/knowledge"},
            {"error", "Knowledge API route not found"},
            {"path", "/api/knowledge/entries"},
            {"success", false}}},
      {"OPTIONS", "/api/knowledge/brand-workspace", "", 204, nullptr},
  };
  for (const auto& c : cases) {
    RawReply reply = raw_request(port, http_request(c.method, c.target, c.body, auth()));
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << reply.body;
    if (!c.expected.is_null()) {
      EXPECT_EQ(reply.json(), c.expected) << c.target;
    }
  }
  RawReply entry = raw_request(port, http_request("POST", "/api/knowledge/entries", "[1]", auth()));
  EXPECT_EQ(entry.status, 400);
  EXPECT_EQ(entry.json()["error"].get<std::string>().rfind("knowledge entry request 无法解析: ", 0), 0u) << entry.body;
  RawReply knowledgebase = raw_request(port, http_request("GET", "/api/knowledgebase", "", auth()));
  EXPECT_EQ(knowledgebase.json()["routeKind"], "generic");
  RawReply unparsable = raw_request(port, http_request("POST", "/api/ipc/invoke", "{", auth()));
  EXPECT_EQ(unparsable.json()["error"].get<std::string>().rfind("browser IPC request 无法解析: ", 0), 0u);
}

// Only the chat channels are sent; any other channel sent is answered
// exactly as invoked, so a channel that does not exist is never a success.
TEST_F(DaemonRoutes, ASentChannelOtherThanChatIsAnsweredAsInvoked) {
  for (std::string channel : {"file:keep-chosen", "assistant:daemon-get-token", "assistant:daemon-rotate-token",
                              "no:such", "app:get-version"}) {
    std::string body = json_compact_text(Json{{"channel", channel}, {"payload", Json::object()}});
    RawReply sent = raw_request(port, http_request("POST", "/api/ipc/send", body, auth()));
    RawReply invoked = raw_request(port, http_request("POST", "/api/ipc/invoke", body, auth()));
    EXPECT_EQ(sent.status, invoked.status) << channel << " " << sent.body;
    EXPECT_EQ(sent.json(), invoked.json()) << channel;
    EXPECT_NE(sent.json(), (Json{{"success", true}})) << channel;
  }
  EXPECT_EQ(daemon_access_token(*state).value(), token);
}

TEST_F(DaemonRoutes, UnreadableRequestsAreAnswered400) {
  RawReply big = raw_request(port, "POST / HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n");
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(big.json()["error"], "HTTP body 超过限制: 16777217 > 16777216");
  RawReply cut = raw_request(port, "POST / HTTP/1.1\r\nAuthorization: Bearer " + token +
                                       "\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'a'));
  EXPECT_EQ(cut.json()["error"], "HTTP request body 不完整: expected 100 bytes, got 40");
  RawReply bad_utf8 = raw_request(port, http_request("POST", "/hooks/x", "\xff\xfe", auth()));
  EXPECT_EQ(bad_utf8.status, 400);
}

TEST_F(DaemonRoutes, ClientsWithoutTheTokenNeverLockOutThoseWithIt) {
  // 300 clients connect and say nothing; 16 announce the largest body each
  // without the token, and send none of it.
  std::vector<int> hostile;
  for (int i = 0; i < 300; ++i) {
    int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    hostile.push_back(fd);
  }
  for (int i = 0; i < 16; ++i) {
    int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    testing::send_all(fd, std::string("POST ") + (i % 2 ? "/hooks/channel/relay" : "/api/ipc/invoke") +
                              " HTTP/1.1\r\nContent-Length: 16777216\r\n\r\n");
    hostile.push_back(fd);
  }
  // While they hold their connections, every call with the token is answered.
  const std::string version = http_request("POST", "/api/ipc/invoke", R"({"channel":"app:get-version"})", auth());
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 20; ++i) {
    auto started = std::chrono::steady_clock::now();
    int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    testing::send_all(fd, version);
    ::shutdown(fd, SHUT_WR);
    RawReply reply = testing::read_reply(fd, std::chrono::seconds(8));
    ::close(fd);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - started);
    ASSERT_EQ(reply.status, 200) << "call " << i << ": " << reply.body;
    EXPECT_TRUE(reply.json().is_string()) << reply.body;
  }
  RecordProperty("slowest_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
  for (int fd : hostile) ::close(fd);
}

TEST_F(DaemonRoutes, ABurstOfClientsWithTheTokenIsAllAnsweredBesideIdleOnes) {
  // 300 clients connect and say nothing…
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // …then 200 with the token connect at once, and only then send.
  std::vector<int> burst;
  for (int i = 0; i < 200; ++i) {
    int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0) << "connection " << i;
    burst.push_back(fd);
  }
  const std::string version = http_request("POST", "/api/ipc/invoke", R"({"channel":"app:get-version"})", auth());
  for (int fd : burst) testing::send_all(fd, version);
  size_t answered = 0;
  for (int fd : burst) {
    RawReply reply = testing::read_reply(fd, std::chrono::seconds(20));
    answered += reply.status == 200 && reply.json().is_string();
    ::close(fd);
  }
  EXPECT_EQ(answered, burst.size());
  for (int fd : idle) ::close(fd);
}

TEST_F(DaemonRoutes, ABodyThatStallsEndsAtItsReadTimeOut) {
  // The token on the head, then ten of the hundred announced bytes.
  int fd = testing::connect_loopback(port);
  ASSERT_GE(fd, 0);
  testing::send_all(fd, "POST /api/ipc/invoke HTTP/1.1\r\nAuthorization: Bearer " + token +
                            "\r\nContent-Length: 100\r\n\r\n{\"channel\"");
  RawReply reply = testing::read_reply(fd, std::chrono::seconds(20));
  ::close(fd);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json()["error"], "HTTP request body 读取超时: expected 100 bytes, got 10") << reply.body;
  EXPECT_EQ(DaemonListenerLimits{}.body_deadline, std::chrono::seconds(10));
}

TEST_F(DaemonRoutes, ManyClientsAtOnceAndASlowOneNeverDelaysHealth) {
  // A turn whose model reply the test holds, so its client waits for as long
  // as the test needs…
  std::promise<void> release;
  FakeReply held = testing::openai_text_reply("held reply");
  held.held = release.get_future().share();
  provider.script({held});
  // Read without the usual bound: the turn waits for as long as the test
  // holds its reply (the model's stall limit, minutes, ends it at worst).
  auto turn = std::async(std::launch::async, [this] {
    int fd = testing::connect_loopback(port);
    if (fd < 0) return RawReply{};
    testing::send_all(fd, http_request("POST", "/hooks/channel/relay", R"({"text":"wait"})", auth()));
    ::shutdown(fd, SHUT_WR);
    RawReply reply = testing::read_reply(fd, std::chrono::minutes(10));
    ::close(fd);
    return reply;
  });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       provider.request_count() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(provider.request_count(), 1u);
  // …and a client that sends one byte and holds its connection.
  int slow = testing::connect_loopback(port);
  ASSERT_GE(slow, 0);
  testing::send_all(slow, "G");
  std::vector<std::future<int>> replies;
  for (int i = 0; i < 200; ++i) {
    replies.push_back(std::async(std::launch::async,
                                 [this] { return raw_request(port, http_request("GET", "/api/ipc/health")).status; }));
  }
  for (auto& reply : replies) EXPECT_EQ(reply.get(), 200);
  // Every other client was answered while the held turn still waits.
  EXPECT_EQ(turn.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  RawReply answered = turn.get();
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(answered.json()["result"]["reply"], "held reply") << answered.body;
  ::close(slow);
}

TEST_F(DaemonRoutes, RelayTurnAndGenericPathNeedTheToken) {
  provider.script({testing::openai_text_reply("relay reply")});
  RawReply refused = raw_request(port, http_request("POST", "/hooks/channel/relay", R"({"text":"hello"})"));
  EXPECT_EQ(refused.status, 401);
  RawReply reply =
      raw_request(port, http_request("POST", "/hooks/channel/relay/?q=1", R"({"text":"  hello  "})", auth()));
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  EXPECT_EQ(body["routeKind"], "relay");
  EXPECT_EQ(body["path"], "/hooks/channel/relay/?q=1");
  EXPECT_EQ(body["endpoint"], "POST /hooks/channel/relay/?q=1 HTTP/1.1");
  EXPECT_EQ(body["result"]["reply"], "relay reply");
  EXPECT_EQ(body["result"]["sessionId"], "assistant-session:relay");
  EXPECT_TRUE(body["result"]["delivery"].is_null());

  RawReply blank =
      raw_request(port, http_request("POST", "/hooks/channel/relay", R"({"text":"  ","message":"hi"})", auth()));
  EXPECT_EQ(blank.json()["result"],
            (Json{{"message", "No actionable text found in request body."}, {"routeKind", "relay"}, {"success", true}}));
  RawReply generic = raw_request(port, http_request("POST", "/hooks/feishu/events", "not json", auth()));
  EXPECT_EQ(generic.json()["routeKind"], "generic");
  EXPECT_EQ(generic.json()["result"]["message"], "No actionable text found in request body.");
}

TEST_F(DaemonRoutes, AStopDuringATurnLetsItAnswerFirst) {
  FakeReply slow = testing::openai_text_reply("slow reply");
  slow.chunk_delay = std::chrono::milliseconds(300);
  provider.script({slow});
  auto turn = std::async(std::launch::async, [this] {
    return raw_request(port, http_request("POST", "/hooks/channel/relay", R"({"text":"wait"})", auth()));
  });
  for (int i = 0; i < 200 && provider.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto stopped = stop_assistant_daemon(*state);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_FALSE(assistant_listener_info(*state).has_value());
  RawReply reply = turn.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json()["result"]["reply"], "slow reply") << reply.body;
  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 0);
}

// The daemon does not stop itself for a caller of its own route; the
// window's stop ends the listener.
TEST_F(DaemonRoutes, AStopThroughItsOwnRouteIsRefusedAndTheWindowsStopEndsTheListener) {
  RawReply refused = invoke("assistant:daemon-stop");
  ASSERT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(refused.json()["error"], "审批只能由用户在应用窗口中处理");
  EXPECT_TRUE(assistant_listener_info(*state).has_value());
  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 200);
  auto stopped = stop_assistant_daemon(*state);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(stopped.value()["lastError"], "Torvane assistant daemon stopped.");
  EXPECT_FALSE(stopped.value()["listening"].get<bool>());
  EXPECT_FALSE(assistant_listener_info(*state).has_value());
  int health = 200;
  for (int i = 0; i < 100 && health != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    health = raw_request(port, http_request("GET", "/api/ipc/health")).status;
  }
  EXPECT_EQ(health, 0);
  // It starts again, on the same port too.
  auto again = start_with(Json{{"port", port}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(raw_request(port, http_request("GET", "/api/ipc/health")).status, 200);
}

TEST_F(DaemonRoutes, TurnsOfOneWebhookKindRunOneAtATime) {
  auto has_text = [this](const std::string& text) {
    for (const auto& request : provider.requests())
      if (request.body.find(text) != std::string::npos) return true;
    return false;
  };
  FakeReply slow = testing::openai_text_reply("first reply");
  slow.chunk_delay = std::chrono::milliseconds(300);
  provider.script({slow, testing::openai_text_reply("second reply")});
  auto post = [this](const std::string& text) {
    return std::async(std::launch::async, [this, text] {
      return raw_request(port,
                         http_request("POST", "/hooks/channel/relay", json_compact_text(Json{{"text", text}}), auth()));
    });
  };
  auto first = post("message-one");
  for (int i = 0; i < 300 && !has_text("message-one"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(has_text("message-one"));
  auto second = post("message-two");
  // While the first turn runs, the second waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_NE(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(has_text("message-two"));
  RawReply one = first.get();
  RawReply two = second.get();
  EXPECT_EQ(one.json()["result"]["reply"], "first reply") << one.body;
  EXPECT_EQ(two.json()["result"]["reply"], "second reply") << two.body;
  EXPECT_EQ(two.json()["result"]["sessionId"], "assistant-session:relay");
}

TEST_F(DaemonRoutes, RelayWithItsOwnTokenIsCheckedByIt) {
  Json relay{{"enabled", true}, {"authToken", "relay-secret"}};
  ASSERT_TRUE(dispatch_ipc_channel(*state, "assistant:daemon-set-config", Json{{"relay", relay}}).ok());
  struct Case {
    std::map<std::string, std::string> headers;
    bool passes;
  } cases[] = {
      {{{"Authorization", "Bearer relay-secret"}}, true},
      {{{"X-Auth-Token", "relay-secret"}}, true},
      {{{"Authorization", "bearer relay-secret"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    RawReply reply = raw_request(port, http_request("POST", "/hooks/channel/relay", R"({"nothing":1})", c.headers));
    ASSERT_EQ(reply.status, 200);
    if (c.passes) EXPECT_TRUE(reply.json()["result"]["success"].get<bool>()) << reply.body;
    else EXPECT_EQ(reply.json()["result"]["error"], "Relay auth token mismatch");
  }
}

// Settings holding credentials inside JSON: as text and as values, under
// names of every form, at several depths.
class DaemonOutsideSecrets : public DaemonRoutes {
 protected:
  Json settings() override {
    Json s = signed_in_settings(provider);
    s["zarvo_auth_api_keys_json"] = Json::array({{{"id", "k1"},
                                                  {"name", "main"},
                                                  {"apiKey", "zk-official-full-key-0123456789"},
                                                  {"key_prefix", "zk-off"},
                                                  {"key_last4", "6789"}}})
                                        .dump();
    s["tool_servers_json"] =
        Json{{"servers", Json::array({{{"name", "search"},
                                       {"env", {{"SEARCH_API_KEY", "search-key-0123456789ab"}}},
                                       {"headers", {{"Authorization", "Bearer header-0123456789ab"}}}}})}}
            .dump();
    s["notes_sync"] = Json{{"remote", {{"refresh_token", "refresh-0123456789abcd"}, {"user", "me"}}}}.dump();
    s["plugin_settings"] = Json{{"deep", Json::array({{{"client_secret", "client-0123456789abcd"}, {"limit", 5}}})}};
    s["transcription_key"] = "transcribe-0123456789ab";
    return s;
  }
};

// The value at `pointer` inside the setting (parsed when it is JSON text).
Json inside_setting(const Json& settings, const std::string& key, const std::string& pointer) {
  Json value = settings.value(key, Json());
  if (value.is_string()) {
    if (pointer.empty()) return value;
    value = Json::parse(value.get<std::string>());
  }
  Json::json_pointer at(pointer);
  return value.contains(at) ? value.at(at) : Json();
}

TEST_F(DaemonOutsideSecrets, EveryKeyInsideJsonSettingsIsMaskedAndComesBackUnchanged) {
  struct Case {
    std::string key, pointer, secret;
  } cases[] = {
      {"zarvo_auth_api_keys_json", "/0/apiKey", "zk-official-full-key-0123456789"},
      {"tool_servers_json", "/servers/0/env/SEARCH_API_KEY", "search-key-0123456789ab"},
      {"tool_servers_json", "/servers/0/headers/Authorization", "Bearer header-0123456789ab"},
      {"notes_sync", "/remote/refresh_token", "refresh-0123456789abcd"},
      {"plugin_settings", "/deep/0/client_secret", "client-0123456789abcd"},
      {"transcription_key", "", "transcribe-0123456789ab"},
  };
  RawReply outside = invoke("db:get-settings");
  ASSERT_EQ(outside.status, 200) << outside.body;
  Json window = dispatch_ipc_channel(*state, "db:get-settings", nullptr).value();
  for (const Case& c : cases) {
    EXPECT_EQ(inside_setting(window, c.key, c.pointer), c.secret) << c.key << c.pointer;
    EXPECT_EQ(inside_setting(outside.json(), c.key, c.pointer), "********" + c.secret.substr(c.secret.size() - 4))
        << c.key << c.pointer;
    EXPECT_EQ(outside.body.find(c.secret), std::string::npos) << c.secret;
  }
  // What is no credential stays as it is.
  EXPECT_EQ(inside_setting(outside.json(), "zarvo_auth_api_keys_json", "/0/key_prefix"), "zk-off");
  EXPECT_EQ(inside_setting(outside.json(), "zarvo_auth_api_keys_json", "/0/name"), "main");
  EXPECT_EQ(inside_setting(outside.json(), "notes_sync", "/remote/user"), "me");
  EXPECT_EQ(inside_setting(outside.json(), "plugin_settings", "/deep/0/limit"), 5);

  // The outside caller saves what it was shown: every stored key stays.
  Json back = Json::object();
  for (const Case& c : cases) back[c.key] = outside.json()[c.key];
  RawReply saved = invoke("db:save-settings", back);
  ASSERT_EQ(saved.status, 200) << saved.body;
  Json after = dispatch_ipc_channel(*state, "db:get-settings", nullptr).value();
  for (const Case& c : cases) EXPECT_EQ(inside_setting(after, c.key, c.pointer), c.secret) << c.key << c.pointer;
}

// A fake Feishu open platform: a tenant token, then the message send.
class DaemonFeishu : public DaemonRoutes {
 protected:
  void SetUp() override {
    feishu.Post("/open-apis/auth/v3/tenant_access_token/internal", [this](const httplib::Request& req,
                                                                          httplib::Response& res) {
      token_bodies.push_back(req.body);
      res.set_content(json_compact_text(Json{{"code", 0}, {"tenant_access_token", "tenant-1"}}), "application/json");
    });
    feishu.Post("/open-apis/im/v1/messages", [this](const httplib::Request& req, httplib::Response& res) {
      send_bodies.push_back(req.body);
      send_auth.push_back(req.get_header_value("Authorization"));
      receive_types.push_back(req.get_param_value("receive_id_type"));
      res.set_content(json_compact_text(Json{{"code", send_code}, {"msg", "bad"}, {"data", {{"message_id", "om_1"}}}}),
                      "application/json");
    });
    feishu_port = testing::serve_on_loopback(feishu, feishu_thread);
    DaemonRoutes::SetUp();
  }
  void TearDown() override {
    DaemonRoutes::TearDown();
    feishu.stop();
    feishu_thread.join();
  }
  Json settings() override {
    Json s = signed_in_settings(provider);
    s["assistant_feishu_base_url"] = "http://127.0.0.1:" + std::to_string(feishu_port);
    return s;
  }
  RawReply post_event(const Json& event) {
    return raw_request(port, http_request("POST", "/hooks/feishu/events", json_compact_text(event)));
  }

  httplib::Server feishu;
  std::thread feishu_thread;
  int feishu_port = 0;
  int send_code = 0;
  std::vector<std::string> token_bodies, send_bodies, send_auth, receive_types;
};

TEST_F(DaemonFeishu, VerificationEncryptionTurnAndDelivery) {
  Json config{{"enabled", true},
              {"appId", "cli_1"},
              {"appSecret", "app-secret-1"},
              {"verificationToken", "verify-1"},
              {"replyUsingChatId", false}};
  ASSERT_TRUE(dispatch_ipc_channel(*state, "assistant:daemon-set-config", Json{{"feishu", config}}).ok());

  RawReply challenge = post_event(Json{{"type", "url_verification"}, {"challenge", "c-1"}, {"token", "verify-1"}});
  EXPECT_EQ(challenge.json(), (Json{{"challenge", "c-1"}}));
  RawReply mismatch = post_event(Json{{"type", "url_verification"}, {"challenge", "c-1"}, {"token", "x"}});
  EXPECT_EQ(mismatch.json()["result"]["error"], "Feishu verification token mismatch");
  RawReply encrypted = post_event(Json{{"encrypt", "..."}, {"token", "x"}});
  EXPECT_EQ(encrypted.json()["result"]["error"], "Feishu 加密事件当前未实现解密，请先关闭 encrypt 或改走明文校验");

  provider.script({testing::openai_text_reply("feishu reply")});
  Json event{{"token", "verify-1"},
             {"event", {{"message", {{"chat_id", "oc_1"}, {"content", R"({"text":"  hi there "})"}}}}}};
  RawReply turned = post_event(event);
  ASSERT_EQ(turned.status, 200);
  Json result = turned.json()["result"];
  EXPECT_EQ(result["reply"], "feishu reply") << turned.body;
  EXPECT_EQ(result["sessionId"], "assistant-session:feishu");
  EXPECT_EQ(result["delivery"], (Json{{"messageId", "om_1"}, {"receiveId", "oc_1"}, {"receiveIdType", "chat_id"}}));
  ASSERT_EQ(send_bodies.size(), 1u);
  EXPECT_EQ(send_auth[0], "Bearer tenant-1");
  EXPECT_EQ(receive_types[0], "chat_id");
  EXPECT_EQ(Json::parse(send_bodies[0])["content"], R"({"text":"feishu reply"})");
  EXPECT_EQ(Json::parse(token_bodies[0]), (Json{{"app_id", "cli_1"}, {"app_secret", "app-secret-1"}}));

  send_code = 99;
  provider.script({testing::openai_text_reply("again")});
  RawReply refused = post_event(event);
  EXPECT_EQ(refused.json()["result"]["error"], "Feishu send message error 99: bad");
}

TEST_F(DaemonFeishu, OnlyAnHttpsOrThisMachinesOwnHttpAddressIsCalled) {
  Json config{{"enabled", true}, {"appId", "cli_1"}, {"appSecret", "app-secret-1"}, {"verificationToken", "v"}};
  ASSERT_TRUE(dispatch_ipc_channel(*state, "assistant:daemon-set-config", Json{{"feishu", config}}).ok());
  Json event{{"token", "v"}, {"event", {{"message", {{"chat_id", "oc_1"}, {"content", R"({"text":"hi"})"}}}}}};
  const std::string refused[] = {
      "http://open.feishu.cn",
      "http://localhost:" + std::to_string(feishu_port),
      "http://127.0.0.1.example.invalid",
      "http://127.0.0.1:" + std::to_string(feishu_port) + "@example.invalid",
      "http://127.0.0.1:@example.invalid",
      "ftp://127.0.0.1",
  };
  for (const std::string& base : refused) {
    ASSERT_TRUE(change_app_settings(*state, [&](Json& settings, bool&) -> Result<Json> {
                  settings["assistant_feishu_base_url"] = base;
                  return Json();
                }).ok());
    provider.script({testing::openai_text_reply("reply")});
    RawReply reply = post_event(event);
    EXPECT_EQ(reply.json()["result"]["error"], "assistant_feishu_base_url must be an https address: " + base)
        << reply.body;
  }
  EXPECT_TRUE(token_bodies.empty());
  // This machine's own address with a port (and a closing slash) is called.
  ASSERT_TRUE(change_app_settings(*state, [&](Json& settings, bool&) -> Result<Json> {
                settings["assistant_feishu_base_url"] = "http://127.0.0.1:" + std::to_string(feishu_port) + "/";
                return Json();
              }).ok());
  provider.script({testing::openai_text_reply("reply")});
  RawReply reply = post_event(event);
  EXPECT_TRUE(reply.json()["result"]["success"].get<bool>()) << reply.body;
  EXPECT_EQ(token_bodies.size(), 1u);
}

}  // namespace
}  // namespace zarvo
