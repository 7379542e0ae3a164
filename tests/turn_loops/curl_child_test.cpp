// The curl child of streamed requests: the sorting of its output lines into
// status, event data and body; the command line that never carries the URL,
// a header or the body; real curl against the scripted provider for events,
// HTTP errors, cancels and an early stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "agent/streaming_curl.h"
#include "agent/streaming_curl_lines.h"
#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/streaming_curl_children.h"
#include "helpers/child_process.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "turn_loops/curl_turn_fixture.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

struct LineCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> events;
  std::optional<uint16_t> status;
  std::vector<std::string> body;
};

TEST(StreamingCurlLines, SortsStatusDataBlankAndOtherLines) {
  const std::vector<LineCase> cases = {
      {"two data lines, trimmed, joined by a line feed", {"data:  a\n", "data:b\n", "\n"}, {"a\nb"}, {}, {}},
      {"an event of empty data lines is the empty text", {"data:\n", "data:   \n", "\n"}, {""}, {}, {}},
      {"a blank line without data yields nothing", {"\n", "\r\n"}, {}, {}, {}},
      {"carriage-return line feeds end lines too", {"data: x\r\n", "\r\n"}, {"x"}, {}, {}},
      {"a final event without its blank line is not delivered", {"data: x\n"}, {}, {}, {}},
      {"status with a blank before the code", {"__ZARVO_HTTP_STATUS__: 429\n"}, {}, 429, {}},
      {"status with a plus sign", {"__ZARVO_HTTP_STATUS__:+200"}, {}, 200, {}},
      {"status of letters stays unset", {"__ZARVO_HTTP_STATUS__:abc"}, {}, {}, {}},
      {"status above 65535 stays unset", {"__ZARVO_HTTP_STATUS__:65536"}, {}, {}, {}},
      {"a sign alone stays unset", {"__ZARVO_HTTP_STATUS__:+"}, {}, {}, {}},
      {"event names, comments and blanks-only lines are body",
       {"event: x\n", ": ping\n", "  \n"},
       {},
       {},
       {"event: x", ": ping", "  "}},
      {"an error body over several lines",
       {"{\"error\":\n", "{\"message\":\"x\"}}\n", "__ZARVO_HTTP_STATUS__:400\n"},
       {},
       400,
       {"{\"error\":", "{\"message\":\"x\"}}"}},
      {"prefixes are case-sensitive", {"Data: x\n", "\n"}, {}, {}, {"Data: x"}},
  };
  for (const auto& c : cases) {
    StreamingCurlLineState state;
    std::vector<std::string> events;
    for (const auto& line : c.lines) {
      auto taken = take_streaming_curl_line(state, line);
      ASSERT_TRUE(taken.ok()) << c.name;
      if (*taken) events.push_back(**taken);
    }
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_EQ(state.http_status, c.status) << c.name;
    EXPECT_EQ(state.body_lines, c.body) << c.name;
  }
}

TEST(StreamingCurlLines, RefusesInvalidUtf8AndOversizedEventsAndKeepsOnlyTheHeadOfTheBody) {
  StreamingCurlLineState state;
  auto bad = take_streaming_curl_line(state, "data: \xff\xfe\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), kStreamingCurlInvalidUtf8);

  std::string big(kStreamingCurlLineLimit / 2, 'a');
  ASSERT_TRUE(take_streaming_curl_line(state, "data:" + big).ok());
  auto over = take_streaming_curl_line(state, "data:" + big);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), kStreamingCurlLineTooLong);

  StreamingCurlLineState body;
  std::string line(40 * 1024, 'b');
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(take_streaming_curl_line(body, line).ok());
  size_t kept = 0;
  for (const auto& l : body.body_lines) kept += l.size();
  EXPECT_EQ(kept, kStreamingCurlBodyKeep);
  EXPECT_EQ(body.body_lines.size(), 2u);
}

