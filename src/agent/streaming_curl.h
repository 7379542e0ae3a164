// A streamed model request carried by a curl child process: the Gemini- and
// Anthropic-protocol turns hand it a URL, header lines and a body, read the
// server-sent events it yields one by one, and let it decide the request's
// outcome. The URL and headers (keys among them) travel in a private 0600
// config file and the body on curl's standard input, never on its command
// line. A session's child is registered so a cancel can kill it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct StreamingCurlRequest {
  std::string url;
  // "Name: value" lines sent after the content type, in order.
  std::vector<std::string> extra_headers;
  Json body;
  std::optional<std::string> session_id;
  // Only for the HTTP error log line.
  std::string runtime_mode;
  std::string model;
};

// The write-out text after the body: a line feed, the marker, the code.
inline constexpr const char* kCurlStatusWriteOut = "\n__ZARVO_HTTP_STATUS__:%{http_code}";
inline constexpr const char* kChatGenerationCancelled = "chat generation cancelled";
// How long a child that is no longer read may take to end before it is killed.
inline constexpr int kStreamingCurlExitGraceMs = 5000;

class StreamingCurlChild;

// Ends the child if it was never finished: unregistered, killed and reaped.
struct StreamingCurlChildDeleter {
  void operator()(StreamingCurlChild* child) const;
};
using StreamingCurlHandle = std::unique_ptr<StreamingCurlChild, StreamingCurlChildDeleter>;

// curl's arguments, the program name first: never the URL, a header or the body.
std::vector<std::string> streaming_curl_argv(const std::string& program, const std::string& config_path);

// The URL with the value of its "key" query parameter masked.
std::string mask_url_key_parameter(const std::string& url);

// Starts curl (found as a regular executable in an absolute PATH folder) in
// its own process group, registers it under the session, starts the
// collector of its error output and writes the body to its input.
Result<StreamingCurlHandle> start_streaming_curl(const AppState& state, const StreamingCurlRequest& request);

// The next event's text; none at the end of the output (data lines of an
// unfinished event are dropped). A cancelled session's child is killed here.
Result<std::optional<std::string>> next_sse_event(const AppState& state, StreamingCurlChild& child);

// Once after reading stopped: unregisters and reaps the child and decides,
// in this order, cancel, curl's failure, the HTTP status.
Status finish_streaming_curl(const AppState& state, StreamingCurlChild& child);

// curl's standard error, trimmed, once the request finished.
std::string streaming_curl_error_output(const StreamingCurlChild& child);

// Whether the session's chat generation was asked to stop.
bool chat_generation_cancelled(const AppState& state, const std::optional<std::string>& session_id);

}  // namespace zarvo
