// A turn a local program starts runs on one of the person's configured
// models: the address, key and protocol of a "modelConfig" it sends with
// "chat:send-message" (to "/api/ipc/send") or "session-bridge:send-message"
// (to "/api/ipc/invoke") are dropped, so a listener on 127.0.0.1 named there
// gets nothing (no turn with the person's memories in its prompt, no title)
// and the configured model answers; a model name none of the person's
// routes has is dropped as well. The window's own turn may still name one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "json/json_write.h"
#include <httplib.h>

#include <atomic>

#include "support/loopback_server.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;

// A server on 127.0.0.1 that counts every request it gets, of any method and
// path, and answers none of them as a model would.
class AnyRequestListener {
 public:
  AnyRequestListener() {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.status = 404;
      return httplib::Server::HandlerResponse::Handled;
    });
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~AnyRequestListener() {
    server_.stop();
    thread_.join();
  }
  int hits() const { return hits_.load(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> hits_{0};
  int port_ = 0;
};

enum class Road { kWindow, kDaemonSend, kDaemonBridge };

struct RoadCase {
  const char* name;
  Road road;
  bool listener_asked;
};

TEST(PayloadModelAddress, ALocalProgramNamesNoAddressForItsTurn) {
  for (const RoadCase c : {RoadCase{"/api/ipc/send chat:send-message", Road::kDaemonSend, false},
                           RoadCase{"/api/ipc/invoke session-bridge:send-message", Road::kDaemonBridge, false},
                           RoadCase{"window", Road::kWindow, true}}) {
    SCOPED_TRACE(c.name);
    const AnyRequestListener listener;
    FakeProvider provider;
    provider.script({testing::openai_text_reply("配置的模型回答了。"),
                     testing::FakeReply::json(testing::openai_json_answer("{\"title\":\"问候\"}"))});
    testing::DaemonProgram p(ZARVO_PROGRAM, [&](const testing::TempEnv& env) {
      testing::write_official_chat_store(env, provider,
                                         [](AppStore& store) { testing::enable_daemon_on_any_port(store); });
    });
    ASSERT_GT(p.port, 0);
    const Json message = {{"sessionId", "s-named-model"},
                          {"message", "你好"},
                          {"modelConfig",
                           {{"baseURL", listener.url() + "v1"},
                            {"apiKey", "sk-named-by-payload-1234"},
                            {"protocol", "openai"},
                            {"modelName", "outside-model"}}}};
    if (c.road == Road::kWindow) {
      p.zarvo.call(1, "chat:send-message", message, "ipc_send");
    } else {
      const char* route = c.road == Road::kDaemonSend ? "/api/ipc/send" : "/api/ipc/invoke";
      const char* channel = c.road == Road::kDaemonSend ? "chat:send-message" : "session-bridge:send-message";
      testing::RawReply sent = testing::raw_request(
          p.port,
          testing::http_request("POST", route, json_compact_text(Json{{"channel", channel}, {"payload", message}}),
                                {{"Authorization", "Bearer " + p.token()}}));
      ASSERT_EQ(sent.status, 200) << sent.body;
    }
    // The turn reached a model: the configured one, or the address named.
    for (int i = 0; i < 2000 && provider.request_count() == 0 && listener.hits() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (c.listener_asked) {
      EXPECT_GT(listener.hits(), 0);
    } else {
      ASSERT_GT(provider.request_count(), 0u) << "the configured model was never asked";
      // A model name that is none of the person's is dropped too.
      EXPECT_EQ(provider.requests()[0].json().value("model", ""), "m");
      // The title, asked after the turn, goes the same way.
      for (int i = 0; i < 500 && provider.request_count() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(listener.hits(), 0);
      for (const auto& request : provider.requests())
        EXPECT_EQ(request.body.find("sk-named-by-payload-1234"), std::string::npos);
    }
    EXPECT_EQ(p.zarvo.finish(), 0);
  }
}

}  // namespace
}  // namespace zarvo