TEST(StreamingCurlLines, ReaderEndsALineOverTheLimitAndGivesALastLineWithoutFeed) {
  ignore_sigpipe_once();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([fd = fds[1]] {
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 17; ++i)
      if (::write(fd, chunk.data(), chunk.size()) < 0) break;
    ::close(fd);
  });
  FdLineReader reader(fds[0]);
  auto line = reader.read_line(-1);
  ASSERT_FALSE(line.ok());
  EXPECT_EQ(line.error(), kStreamingCurlLineTooLong);
  ::close(fds[0]);
  writer.join();

  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "a\nb", 3), 3);
  ::close(fds[1]);
  FdLineReader tail(fds[0]);
  EXPECT_EQ(**tail.read_line(-1), "a\n");
  EXPECT_EQ(**tail.read_line(-1), "b");
  EXPECT_EQ(**tail.read_line(-1), "");
  EXPECT_TRUE(tail.at_end());
  ::close(fds[0]);
}

TEST(StreamingCurlCommand, MasksTheKeyAndKeepsEverythingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://h/m:s?key=abc&alt=sse", "http://h/m:s?key=***&alt=sse"},
      {"http://h/m?alt=sse&key=abc", "http://h/m?alt=sse&key=***"},
      {"http://h/m?monkey=1&key=", "http://h/m?monkey=1&key=***"},
      {"http://h/messages", "http://h/messages"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(mask_url_key_parameter(url), masked) << url;
}

struct Fixture {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json{{"debug_log_enabled", true}});
};

StreamingCurlRequest request_to(const std::string& url, std::optional<std::string> session) {
  StreamingCurlRequest request;
  request.url = url;
  request.extra_headers = {"x-api-key: secret-key-1", "anthropic-version: 2023-06-01"};
  request.body = Json{{"messages", Json::array({{{"content", "body-text"}}})}};
  request.session_id = std::move(session);
  request.runtime_mode = "chat";
  request.model = "m1";
  return request;
}

std::vector<std::string> read_all_events(const AppState& state, StreamingCurlChild& child) {
  std::vector<std::string> events;
  while (true) {
    auto event = next_sse_event(state, child);
    EXPECT_TRUE(event.ok()) << event.error();
    if (!event.ok() || !*event) return events;
    events.push_back(**event);
  }
}

TEST(StreamingCurlChild, CommandLineCarriesNeitherUrlNorHeadersNorBody) {
  Fixture f;
  auto bin = f.env.root() / "bin";
  std::filesystem::create_directories(bin);
  auto record = f.env.root() / "record";
  testing::write_file(bin / "curl", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                        (record.string() + ".argv") +
                                        "'\nfor a in \"$@\"; do case \"$a\" in *.conf) cp \"$a\" '" + record.string() +
                                        ".conf';; esac; done\ncat > '" + record.string() +
                                        ".stdin'\nprintf 'data: {\"ok\":1}\\n\\n\\n__ZARVO_HTTP_STATUS__:200'\n");
  ::chmod((bin / "curl").c_str(), 0755);
  testing::PathFirst path(bin.string());

  auto child = start_streaming_curl(*f.state, request_to("http://127.0.0.1:1/v1/x?key=k", "s1"));
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_EQ(read_all_events(*f.state, **child), std::vector<std::string>{"{\"ok\":1}"});
  ASSERT_TRUE(finish_streaming_curl(*f.state, **child).ok());

  std::string argv = testing::read_file(record.string() + ".argv");
  std::string conf_path = argv.substr(argv.find("-K\n") + 3);
  conf_path = conf_path.substr(0, conf_path.find('\n'));
  std::vector<std::string> expected = streaming_curl_argv("ignored", conf_path);
  std::string expected_text;
  for (size_t i = 1; i < expected.size(); ++i) expected_text += expected[i] + "\n";
  EXPECT_EQ(argv, expected_text);
  for (const char* secret : {"key=k", "secret-key-1", "body-text", "127.0.0.1"})
    EXPECT_EQ(argv.find(secret), std::string::npos) << secret;
  EXPECT_EQ(testing::read_file(record.string() + ".stdin"), request_to("", std::nullopt).body.dump());
  std::string conf = testing::read_file(record.string() + ".conf");
  EXPECT_NE(conf.find("url = \"http://127.0.0.1:1/v1/x?key=k\""), std::string::npos) << conf;
  EXPECT_NE(conf.find("header = \"Content-Type: application/json\"\nheader = \"x-api-key: secret-key-1\""),
            std::string::npos)
      << conf;
  // The private folder with the config is gone once the request is.
  child->reset();
  EXPECT_FALSE(std::filesystem::exists(conf_path));
}

