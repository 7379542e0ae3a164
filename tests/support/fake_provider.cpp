// The scripted model provider.
#include "support/fake_provider.h"

#include <httplib.h>

#include "helpers/text_basics.h"
#include "support/loopback_server.h"

namespace zarvo::testing {

namespace {

// Every multi-byte character cut after its first byte.
std::vector<std::string> split_inside_characters(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string current;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    current.push_back(bytes[i]);
    if (byte >= 0xC0) {
      pieces.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) pieces.push_back(current);
  return pieces;
}

}  // namespace

FakeReply FakeReply::sse(std::vector<std::string> events) {
  FakeReply reply;
  reply.chunks = std::move(events);
  return reply;
}

FakeReply FakeReply::sse_split_utf8(std::vector<std::string> events) {
  std::string all;
  for (const auto& event : events) all += event;
  FakeReply reply;
  reply.chunks = split_inside_characters(all);
  return reply;
}

FakeReply FakeReply::json(const Json& value, int status) { return text(value.dump(), status, "application/json"); }

FakeReply FakeReply::text(std::string body, int status, std::string content_type) {
  FakeReply reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.chunks = {std::move(body)};
  return reply;
}

FakeReply FakeReply::error(int status, std::string body) {
  if (body.empty()) body = Json{{"error", {{"message", "scripted failure"}}}}.dump();
  return text(std::move(body), status, "application/json");
}

std::string openai_delta_event(const Json& delta, const std::string& finish_reason) {
  Json choice = {{"index", 0}, {"delta", delta}};
  choice["finish_reason"] = finish_reason.empty() ? Json(nullptr) : Json(finish_reason);
  return "data: " + Json{{"choices", Json::array({choice})}}.dump() + "\n\n";
}

std::string openai_tool_call_event(int index, const std::string& id, const std::string& name,
                                   const std::string& arguments) {
  Json call = {{"index", index}, {"function", {{"arguments", arguments}}}};
  if (!id.empty()) call["id"] = id;
  if (!name.empty()) call["function"]["name"] = name;
  return openai_delta_event({{"tool_calls", Json::array({call})}});
}

std::string openai_done_event() { return "data: [DONE]\n\n"; }

std::string anthropic_event(const std::string& type, const Json& data) {
  return "event: " + type + "\ndata: " + data.dump() + "\n\n";
}

std::string gemini_text_event(const std::string& text, const std::string& finish_reason) {
  Json candidate = {{"content", {{"role", "model"}, {"parts", Json::array({{{"text", text}}})}}}};
  if (!finish_reason.empty()) candidate["finishReason"] = finish_reason;
  return "data: " + Json{{"candidates", Json::array({candidate})}}.dump() + "\r\n\r\n";
}

FakeReply openai_text_reply(const std::string& text) {
  return FakeReply::sse(
      {openai_delta_event({{"content", text}}), openai_delta_event(Json::object(), "stop"), openai_done_event()});
}

FakeReply openai_tool_call_reply(const std::string& id, const std::string& name, const std::string& arguments) {
  return FakeReply::sse({openai_tool_call_event(0, id, name, arguments),
                         openai_delta_event(Json::object(), "tool_calls"), openai_done_event()});
}

Json openai_json_answer(const std::string& content) {
  return {{"choices", Json::array({{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", content}}},
                                    {"finish_reason", "stop"}}})}};
}

Json RecordedRequest::json() const { return Json::parse(body, nullptr, false); }

const RecordedPart* RecordedRequest::part(const std::string& name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(text_ascii_lower(name));
  return it == headers.end() ? std::string() : it->second;
}

FakeProvider::FakeProvider() : server_(std::make_unique<httplib::Server>()) {
  // One request per connection: a test's server stops at once, with no
  // connection left waiting for a next request.
  server_->set_keep_alive_max_count(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded;
    recorded.received_at = std::chrono::steady_clock::now();
    recorded.method = req.method;
    recorded.path = req.path;
    for (const auto& [name, value] : req.params) {
      if (!recorded.query.empty()) recorded.query += "&";
      recorded.query += name + "=" + value;
    }
    for (const auto& [name, value] : req.headers) recorded.headers[text_ascii_lower(name)] = value;
    recorded.body = req.body;
    for (const auto& [name, part] : req.files)
      recorded.parts.push_back({part.name, part.filename, part.content_type, part.content});
    FakeReply reply;
    {
      std::lock_guard lock(mutex_);
      if (!only_path_.empty() && req.path != only_path_) {
        res.status = 404;
        res.set_content("{\"error\":{\"message\":\"not found\"}}", "application/json");
        return;
      }
      size_t index = requests_.size();
      requests_.push_back(recorded);
      if (replies_.empty()) {
        reply = FakeReply::error(500, "{\"error\":{\"message\":\"no scripted reply\"}}");
      } else {
        reply = replies_[std::min(index, replies_.size() - 1)];
      }
    }
    res.status = reply.status;
    auto chunks = std::make_shared<std::vector<std::string>>(reply.chunks);
    auto position = std::make_shared<size_t>(0);
    auto sent = std::make_shared<uint64_t>(0);
    res.set_chunked_content_provider(reply.content_type, [this, chunks, position, sent,
                                                          reply](size_t, httplib::DataSink& sink) {
      auto write = [&](const std::string& chunk) {
        if (!sink.write(chunk.data(), chunk.size())) return false;
        *sent += chunk.size();
        bytes_sent_ += chunk.size();
        return true;
      };
      if (*position == 0 && reply.held.valid()) {
        while (!stopping_.load() && reply.held.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        }
      }
      if (*position < chunks->size()) {
        if (reply.chunk_delay.count() > 0) std::this_thread::sleep_for(reply.chunk_delay);
        return write((*chunks)[(*position)++]);
      }
      if (reply.endless && !chunks->empty()) {
        if (stopping_.load() || *sent >= reply.endless_guard_bytes) return false;
        if (reply.chunk_delay.count() > 0) std::this_thread::sleep_for(reply.chunk_delay);
        return write(chunks->back());
      }
      if (reply.cut) return false;
      if (reply.stall) {
        while (!stopping_.load() && sink.is_writable()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
      }
      sink.done();
      return true;
    });
  };
  server_->Post(".*", handler);
  server_->Get(".*", handler);
  server_->Delete(".*", handler);
  port_ = serve_on_loopback(*server_, thread_);
}

FakeProvider::~FakeProvider() {
  stopping_.store(true);
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeProvider::script(std::vector<FakeReply> replies) {
  std::lock_guard lock(mutex_);
  replies_ = std::move(replies);
}

void FakeProvider::answer_only(std::string path) {
  std::lock_guard lock(mutex_);
  only_path_ = std::move(path);
}

std::string FakeProvider::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeProvider::base_url() const { return origin() + "/v1"; }

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeProvider::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

Json official_provider_settings(const FakeProvider& provider) {
  Json source{{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "official-chat"}};
  return Json{{"ai_sources_json", Json::array({source}).dump()},
              {"default_ai_source_id", "zarvo_official_auto"},
              {"zarvo_official_base_url", provider.origin()},
              {"zarvo_auth_session_json", Json{{"accessToken", "at"}, {"apiKey", "sk-gen"}}.dump()}};
}

}  // namespace zarvo::testing
