// The in-process libcurl handle against a real server on 127.0.0.1: the
// headers it sends, the body and status it collects, the failure detail of a
// refused connection, and buffers that stay valid when the handle moves.
#include "http_utils/curl_easy.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "http_utils/local_server.h"

namespace zarvo {
namespace {

class CurlEasyTest : public ::testing::Test {
 protected:
  LocalServer server;

  void SetUp() override {
    server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 207;
      res.set_content("accept=" + req.get_header_value("Accept") + " extra=" + req.get_header_value("X-Extra"),
                      "text/plain");
    });
  }
};

TEST_F(CurlEasyTest, SendsHeadersAndCollectsBodyAndStatus) {
  auto made = CurlEasy::create("no handle");
  ASSERT_TRUE(made.ok()) << made.error();
  // Moved before use: libcurl keeps pointers to the error buffer and the body.
  std::optional<CurlEasy> http;
  http.emplace(std::move(made).value());
  http->add_header("Accept: application/json");
  http->add_header("X-Extra: two");
  std::string url = server.url("/echo");
  curl_easy_setopt(http->handle(), CURLOPT_URL, url.c_str());
  http->collect_body();
  CurlEasy moved = std::move(*http);
  http.reset();
  ASSERT_EQ(curl_easy_perform(moved.handle()), CURLE_OK);
  EXPECT_EQ(moved.response_code(), 207);
  EXPECT_EQ(moved.body(), "accept=application/json extra=two");
}

TEST_F(CurlEasyTest, RefusedConnectionGivesLibcurlsDetail) {
  auto made = CurlEasy::create("no handle");
  ASSERT_TRUE(made.ok());
  CurlEasy http = std::move(made).value();
  EXPECT_EQ(http.response_code(), 0) << "no response yet";
  // Port 1 on the loopback has no listener here.
  curl_easy_setopt(http.handle(), CURLOPT_URL, "http://127.0.0.1:1/");
  http.collect_body();
  CURLcode code = curl_easy_perform(http.handle());
  ASSERT_NE(code, CURLE_OK);
  std::string detail = http.failure_detail(code);
  EXPECT_NE(detail.find("127.0.0.1"), std::string::npos) << "the error buffer names the address: " << detail;
  EXPECT_NE(detail, curl_easy_strerror(code));
  EXPECT_EQ(http.body(), "");
  EXPECT_EQ(http.response_code(), 0);
}

TEST(CurlEasy, FailureDetailFallsBackToLibcurlsText) {
  auto made = CurlEasy::create("no handle");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->failure_detail(CURLE_OPERATION_TIMEDOUT), curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  EXPECT_TRUE(curl_global_ready().ok());
}

}  // namespace
}  // namespace zarvo
