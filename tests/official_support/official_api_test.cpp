// The official request operations against a real server on 127.0.0.1: the
// URL, where a credential may go, the 401 hand-off and its per-thread pause,
// the reply cap, redirects, the trace line of a failed status, and the two
// reply readers.
#include "official_support/official_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app_state/store_access.h"
#include "http_utils/http_401_handler.h"
#include "http_utils/local_server.h"
#include "official_support/official_realm.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

struct Seen {
  std::string path;
  std::string authorization;
  std::string body;
};

// Installs a 401 handler that counts its calls and answers `fresh`, and
// removes it at the end.
class CountingHandler {
 public:
  explicit CountingHandler(std::optional<std::string> fresh = std::nullopt) {
    install_http_401_handler([this, fresh](const std::string&, const std::optional<std::string>&,
                                           std::string_view) -> Result<std::optional<std::string>> {
      ++calls;
      return fresh;
    });
  }
  ~CountingHandler() { install_http_401_handler(nullptr); }
  std::atomic<int> calls{0};
};

class OfficialApi : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    auto record = [this](const httplib::Request& req) {
      std::lock_guard lock(mutex);
      seen.push_back({req.path, req.get_header_value("Authorization"), req.body});
    };
    s.Get(R"(/zarvo/v1/users/me)", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(R"({"success":true,"data":{"name":"N"}})", "application/json");
    });
    s.Post(R"(/zarvo/v1/auth/login/sms)", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(R"({"success":true,"data":{"access_token":"fresh"}})", "application/json");
    });
    s.Get(R"(/zarvo/v1/unauthorized)", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = req.get_header_value("Authorization") == "Bearer renewed" ? 200 : 401;
      res.set_content(R"({"message":"expired"})", "application/json");
    });
    s.Post(R"(/zarvo/v1/unauthorized)", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 401;
      res.set_content(R"({"message":"refresh refused"})", "application/json");
    });
    s.Get(R"(/zarvo/v1/bad)", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 400;
      res.set_content(R"({"code":"E42","message":"bad phone","refresh_token":"rt-echoed-back-value",)"
                      R"("key":"sk-plainkey-0123456789","echo":"access-token-0123456789"})",
                      "application/json");
    });
    s.Get(R"(/zarvo/v1/broken)", [record](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 500;
      res.set_content(R"({"detail":1})", "application/json");
    });
    s.Get(R"(/zarvo/v1/moved)", [record, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 302;
      res.set_header("Location", other.url("/zarvo/v1/users/me"));
      res.set_content("{}", "application/json");
    });
    other.server().Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
      ++other_requests;
      res.set_content("{}", "application/json");
    });
  }

  Json settings_with_session(const std::string& session_base) const {
    Json session = {{"accessToken", "access-token-0123456789"}, {"refreshToken", "refresh-token-0123456789"}};
    if (!session_base.empty()) session["baseUrl"] = session_base;
    return {{"zarvo_official_base_url", base()}, {"zarvo_auth_session_json", session.dump()}};
  }
  std::string base() const { return server.url(""); }
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  testing::TempEnv env;
  LocalServer server;
  LocalServer other;
  std::atomic<int> other_requests{0};
  std::mutex mutex;
  std::vector<Seen> seen;
};

TEST_F(OfficialApi, PathsJoinTheRootWithOneSlashAndNoSessionSendsNoBearer) {
  for (const std::string& address : {base(), base() + "/", base() + "/zarvo/v1/"}) {
    for (const char* path : {"/users/me", "users/me", "//users/me"}) {
      Json settings = {{"zarvo_official_base_url", address}};
      auto reply = call_official_api_authorized(settings, "GET", path);
      ASSERT_TRUE(reply.ok()) << reply.error();
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(unwrap_response_data(reply->body), (Json{{"name", "N"}}));
    }
  }
  // A session whose access token is blank sends none either.
  Json blank = {{"zarvo_official_base_url", base()}, {"zarvo_auth_session_json", R"({"accessToken":"  "})"}};
  ASSERT_TRUE(call_official_api_authorized(blank, "GET", "/users/me").ok());
  for (const Seen& s : requests()) {
    EXPECT_EQ(s.path, "/zarvo/v1/users/me");
    EXPECT_EQ(s.authorization, "");
  }
}

