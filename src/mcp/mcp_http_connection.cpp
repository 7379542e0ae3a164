// An MCP server over HTTP, in process through libcurl. "streamable-http":
// each message is one POST with "Accept: application/json,
// text/event-stream"; the answer is the JSON body or the event stream's
// message carrying the request's id. The initialize answer's
// "Mcp-Session-Id" goes on every later request with "MCP-Protocol-Version";
// a 404 to a request that carried it ends the session; closing sends DELETE.
// No redirect is followed; a 401 is the request's failure.

#include <mutex>

#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "json/json_parse.h"
#include "mcp/mcp_connection.h"

namespace zarvo {

namespace {

struct Exchange {
  long status = 0;
  std::string content_type;
  std::optional<std::string> session_id;
  std::string body;
};

void header_line(Exchange& exchange, std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string name = text_ascii_lower(trim_view(line.substr(0, colon)));
  const std::string value(trim_view(line.substr(colon + 1)));
  if (name == "content-type") exchange.content_type = text_ascii_lower(value);
  else if (name == "mcp-session-id" && !value.empty()) exchange.session_id = value;
}

// The "message" events' data of an event stream.
std::vector<std::string> event_stream_messages(std::string_view body) {
  std::vector<std::string> messages;
  std::string event;
  std::string data;
  auto flush = [&] {
    if (!data.empty() && (event.empty() || event == "message")) messages.push_back(data);
    event.clear();
    data.clear();
  };
  size_t start = 0;
  while (start < body.size()) {
    size_t nl = body.find('\n', start);
    if (nl == std::string_view::npos) nl = body.size();
    std::string_view line = body.substr(start, nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = nl + 1;
    if (line.empty()) {
      flush();
      continue;
    }
    auto value_of = [&](size_t n) {
      std::string_view v = line.substr(n);
      if (v.starts_with(' ')) v.remove_prefix(1);
      return std::string(v);
    };
    if (line.starts_with("event:")) event = value_of(6);
    else if (line.starts_with("data:")) {
      if (!data.empty()) data.push_back('\n');
      data += value_of(5);
    }
  }
  flush();
  return messages;
}

class HttpConnection final : public McpConnection {
 public:
  explicit HttpConnection(McpServerRecord record) : record_(std::move(record)) {}

  ~HttpConnection() override {
    std::lock_guard lock(mutex_);
    if (!session_id_ || ended_) return;
    Exchange exchange;
    (void)send("DELETE", std::nullopt, McpDeadline::after(2000), exchange);
  }

  std::string connection_strategy() const override { return "stateless"; }

  std::optional<std::string> ended() const override {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  Result<Json> request(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    std::lock_guard lock(mutex_);
    if (ended_) return make_error(*ended_);
    // Without a session every request is id 1; within one, ids never repeat.
    const uint64_t id = session_id_ ? next_id_++ : 1;
    Json message{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    Exchange exchange;
    const bool had_session = session_id_.has_value();
    if (Status sent = send("POST", json_compact_text(message), deadline, exchange); !sent.ok()) {
      if (!failed_with(sent, ErrorKind::TimedOut)) return std::move(sent).take_error();
      // The server may still be working on it: tell it to stop.
      Json cancel{{"jsonrpc", "2.0"},
                  {"method", "notifications/cancelled"},
                  {"params", {{"reason", "request timed out"}, {"requestId", id}}}};
      Exchange ignored;
      (void)send("POST", json_compact_text(cancel), McpDeadline::after(1000), ignored);
      return make_error(mcp_timeout_text(method, deadline.wait_ms), ErrorKind::TimedOut);
    }
    if (exchange.status == 404 && had_session) {
      ended_ = "MCP server `" + record_.name + "` ended its session (HTTP 404)";
      return make_error(*ended_);
    }
    if (exchange.status < 200 || exchange.status >= 300) return make_error(status_error(exchange));
    auto answer = answer_of(exchange, id);
    if (!answer.ok()) return answer;
    if (method == "initialize") {
      if (exchange.session_id) session_id_ = exchange.session_id;
      const Json::json_pointer version("/result/protocolVersion");
      if (answer.value().contains(version) && answer.value().at(version).is_string())
        protocol_version_ = answer.value().at(version).get<std::string>();
    }
    return answer;
  }

  Status notify(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    std::lock_guard lock(mutex_);
    if (ended_) return make_error(*ended_);
    Json message{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    Exchange exchange;
    if (Status sent = send("POST", json_compact_text(message), deadline, exchange); !sent.ok()) {
      if (failed_with(sent, ErrorKind::TimedOut))
        return make_error(mcp_timeout_text(method, deadline.wait_ms), ErrorKind::TimedOut);
      return sent;
    }
    if (exchange.status < 200 || exchange.status >= 300) return make_error(status_error(exchange));
    return ok_status();
  }

 private:
  static constexpr std::string_view kTimedOut = "timed out";

  std::string status_error(const Exchange& exchange) const {
    std::string text = "MCP server `" + record_.name + "` answered HTTP " + std::to_string(exchange.status);
    const std::string body = trim_text(exchange.body.substr(0, 300));
    if (!body.empty()) text += ": " + body;
    return text;
  }

  Result<Json> answer_of(const Exchange& exchange, uint64_t id) const {
    if (exchange.content_type.starts_with("text/event-stream")) {
      for (const std::string& data : event_stream_messages(exchange.body)) {
        auto parsed = parse_bounded_json(data);
        if (!parsed.ok() || !parsed.value().is_object()) continue;
        const Json& message = parsed.value();
        if (message.contains("id") && message["id"] == id && !message.contains("method")) return parsed;
      }
      return make_error("MCP server `" + record_.name + "` sent no answer to the request on its event stream");
    }
    auto parsed = parse_bounded_json(exchange.body);
    if (!parsed.ok()) return make_error("MCP server `" + record_.name + "` sent no JSON answer: " + parsed.error());
    return parsed;
  }

  Status send(const char* verb, const std::optional<std::string>& body, const McpDeadline& deadline,
              Exchange& exchange) {
    if (!record_.url || trim_text(*record_.url).empty()) return make_error("缺少 MCP URL");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - McpClock::now()).count();
    if (left <= 0) return make_error(std::string(kTimedOut), ErrorKind::TimedOut);
    HttpExchangeRequest request;
    // The server the person switched on.
    request.address_source = HttpAddressSource::kConfiguredService;
    request.method = verb;
    request.url = *record_.url;
    request.connect_timeout_ms = static_cast<long>(left);
    request.timeout_ms = static_cast<long>(left);
    request.body = body;
    if (body) request.headers.push_back("Content-Type: application/json");
    request.headers.push_back("Accept: application/json, text/event-stream");
    request.bearer_key = mcp_bearer_token(record_);
    if (session_id_) {
      request.headers.push_back("Mcp-Session-Id: " + *session_id_);
      request.headers.push_back("MCP-Protocol-Version: " + protocol_version_);
    }
    request.max_reply_bytes = kMaxMcpMessageBytes;
    request.on_header = [&exchange](std::string_view line) { header_line(exchange, line); };
    HttpReply reply = send_http_in_process(request);
    exchange.status = reply.status;
    exchange.body = std::move(reply.body);
    if (reply.failure == HttpFailure::kOverCap) {
      ended_ = "MCP server `" + record_.name + "` sent a message over 32 MiB";
      return make_error(*ended_);
    }
    if (reply.failure == HttpFailure::kTimedOut) return make_error(std::string(kTimedOut), ErrorKind::TimedOut);
    if (!reply.ok()) return make_error(reply.failure_detail);
    return ok_status();
  }

  const McpServerRecord record_;
  mutable std::mutex mutex_;
  std::optional<std::string> ended_;
  std::optional<std::string> session_id_;
  std::string protocol_version_ = "2024-11-05";
  uint64_t next_id_ = 2;
};

}  // namespace

Result<std::unique_ptr<McpConnection>> open_mcp_http_connection(const McpServerRecord& record) {
  return std::unique_ptr<McpConnection>(std::make_unique<HttpConnection>(record));
}

}  // namespace zarvo