TEST(StreamingCurlChild, MissingCurlIsTheSystemsText) {
  Fixture f;
  Result<StreamingCurlHandle> child = Error{"not run"};
  {
    testing::PathFirst path((f.env.root() / "empty").string(), true);
    child = start_streaming_curl(*f.state, request_to("http://127.0.0.1:1/", std::nullopt));
  }
  ASSERT_FALSE(child.ok());
  EXPECT_NE(child.error().find("No such file or directory"), std::string::npos) << child.error();
}

TEST(StreamingCurlChild, RealCurlDeliversEventsAndAnHttpErrorWithAMaskedLogLine) {
  Fixture f;
  FakeProvider provider;
  provider.script({FakeReply::sse({testing::anthropic_event("ping", {{"type", "ping"}}),
                                   testing::anthropic_event("message_stop", {{"type", "message_stop"}})}),
                   FakeReply::error(500, "{\"error\":\n{\"message\":\"x\"}}")});

  auto ok = start_streaming_curl(*f.state, request_to(provider.base_url() + "/messages", "s1"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(read_all_events(*f.state, **ok).size(), 2u);
  EXPECT_TRUE(finish_streaming_curl(*f.state, **ok).ok());
  auto first = provider.requests().at(0);
  EXPECT_EQ(first.header("x-api-key"), "secret-key-1");
  EXPECT_EQ(first.header("content-type"), "application/json");
  EXPECT_EQ(first.json(), request_to("", std::nullopt).body);

  auto failing = start_streaming_curl(*f.state, request_to(provider.base_url() + "/m?key=sekrit9&alt=sse", "s1"));
  ASSERT_TRUE(failing.ok());
  EXPECT_TRUE(read_all_events(*f.state, **failing).empty());
  auto finished = finish_streaming_curl(*f.state, **failing);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().rfind("AI request failed: HTTP 500", 0), 0u) << finished.error();
  EXPECT_NE(finished.error().find("x"), std::string::npos);
  auto logs = f.state->store->with([](AppStore& s) { return s.debug_logs; }).value();
  bool seen = false;
  for (const auto& line : logs) {
    EXPECT_EQ(line.find("sekrit9"), std::string::npos) << line;
    if (line.find("[ai-http]") != std::string::npos) {
      seen = true;
      EXPECT_NE(line.find("runtimeMode=chat model=m1"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(seen);
}

TEST(StreamingCurlChild, CurlFailureWithoutAnswerIsItsErrorOutput) {
  Fixture f;
  auto child = start_streaming_curl(*f.state, request_to("http://127.0.0.1:1/none", std::nullopt));
  ASSERT_TRUE(child.ok());
  EXPECT_TRUE(read_all_events(*f.state, **child).empty());
  auto finished = finish_streaming_curl(*f.state, **child);
  ASSERT_FALSE(finished.ok());
  EXPECT_NE(finished.error().find("curl: (7)"), std::string::npos) << finished.error();
}

pid_t registered_pid(const AppState& state, const std::string& session) {
  return state.streaming_curl_children->by_session
      .with([&](auto& children) -> pid_t {
        auto it = children.find(session);
        if (it == children.end()) return -1;
        return it->second->with([](CurlProcess& p) { return p.pid; }).value();
      })
      .value();
}

TEST(StreamingCurlChild, CancelOfAStalledStreamKillsTheGroupAndIsReportedAsCancel) {
  Fixture f;
  FakeProvider provider;
  FakeReply stalled = FakeReply::sse({testing::anthropic_event("message_start", {{"type", "message_start"}})});
  stalled.stall = true;
  provider.script({stalled});
  ASSERT_TRUE(begin_chat_runtime_entry(*f.state, "s1").ok());

  auto child = start_streaming_curl(*f.state, request_to(provider.base_url() + "/messages", "s1"));
  ASSERT_TRUE(child.ok());
  auto first = next_sse_event(*f.state, **child);
  ASSERT_TRUE(first.ok() && *first);
  pid_t pid = registered_pid(*f.state, "s1");
  ASSERT_GT(pid, 0);

  std::thread cancel([&] {
    ASSERT_TRUE(end_chat_runtime_entry(*f.state, "s1").ok());
    kill_streaming_curl_child(*f.state, "s1");
  });
  EXPECT_TRUE(read_all_events(*f.state, **child).empty());
  cancel.join();
  auto finished = finish_streaming_curl(*f.state, **child);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error(), "chat generation cancelled");
  EXPECT_EQ(::kill(-pid, 0), -1);
  EXPECT_EQ(registered_pid(*f.state, "s1"), -1);
}

TEST(StreamingCurlChild, RequestsWithoutSessionAreNotRegisteredAndANewerOneReplacesTheEntry) {
  Fixture f;
  FakeProvider provider;
  provider.script({FakeReply::sse({testing::anthropic_event("message_stop", {{"type", "message_stop"}})})});
  auto anonymous = start_streaming_curl(*f.state, request_to(provider.base_url() + "/messages", std::nullopt));
  ASSERT_TRUE(anonymous.ok());
  EXPECT_TRUE(f.state->streaming_curl_children->by_session.with([](auto& c) { return c.empty(); }).value());

  auto older = start_streaming_curl(*f.state, request_to(provider.base_url() + "/messages", "s1"));
  pid_t older_pid = registered_pid(*f.state, "s1");
  auto newer = start_streaming_curl(*f.state, request_to(provider.base_url() + "/messages", "s1"));
  pid_t newer_pid = registered_pid(*f.state, "s1");
  ASSERT_TRUE(older.ok() && newer.ok());
  EXPECT_NE(older_pid, newer_pid);
  // The older request's end leaves the newer one's entry in place.
  read_all_events(*f.state, **older);
  EXPECT_TRUE(finish_streaming_curl(*f.state, **older).ok());
  EXPECT_EQ(registered_pid(*f.state, "s1"), newer_pid);
  for (auto* child : {&*anonymous, &*newer}) {
    read_all_events(*f.state, **child);
    EXPECT_TRUE(finish_streaming_curl(*f.state, **child).ok());
  }
  EXPECT_EQ(registered_pid(*f.state, "s1"), -1);
}

TEST(StreamingCurlChild, StoppingAtATerminalEventOfAnEndlessStreamIsASuccess) {
  Fixture f;
  FakeProvider provider;
  // The stream goes on after its terminal event; the reader stops there and
  // curl, no longer read, is ended without the turn counting it as failed.
  std::vector<std::string> events = {testing::anthropic_event("message_stop", {{"type", "message_stop"}})};
  for (int i = 0; i < 2000; ++i) events.push_back(testing::anthropic_event("ping", {{"pad", std::string(512, 'p')}}));
  provider.script({FakeReply::sse(events)});
  auto child = start_streaming_curl(*f.state, request_to(provider.base_url() + "/messages", "s1"));
  ASSERT_TRUE(child.ok());
  auto first = next_sse_event(*f.state, **child);
  ASSERT_TRUE(first.ok() && *first);
  EXPECT_TRUE(finish_streaming_curl(*f.state, **child).ok());
}

}  // namespace
}  // namespace zarvo
