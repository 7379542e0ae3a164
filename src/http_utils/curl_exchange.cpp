// The request value through the curl program.
#include "http_utils/curl_exchange.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "core/cancel_scope.h"
#include "helpers/child_process.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "http_utils/curl_command.h"

namespace zarvo {

namespace {

// curl writes the status after everything else on standard error.
constexpr std::string_view kStatusMarker = "\n__ZARVO_HTTP_STATUS__:";

// Milliseconds as curl's seconds with a fraction.
std::string curl_seconds(long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
  return text;
}

HttpReply refused(std::string text) {
  HttpReply reply;
  reply.failure = HttpFailure::kOther;
  reply.failure_detail = text;
  reply.failure_text = std::move(text);
  return reply;
}

// The status after the marker, and curl's own error text before it.
std::pair<long, std::string> split_stderr(const std::string& text) {
  size_t at = text.rfind(kStatusMarker);
  if (at == std::string::npos) return {0, text};
  long status = 0;
  std::string_view digits = std::string_view(text).substr(at + kStatusMarker.size());
  std::from_chars(digits.data(), digits.data() + digits.size(), status);
  return {status, text.substr(0, at)};
}

}  // namespace

HttpReply send_http_through_curl(const HttpExchangeRequest& request) {
  if (auto reason = unsent_address_reason(request, false)) return refused(*reason);
  if (!request.form.empty()) return refused("a multipart form is sent in process only");
  auto workdir = CurlWorkDir::create("zarvo-curl-text-");
  if (!workdir.ok()) return refused(workdir.error());
  std::vector<std::string> header_lines = request.headers;
  if (bearer_key_may_go(request)) header_lines.push_back("Authorization: Bearer " + trim_text(*request.bearer_key));
  if (!request.user_agent.empty()) header_lines.push_back("User-Agent: " + request.user_agent);
  auto config = write_curl_request_config(workdir->path(), request.url, header_lines);
  if (!config.ok()) return refused(config.error());

  const std::string& redirect_protocols =
      request.redirect_protocols.empty() ? request.protocols : request.redirect_protocols;
  std::vector<std::string> argv{
      "curl", "-q", "-sS", "--proto", "=" + request.protocols, "--proto-redir", "=" + redirect_protocols};
  const bool sends_body = request.body.has_value();
  if ((request.method != "GET" && request.method != "POST") || (request.method == "POST" && !sends_body))
    argv.insert(argv.end(), {"-X", request.method});
  if (request.max_redirects > 0) argv.insert(argv.end(), {"-L", "--max-redirs", std::to_string(request.max_redirects)});
  if (request.connect_timeout_ms > 0)
    argv.insert(argv.end(), {"--connect-timeout", curl_seconds(request.connect_timeout_ms)});
  if (request.timeout_ms > 0) argv.insert(argv.end(), {"--max-time", curl_seconds(request.timeout_ms)});
  if (request.no_proxy_at_all) argv.insert(argv.end(), {"--noproxy", "*"});
  else if (!request.no_proxy.empty()) argv.insert(argv.end(), {"--noproxy", request.no_proxy});
  // curl takes sizes up to its own offset type; a larger cap is no cap for it.
  if (request.max_reply_bytes < (size_t{1} << 62))
    argv.insert(argv.end(), {"--max-filesize", std::to_string(request.max_reply_bytes)});
  argv.insert(argv.end(), {"-K", config->string()});
  if (sends_body) argv.insert(argv.end(), {"--data-binary", "@-"});
  argv.insert(argv.end(), {"-w", "%{stderr}" + std::string(kStatusMarker) + "%{http_code}"});

  ChildProcessRequest child;
  child.argv = std::move(argv);
  child.stdin_bytes = request.body;
  // curl ends itself at --max-time; this only catches a curl that hangs.
  if (request.timeout_ms > 0)
    child.time_limit =
        std::chrono::milliseconds(request.timeout_ms + request.connect_timeout_ms) + std::chrono::seconds(30);
  child.stdout_limit = request.max_reply_bytes == SIZE_MAX ? 0 : request.max_reply_bytes;
  std::optional<CancelScope> scope;
  if (request.cancel) scope.emplace(request.cancel);
  auto ran = run_child_process(child);
  if (!ran.ok()) return refused(ran.error());
  ChildProcessOutput& out = *ran;
  auto [status, stderr_text] = split_stderr(out.stderr_bytes);

  HttpReply reply;
  reply.status = status;
  if (out.success()) {
    reply.body = std::move(out.stdout_bytes);
    return reply;
  }
  if (out.stdout_limit_exceeded || (out.exited && out.exit_code == 63)) {
    reply.failure = HttpFailure::kOverCap;
    reply.failure_detail = "reply larger than " + std::to_string(request.max_reply_bytes) + " bytes refused";
    reply.failure_text = reply.failure_detail;
    return reply;
  }
  reply.body = std::move(out.stdout_bytes);
  if (out.cancelled) reply.failure = HttpFailure::kCancelled;
  else if (out.exited && out.exit_code == 28) reply.failure = HttpFailure::kTimedOut;
  else if (out.exited && out.exit_code == 18) reply.failure = HttpFailure::kCutShort;
  else reply.failure = HttpFailure::kOther;
  std::string error = output_excerpt(trim_view(stderr_text));
  if (out.cancelled) error = kWorkStoppedText;
  if (error.empty()) error = "curl failed with status " + child_exit_status_text(out);
  reply.failure_detail = error;
  reply.failure_text = error;
  return reply;
}

}  // namespace zarvo