TEST_F(OfficialApi, TheBearerGoesOnlyToTheOriginOfTheSessionsOwnAddress) {
  struct Case {
    std::string session_base;
    bool sent;
  } cases[] = {
      {"", true},
      {base() + "/zarvo/v1", true},
      {other.url("/zarvo/v1"), false},
      {"https://api.zarvo.cn/zarvo/v1", false},
  };
  for (const auto& c : cases) {
    size_t before = requests().size();
    auto reply = call_official_api_authorized(settings_with_session(c.session_base), "GET", "/users/me");
    EXPECT_EQ(reply.ok(), c.sent) << c.session_base;
    if (!c.sent) {
      EXPECT_EQ(reply.error(), kOfficialUnsafeRootText);
      EXPECT_EQ(requests().size(), before) << "nothing may be sent for " << c.session_base;
      continue;
    }
    ASSERT_EQ(requests().size(), before + 1);
    EXPECT_EQ(requests().back().authorization, "Bearer access-token-0123456789");
  }
  // A session's refresh token in a public body is bound the same way.
  Json refresh = {{"refresh_token", "refresh-token-0123456789"}};
  auto refused = call_official_api_public(settings_with_session(other.url("")), "POST", "/auth/login/sms", refresh);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kOfficialUnsafeRootText);
  // A sign-in at a new address carries none of the old session's secrets.
  auto sign_in = call_official_api_public(settings_with_session(other.url("")), "POST", "/auth/login/sms",
                                          Json{{"phone", "13800000000"}, {"code", "123456"}});
  EXPECT_TRUE(sign_in.ok());
}

TEST_F(OfficialApi, CredentialsAndSignInBodiesAreRefusedToAnUnsafeRoot) {
  for (const char* address : {"http://192.168.1.20:8080", "http://localhost:9", "http://api.example.com"}) {
    Json settings = settings_with_session("");
    settings["zarvo_official_base_url"] = address;
    auto authorized = call_official_api_authorized(settings, "GET", "/users/me");
    ASSERT_FALSE(authorized.ok()) << address;
    EXPECT_EQ(authorized.error(), kOfficialUnsafeRootText);
    auto sign_in = call_official_api_public(Json{{"zarvo_official_base_url", address}}, "POST", "/auth/send-sms-code",
                                            Json{{"phone", "13800000000"}});
    ASSERT_FALSE(sign_in.ok()) << address;
    EXPECT_EQ(sign_in.error(), kOfficialUnsafeRootText);
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(OfficialApi, OnlyAuthorizedRequestsHandA401OverAndNotWhileThePauseLives) {
  {
    CountingHandler handler;
    auto reply = call_official_api_authorized(settings_with_session(""), "GET", "/unauthorized");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->status, 401);
    EXPECT_EQ(handler.calls, 1);

    auto public_reply = call_official_api_public_with_status(settings_with_session(""), "POST", "/unauthorized",
                                                             Json{{"refresh_token", "x"}});
    ASSERT_TRUE(public_reply.ok()) << public_reply.error();
    EXPECT_EQ(public_reply->status, 401);
    EXPECT_EQ(handler.calls, 1);

    {
      ScopedNoOfficial401Handoff outer;
      ScopedNoOfficial401Handoff nested;
      EXPECT_FALSE(official_401_handoff_allowed());
      auto paused = call_official_api_authorized(settings_with_session(""), "GET", "/unauthorized");
      ASSERT_TRUE(paused.ok());
      EXPECT_EQ(paused->status, 401);
      // The pause is this thread's: another thread still hands over.
      std::thread([&] {
        EXPECT_TRUE(official_401_handoff_allowed());
        auto elsewhere = call_official_api_authorized(settings_with_session(""), "GET", "/unauthorized");
        EXPECT_TRUE(elsewhere.ok());
      }).join();
    }
    EXPECT_EQ(handler.calls, 2);
    EXPECT_TRUE(official_401_handoff_allowed());
  }
  CountingHandler renewing(std::string("renewed"));
  auto renewed = call_official_api_authorized(settings_with_session(""), "GET", "/unauthorized");
  ASSERT_TRUE(renewed.ok());
  EXPECT_EQ(renewed->status, 200);
  EXPECT_EQ(renewing.calls, 1);
  EXPECT_EQ(requests().back().authorization, "Bearer renewed");
}

TEST_F(OfficialApi, RepliesOverTheCapAreRefusedWithOrWithoutALength) {
  const size_t over = kOfficialReplyByteLimit + 1;
  server.server().Get("/zarvo/v1/huge-sized", [over](const httplib::Request&, httplib::Response& res) {
    res.set_content("\"" + std::string(over, 'x') + "\"", "application/json");
  });
  server.server().Get("/zarvo/v1/huge-chunked", [over](const httplib::Request&, httplib::Response& res) {
    auto sent = std::make_shared<size_t>(0);
    res.set_chunked_content_provider("application/json", [sent, over](size_t, httplib::DataSink& sink) {
      std::string chunk(1 << 20, 'x');
      if (*sent == 0) chunk[0] = '"';
      *sent += chunk.size();
      sink.write(chunk.data(), chunk.size());
      if (*sent > over + (1 << 20)) sink.done();
      return true;
    });
  });
  for (const char* path : {"/huge-sized", "/huge-chunked"}) {
    auto reply = call_official_api_public(settings_with_session(""), "GET", path);
    EXPECT_FALSE(reply.ok()) << path;
  }
  server.server().Get("/zarvo/v1/large", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"data\":\"" + std::string(1 << 20, 'y') + "\"}", "application/json");
  });
  auto fits = call_official_api_public(settings_with_session(""), "GET", "/large");
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ((*fits)["data"].get<std::string>().size(), size_t(1) << 20);
}

