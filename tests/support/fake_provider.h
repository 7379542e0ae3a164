// A scripted model provider on 127.0.0.1 for tests: it answers each request
// with the next scripted reply (OpenAI, Anthropic or Gemini server-sent
// events, JSON, or a failing status), records every request, and can cut a
// stream short, stall, never end a body, or split a UTF-8 character across
// two chunks.
//
//   FakeProvider fp;
//   fp.script({FakeReply::sse({openai_delta_event({{"content", "hi"}}), openai_done_event()})});
//   ... settings.base_url = fp.base_url(); ...
//   fp.requests()[0].body
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json_write.h"

namespace httplib {
class Server;
}

namespace zarvo::testing {

struct FakeReply {
  int status = 200;
  std::string content_type = "text/event-stream";
  // Written one by one, each flushed as its own chunk.
  std::vector<std::string> chunks;
  // A pause before each chunk.
  std::chrono::milliseconds chunk_delay{0};
  // After the chunks: close the connection without ending the body.
  bool cut = false;
  // After the chunks: send nothing more until the provider stops.
  bool stall = false;
  // After the chunks: the last chunk again and again, until the client goes
  // away or the provider stops (a body that never ends) ...
  bool endless = false;
  // ... or until this many body bytes were sent, when it is cut: a guard
  // that keeps a client reading without a bound from taking all memory.
  uint64_t endless_guard_bytes = uint64_t{64} << 20;
  // When set: nothing is sent until the test makes it ready (or the provider
  // stops), so a reply is still coming for as long as the test needs.
  std::shared_future<void> held;

  // A stream of events (each already framed, see the event helpers).
  static FakeReply sse(std::vector<std::string> events);
  // The same bytes, split so that every multi-byte character is cut in two.
  static FakeReply sse_split_utf8(std::vector<std::string> events);
  static FakeReply json(const Json& value, int status = 200);
  static FakeReply text(std::string body, int status = 200, std::string content_type = "text/plain");
  static FakeReply error(int status, std::string body = "");
};

// Framed events of the three protocols.
std::string openai_delta_event(const Json& delta, const std::string& finish_reason = "");
std::string openai_tool_call_event(int index, const std::string& id, const std::string& name,
                                   const std::string& arguments);
std::string openai_done_event();
std::string anthropic_event(const std::string& type, const Json& data);
std::string gemini_text_event(const std::string& text, const std::string& finish_reason = "");
// A whole chat-completions JSON answer.
Json openai_json_answer(const std::string& content);
// A whole streamed OpenAI answer: one text, or one tool call (arguments as
// JSON text), each ending with its finish reason and [DONE].
FakeReply openai_text_reply(const std::string& text);
FakeReply openai_tool_call_reply(const std::string& id, const std::string& name, const std::string& arguments);

// One part of a multipart form the provider received.
struct RecordedPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  // A multipart form's parts, by name.
  std::vector<RecordedPart> parts;
  // When the whole request had arrived.
  std::chrono::steady_clock::time_point received_at;
  Json json() const;
  const RecordedPart* part(const std::string& name) const;
  std::string header(const std::string& name) const;
};

class FakeProvider {
 public:
  FakeProvider();
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  // Replies in order of arrival; once they run out the last one repeats.
  void script(std::vector<FakeReply> replies);
  // Only requests to this path are answered from the script and recorded;
  // any other is answered 404. For a provider that stands in for the
  // official service's chat endpoint, whose account requests at start-up
  // are not the test's.
  void answer_only(std::string path);
  // "http://127.0.0.1:<port>/v1".
  std::string base_url() const;
  std::string origin() const;
  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Cuts every stalled or endless body now, and every later one once its
  // chunks are written (a guard that frees a client reading without end).
  void cut_bodies() { stopping_.store(true); }
  // Body bytes written to clients so far, over every request.
  uint64_t bytes_sent() const { return bytes_sent_.load(); }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> bytes_sent_{0};
  mutable std::mutex mutex_;
  std::vector<FakeReply> replies_;
  std::vector<RecordedRequest> requests_;
  std::string only_path_;
};

// Settings of a home signed in to the official service whose model answers
// are this provider's: the official source as the default, its base URL the
// provider's origin.
Json official_provider_settings(const FakeProvider& provider);

}  // namespace zarvo::testing
