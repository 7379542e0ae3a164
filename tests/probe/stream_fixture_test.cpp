// The stream fixture server and the completeness check, over real loopback
// connections: cut and complete replies, clients that never come or send
// nothing, and a check against a port where nothing listens.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "bin/zarvo_runtime_probe/loopback_socket.h"
#include "bin/zarvo_runtime_probe/stream_fixture.h"

namespace probe {
namespace {

using namespace std::chrono_literals;

std::string raw_exchange(const std::string& base_url, const std::string& request) {
  Result<Socket> socket = connect_to(*parse_host_port(base_url), 2000ms);
  EXPECT_TRUE(socket) << socket.error();
  if (!socket) return "";
  if (!request.empty()) {
    EXPECT_TRUE(send_all(*socket, request, 2000ms));
  }
  Result<std::string> reply = read_to_end(*socket, 5000ms, 1 << 20);
  return reply ? *reply : reply.error();
}

TEST(StreamFixture, AnswersEachConnectionInOrderAndTheCheckJudgesThem) {
  {
    Result<StreamFixtureServer> server = start_stream_fixture_server({std::nullopt});
    ASSERT_TRUE(server) << server.error();
    EXPECT_TRUE(server->base_url().starts_with("http://127.0.0.1:"));
    Result<std::vector<StreamAttempt>> attempts = check_stream_complete(server->base_url(), 1);
    ASSERT_TRUE(attempts);
    ASSERT_EQ(attempts->size(), 1u);
    EXPECT_FALSE((*attempts)[0].completed);
    EXPECT_EQ((*attempts)[0].error, kIncompleteStream);
    EXPECT_EQ((*attempts)[0].response_text, cut_off_stream_body());
    EXPECT_EQ(cut_off_stream_body().size(), 53u);
  }
  {
    Result<StreamFixtureServer> server = start_stream_fixture_server({std::string("resp_recovered")});
    Result<std::vector<StreamAttempt>> attempts = check_stream_complete(server->base_url(), 3);
    ASSERT_EQ(attempts->size(), 1u) << "a completed attempt ends the check";
    EXPECT_TRUE((*attempts)[0].completed);
    EXPECT_EQ((*attempts)[0].response_text.size(), 152u);
  }
  EXPECT_TRUE(check_stream_complete("http://127.0.0.1:9", 0)->empty());
}

TEST(StreamFixture, ReplyHeadCarriesTheLengthAndTheBodyIsReadFirst) {
  Result<StreamFixtureServer> server = start_stream_fixture_server({std::string("resp_ok")});
  std::string body(83, 'x');
  std::string reply =
      raw_exchange(server->base_url(), "POST /chat/completions HTTP/1.1\r\nCONTENT-Length: 83\r\n\r\n" + body);
  EXPECT_TRUE(
      reply.starts_with("HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\n"
                        "content-length: 138\r\nconnection: close\r\n\r\n"))
      << reply;
  EXPECT_TRUE(reply.ends_with("data: [DONE]\n\n"));
}

TEST(StreamFixture, AClientThatSendsNothingIsAnsweredAfterTheReadLimit) {
  Result<StreamFixtureServer> server = start_stream_fixture_server({std::nullopt});
  auto started = std::chrono::steady_clock::now();
  Result<Socket> socket = connect_to(*parse_host_port(server->base_url()), 2000ms);
  ASSERT_TRUE(socket);
  Result<std::string> reply = read_to_end(*socket, 5000ms, 1 << 20);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
  EXPECT_TRUE(reply->ends_with(cut_off_stream_body()));
}

// Its thread waits for a client with no time limit: the scope ends only
// because the servers end their threads.
TEST(StreamFixture, EndsItsThreadWhenClientsNeverCame) {
  {
    Result<StreamFixtureServer> one = start_stream_fixture_server({std::nullopt});
    Result<StreamFixtureServer> many =
        start_stream_fixture_server({std::nullopt, std::string("a"), std::string("b"), std::nullopt});
    ASSERT_TRUE(one && many);
    StreamFixtureServer moved = std::move(*many);  // the moved-from handle ends nothing
  }
  {
    Result<StreamFixtureServer> served = start_stream_fixture_server({std::string("x")});
    ASSERT_EQ(check_stream_complete(served->base_url(), 1)->size(), 1u);
  }  // every entry served: the wake connection is refused, which is fine
}

TEST(StreamFixture, TheCheckRecordsTransportFailuresAsAttempts) {
  Result<Listener> closed = listen_loopback();
  ASSERT_TRUE(closed);
  std::string url = "http://127.0.0.1:" + std::to_string(closed->port);
  closed->socket = Socket();  // nothing listens there now
  Result<std::vector<StreamAttempt>> attempts = check_stream_complete(url, 2);
  ASSERT_TRUE(attempts);
  ASSERT_EQ(attempts->size(), 2u);
  for (const StreamAttempt& a : *attempts) {
    EXPECT_FALSE(a.completed);
    EXPECT_TRUE(a.response_text.empty());
    ASSERT_TRUE(a.error);
    EXPECT_NE(a.error->find("Connection refused"), std::string::npos) << *a.error;
  }
}

TEST(StreamFixture, EitherEndMarkerCompletesAStream) {
  EXPECT_TRUE(stream_body_complete("data: [DONE]\n\n"));
  EXPECT_TRUE(stream_body_complete(R"(data: {"choices":[{"finish_reason":"stop"}]})"));
  EXPECT_FALSE(stream_body_complete(R"(data: {"choices":[{"finish_reason": "stop"}]})"));
  EXPECT_FALSE(stream_body_complete(R"(data: {"choices":[{"finish_reason":"length"}]})"));
}

}  // namespace
}  // namespace probe