TEST_F(OfficialApi, ARedirectIsAnswerNotFollowed) {
  auto reply = call_official_api_authorized(settings_with_session(""), "GET", "/moved");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 302);
  EXPECT_EQ(other_requests, 0);
}

TEST_F(OfficialApi, AFailedStatusIsTracedWithTheSessionsSecretsMasked) {
  auto state = testing::make_test_app_state(env, Json::object());
  auto store = published_store_handle();
  ASSERT_TRUE(store);
  auto debug_lines = [&] {
    std::vector<std::string> lines;
    edit_store_cell(*store, [&](AppStore& s) { lines = store_list<std::string>(s); });
    return lines;
  };
  edit_store_cell(*store, [](AppStore& s) {
    store_settings(s)["debug_log_enabled"] = true;
    store_list<std::string>(s).clear();
  });

  auto reply = call_official_api_authorized(settings_with_session(""), "GET", "/bad");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply->body["message"], "bad phone");

  std::string line;
  for (const std::string& l : debug_lines())
    if (l.find("[official-http]") != std::string::npos) line = l;
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("method=GET status=400 code=E42 url=" + base() + "/zarvo/v1/bad message=bad phone raw="),
            std::string::npos)
      << line;
  for (const char* secret : {"rt-echoed-back-value", "sk-plainkey-0123456789", "access-token-0123456789"})
    EXPECT_EQ(line.find(secret), std::string::npos) << line;

  // A body without a message gives the status as the message.
  auto broken = call_official_api_public(settings_with_session(""), "GET", "/broken");
  ASSERT_TRUE(broken.ok()) << broken.error();
  bool found = false;
  for (const std::string& l : debug_lines())
    found = found || l.find("[official-http] method=GET status=500 code=- url=" + base() +
                            "/zarvo/v1/broken message=HTTP 500 raw=") != std::string::npos;
  EXPECT_TRUE(found);
  edit_store_cell(*store, [](AppStore& s) { store_settings(s).erase("debug_log_enabled"); });
}

TEST(OfficialReplies, TheEnvelopeUnwrapsOnlyWithSuccessCodeOrMessage) {
  struct Case {
    Json reply;
    Json payload;
  } cases[] = {
      {{{"success", true}, {"data", {{"a", 1}}}}, {{"a", 1}}}, {{{"success", true}, {"data", nullptr}}, nullptr},
      {{{"code", 0}, {"data", Json::array()}}, Json::array()}, {{{"message", "ok"}, {"data", "text"}}, "text"},
      {{{"data", {{"a", 1}}}}, {{"data", {{"a", 1}}}}},        {Json::array({1}), Json::array({1})},
  };
  for (const auto& c : cases) EXPECT_EQ(unwrap_response_data(c.reply), c.payload) << c.reply.dump();
}

TEST(OfficialReplies, ListsAreFoundByTheKeysInTheirOrder) {
  struct Case {
    Json value;
    std::optional<std::vector<Json>> items;
  } cases[] = {
      {Json::array(), std::vector<Json>{}},
      {Json::array({1, 2}), std::vector<Json>{1, 2}},
      {{{"items", {{"records", {1}}}}}, std::vector<Json>{1}},
      {{{"items", "text"}, {"data", Json::array()}}, std::vector<Json>{}},
      {{{"rows", {3}}, {"data", {{"list", {4}}}}}, std::vector<Json>{4}},
      {{{"recent_records", {5}}, {"transactions", {6}}}, std::vector<Json>{6}},
      {{{"other", {1}}}, std::nullopt},
      {{{"data", {{"x", 1}}}}, std::nullopt},
      {Json(3), std::nullopt},
      {Json("text"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_list_items(c.value), c.items) << c.value.dump();
}

}  // namespace
}  // namespace zarvo
