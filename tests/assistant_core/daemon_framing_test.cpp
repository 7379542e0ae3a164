// The daemon's request framing: heads, announced lengths, limits, the texts
// of unreadable requests, route paths and the reply bytes.
#include <gtest/gtest.h>

#include "assistant_core/daemon_http_framing.h"

namespace zarvo {
namespace {

Result<HttpReadStep> feed_all(HttpReadState& state, std::string_view bytes) { return feed_http_bytes(state, bytes); }

TEST(DaemonFraming, HeadParsing) {
  HttpRequestHead head = parse_http_request_head(
      "POST /x?y HTTP/1.1\r\nContent-Length: 3\r\ncontent-LENGTH:  7 \r\nX-A: b:c\r\nno colon\r\n");
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.target, "/x?y");
  EXPECT_EQ(head.headers["content-length"], "7");
  EXPECT_EQ(head.headers["x-a"], "b:c");
  HttpRequestHead empty = parse_http_request_head("");
  EXPECT_EQ(empty.method, "GET");
  EXPECT_EQ(empty.target, "/");
}

TEST(DaemonFraming, AnnouncedLengths) {
  for (auto [text, expected] : std::vector<std::pair<std::string, uint64_t>>{
           {"+12", 12}, {"abc", 0}, {"-1", 0}, {"", 0}, {"16777216", 16777216}}) {
    HttpRequestHead head;
    head.headers["content-length"] = text;
    EXPECT_EQ(announced_body_length(head), expected) << text;
  }
}

TEST(DaemonFraming, ReadingSteps) {
  HttpReadState lf;
  ASSERT_EQ(*feed_all(lf, "GET / HTTP/1.1\nHost: a\n\nextra"), HttpReadStep::Complete);
  EXPECT_EQ(prepare_http_request(lf.buffer).body, "extra");

  HttpReadState split;
  EXPECT_EQ(*feed_all(split, "POST / HTTP/1.1\r\nContent-Length: +12\r\n\r\nhello"), HttpReadStep::NeedMore);
  EXPECT_EQ(*feed_all(split, "\r\nworld!"), HttpReadStep::Complete);
  EXPECT_EQ(prepare_http_request(split.buffer).body, "hello\nworld!");

  HttpReadState big;
  auto refused = feed_all(big, "POST / HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "HTTP body 超过限制: 16777217 > 16777216");

  HttpReadState short_body;
  (void)feed_all(short_body, "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'a'));
  EXPECT_EQ(finish_http_at_eof(short_body).error(), "HTTP request body 不完整: expected 100 bytes, got 40");
  EXPECT_EQ(http_read_timeout_text(short_body), "HTTP request body 读取超时: expected 100 bytes, got 40");
  EXPECT_EQ(http_read_timeout_text(HttpReadState{}), "HTTP request 读取超时");
  EXPECT_TRUE(finish_http_at_eof(HttpReadState{}).ok());

  HttpReadState long_head;
  auto too_long = feed_all(long_head, "GET / HTTP/1.1\r\n" + std::string(70 * 1024, 'h'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "HTTP head 超过限制");
  HttpReadState many_lines;
  std::string lines = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 120; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_FALSE(feed_all(many_lines, lines + "\r\n").ok());

  EXPECT_FALSE(check_http_utf8("GET / HTTP/1.1\r\n\r\n\xff").ok());
  EXPECT_TRUE(check_http_utf8("POST / HTTP/1.1\r\n\r\n你好").ok());
}

TEST(DaemonFraming, RoutePaths) {
  for (auto [target, path] : std::vector<std::pair<std::string, std::string>>{
           {"/api/ipc/health?x=1#top", "/api/ipc/health"}, {"/api/ipc/", "/api/ipc"}, {"hooks/x", "/hooks/x"}}) {
    EXPECT_EQ(prepare_http_request("GET " + target + " HTTP/1.1\r\n\r\n").route_path, path) << target;
  }
  HttpRequest empty = prepare_http_request("");
  EXPECT_EQ(empty.raw_target, "/");
  EXPECT_EQ(empty.route_path, "/");
  EXPECT_EQ(prepare_http_request("GET /a HTTP/1.1\r\n\r\n").request_line, "GET /a HTTP/1.1");
}

TEST(DaemonFraming, ReplyBytes) {
  EXPECT_EQ(build_http_response(200, "OK", {{"Content-Type", "application/json"}}, "{}"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(build_http_response(204, "No Content", {}, ""),
            "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace zarvo
