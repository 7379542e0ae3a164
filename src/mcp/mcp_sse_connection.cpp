// An MCP server over the older "sse" transport: the event stream stays open
// on a reader thread; its "endpoint" event names where requests are posted
// (resolved against the stream's address and used only on the same origin,
// so the bearer token never leaves for another host); each answer arrives
// on the stream as a "message" event carrying the request's id.
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "json/json_parse.h"
#include "mcp/mcp_connection.h"

namespace zarvo {

namespace {

struct UrlParts {
  std::string scheme, host, port;
};

std::optional<UrlParts> origin_of(CURLU* url) {
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK ||
      curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return std::nullopt;
  }
  UrlParts parts{text_ascii_lower(scheme), text_ascii_lower(host), port};
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return parts;
}

}  // namespace

std::optional<std::string> mcp_sse_endpoint_for(const std::string& stream_url, const std::string& endpoint) {
  CURLU* base = curl_url();
  std::optional<std::string> result;
  if (curl_url_set(base, CURLUPART_URL, stream_url.c_str(), 0) == CURLUE_OK) {
    auto stream_origin = origin_of(base);
    if (curl_url_set(base, CURLUPART_URL, endpoint.c_str(), 0) == CURLUE_OK) {
      auto endpoint_origin = origin_of(base);
      char* full = nullptr;
      if (stream_origin && endpoint_origin && stream_origin->scheme == endpoint_origin->scheme &&
          stream_origin->host == endpoint_origin->host && stream_origin->port == endpoint_origin->port &&
          curl_url_get(base, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        result = full;
      }
      curl_free(full);
    }
  }
  curl_url_cleanup(base);
  return result;
}

namespace {

class SseConnection final : public McpConnection {
 public:
  explicit SseConnection(McpServerRecord record) : record_(std::move(record)) {}

  ~SseConnection() override {
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
  }

  std::string connection_strategy() const override { return "stateless"; }

  std::optional<std::string> ended() const override {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  Result<Json> request(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    ZARVO_TRY_ASSIGN(std::string endpoint, ensure_endpoint(method, deadline));
    uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      id = next_id_++;
      pending_[id] = std::nullopt;
    }
    Json message{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    if (Status posted = post(endpoint, json_compact_text(message), method, deadline); !posted.ok()) {
      std::lock_guard lock(mutex_);
      pending_.erase(id);
      return std::move(posted).take_error();
    }
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline.at, [&] { return pending_[id].has_value() || ended_; });
    std::optional<Json> answer = std::move(pending_[id]);
    pending_.erase(id);
    if (answer) return std::move(*answer);
    if (ended_) return make_error(*ended_);
    return make_error(mcp_timeout_text(method, deadline.wait_ms));
  }

  Status notify(const std::string& method, const Json& params, const McpDeadline& deadline) override {
    ZARVO_TRY_ASSIGN(std::string endpoint, ensure_endpoint(method, deadline));
    Json message{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    return post(endpoint, json_compact_text(message), method, deadline);
  }

 private:
  Result<std::string> ensure_endpoint(const std::string& method, const McpDeadline& deadline) {
    if (!record_.url || trim_text(*record_.url).empty()) return make_error("缺少 MCP URL");
    std::unique_lock lock(mutex_);
    if (!started_) {
      started_ = true;
      reader_ = std::thread([this] { read_stream(); });
    }
    changed_.wait_until(lock, deadline.at, [&] { return endpoint_.has_value() || ended_; });
    if (endpoint_) return *endpoint_;
    if (ended_) return make_error(*ended_);
    return make_error(mcp_timeout_text(method, deadline.wait_ms));
  }

  void end_with(std::string reason) {
    {
      std::lock_guard lock(mutex_);
      if (!ended_) ended_ = std::move(reason);
    }
    changed_.notify_all();
  }

  void on_event(const std::string& event, const std::string& data) {
    if (event == "endpoint") {
      auto resolved = mcp_sse_endpoint_for(*record_.url, trim_text(data));
      if (!resolved) {
        end_with("MCP server `" + record_.name + "` named a message endpoint on another origin; refused");
        return;
      }
      {
        std::lock_guard lock(mutex_);
        endpoint_ = *resolved;
      }
      changed_.notify_all();
      return;
    }
    if (!event.empty() && event != "message") return;
    auto parsed = parse_bounded_json(data);
    if (!parsed.ok() || !parsed.value().is_object()) return;
    const Json& message = parsed.value();
    if (message.contains("method")) {
      if (message["method"] == "notifications/tools/list_changed") {
        tools_changed = true;
        if (on_tools_changed) on_tools_changed();
      }
      return;
    }
    if (!message.contains("id") || !message["id"].is_number_unsigned()) return;
    {
      std::lock_guard lock(mutex_);
      auto slot = pending_.find(message["id"].get<uint64_t>());
      if (slot == pending_.end()) return;
      slot->second = std::move(parsed).value();
    }
    changed_.notify_all();
  }

  // The stream's bytes, cut into events; false once one message outgrows
  // kMaxMcpMessageBytes.
  bool on_bytes(std::string_view bytes) {
    stream_.append(bytes);
    if (stream_.size() > kMaxMcpMessageBytes) return false;
    size_t nl;
    while ((nl = stream_.find('\n')) != std::string::npos) {
      std::string line = stream_.substr(0, nl);
      stream_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) {
        if (!data_.empty() || !event_.empty()) on_event(event_, data_);
        event_.clear();
        data_.clear();
      } else if (line.starts_with("event:")) {
        event_ = trim_text(line.substr(6));
      } else if (line.starts_with("data:")) {
        std::string value = line.substr(5);
        if (value.starts_with(' ')) value.erase(0, 1);
        if (!data_.empty()) data_.push_back('\n');
        data_ += value;
      }
    }
    return true;
  }

  HttpExchangeRequest base_request(const std::string& url) const {
    HttpExchangeRequest request;
    // The server the person switched on.
    request.address_source = HttpAddressSource::kConfiguredService;
    request.url = url;
    request.bearer_key = mcp_bearer_token(record_);
    request.key_origin = *record_.url;
    return request;
  }

  void read_stream() {
    HttpExchangeRequest request = base_request(*record_.url);
    request.headers.push_back("Accept: text/event-stream");
    request.on_body = [this](std::string_view bytes) { return on_bytes(bytes); };
    // The stream never ends by itself; each message in it is bounded instead.
    request.sink_bounds_itself = true;
    request.cancel = &stopping_;
    HttpReply reply = send_http_in_process(request);
    std::string reason = "MCP server `" + record_.name + "` closed its event stream";
    if (reply.failure == HttpFailure::kSinkStopped)
      reason = "MCP server `" + record_.name + "` sent a message over 32 MiB";
    else if (reply.status >= 300)
      reason = "MCP server `" + record_.name + "` answered HTTP " + std::to_string(reply.status);
    else if (!reply.ok() && reply.failure != HttpFailure::kCancelled) reason += ": " + reply.failure_detail;
    end_with(std::move(reason));
  }

  Status post(const std::string& endpoint, const std::string& body, const std::string& method,
              const McpDeadline& deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - McpClock::now()).count();
    if (left <= 0) return make_error(mcp_timeout_text(method, deadline.wait_ms));
    HttpExchangeRequest request = base_request(endpoint);
    request.method = "POST";
    request.connect_timeout_ms = static_cast<long>(left);
    request.timeout_ms = static_cast<long>(left);
    request.body = body;
    request.headers.push_back("Content-Type: application/json");
    // The answer comes on the stream; the post's own reply is an acknowledgement.
    request.max_reply_bytes = kMaxMcpMessageBytes;
    request.cancel = &stopping_;
    HttpReply reply = send_http_in_process(request);
    if (reply.failure == HttpFailure::kTimedOut) return make_error(mcp_timeout_text(method, deadline.wait_ms));
    if (!reply.ok()) return make_error(reply.failure_detail);
    if (reply.status < 200 || reply.status >= 300)
      return make_error("MCP server `" + record_.name + "` answered HTTP " + std::to_string(reply.status));
    return ok_status();
  }

  const McpServerRecord record_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, std::optional<Json>> pending_;
  std::optional<std::string> ended_;
  std::optional<std::string> endpoint_;
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  uint64_t next_id_ = 1;
  std::thread reader_;
  // The reader thread's own.
  std::string stream_;
  std::string event_;
  std::string data_;
};

}  // namespace

Result<std::unique_ptr<McpConnection>> open_mcp_sse_connection(const McpServerRecord& record) {
  return std::unique_ptr<McpConnection>(std::make_unique<SseConnection>(record));
}

}  // namespace zarvo
