// The curl JSON transport.
#include "http_utils/curl_json.h"

#include <charconv>
#include <cstdlib>

#include "helpers/child_process.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "http_utils/curl_command.h"
#include "http_utils/http_helpers.h"
#include "http_utils/http_log.h"
#include "json/json_parse.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// Log texts are redacted but not shortened by the redactor beyond this.
constexpr size_t kLogRedactionLimit = 100000;

const char* transport_label(bool http11) { return http11 ? "http1.1" : "default"; }

std::string or_empty_marker(std::string_view text) {
  std::string t = trim_text(text);
  return t.empty() ? "<empty>" : t;
}

bool header_name_is_secret(std::string_view name) {
  std::string lower = text_ascii_lower(name);
  for (const char* word : {"key", "secret", "token", "authorization"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::string request_headers_for_log(const CurlJsonRequest& request) {
  std::string out = "Content-Type: application/json";
  if (usable_bearer_key(request.bearer_key)) out += "\nAuthorization: Bearer <REDACTED>";
  for (const auto& [name, value] : request.headers)
    out += "\n" + name + ": " + (header_name_is_secret(name) ? std::string("<REDACTED>") : value);
  return out;
}

// Bodies can carry passwords and tokens (sign-in, key management), so the
// whole redaction applies, not only the shortening of base64 payloads.
std::string request_body_for_log(const std::optional<std::string>& body_text) {
  if (!body_text) return "<empty>";
  if (auto value = parse_bounded_json(*body_text); value.ok()) {
    redact_base64_in_json(*value);
    return json_compact_text(redact_json_value(*value, kLogRedactionLimit));
  }
  return or_empty_marker(redact_text(redact_data_urls(*body_text), kLogRedactionLimit));
}

std::string response_body_for_log(std::string_view body) {
  if (auto value = parse_bounded_json(body); value.ok())
    return json_compact_text(redact_json_value(*value, kLogRedactionLimit));
  return redact_text(body, kLogRedactionLimit);
}

std::string read_response_headers_file(const std::filesystem::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return trim_text(utf8_lossy(text));
}

struct AttemptLog {
  const CurlJsonRequest& request;
  bool http11;
  std::string exit_status;
  std::string request_headers;
  // Redacted, or the chat-completions placeholder with its size.
  std::string request_body;
  std::string response_headers;
  std::string response_body;
  std::string stderr_text;
};

// A chat-completions body is shown only when asked for; otherwise its size.
bool shows_request_body(const CurlJsonRequest& request) {
  if (request.url.find("/chat/completions") == std::string::npos) return true;
  const char* flag = std::getenv("ZARVO_HTTP_TRACE_BODY");
  return flag && std::string_view(flag) == "1";
}

// The texts of an attempt's log lines, made only when one is written: a
// request body can be tens of megabytes (a maintenance pass shows the model
// every memory), and its redacted copy is needed only when it is shown.
AttemptLog attempt_log(const CurlJsonRequest& request, bool http11, const ChildProcessOutput& out,
                       const std::optional<std::string>& body_text, const std::filesystem::path& headers_file,
                       const std::optional<std::string>& key, std::string_view response_body,
                       std::string_view stderr_text) {
  AttemptLog log{request, http11, child_exit_status_text(out)};
  log.request_headers = request_headers_for_log(request);
  if (shows_request_body(request)) log.request_body = request_body_for_log(body_text);
  else
    log.request_body = "<redacted chat completions request body; " +
                       std::to_string(body_text ? text_char_count(*body_text) : 0) + " chars>";
  log.response_headers = redact_auth_headers(read_response_headers_file(headers_file), key);
  log.response_body = response_body_for_log(response_body);
  log.stderr_text = redact_text(stderr_text, kLogRedactionLimit);
  return log;
}

void log_curl_json_diagnostic(const AttemptLog& log, const std::optional<std::string>& error,
                              const std::optional<std::string>& trailer) {
  std::string text = "[http][curl-json] diagnostic method=" + log.request.method + " url=" + log.request.url +
                     " transport=" + transport_label(log.http11) + " exit_status=" + log.exit_status;
  if (error && !is_blank(*error)) text += "\nerror:\n" + trim_text(*error);
  if (trailer && !is_blank(*trailer)) text += "\nresponse_status_trailer:\n" + trim_text(*trailer);
  const std::string& body_section = log.request_body;
  auto section = [&](const char* name, std::string_view value) {
    text += "\n" + std::string(name) + ":\n" + or_empty_marker(value);
  };
  section("request_headers", log.request_headers);
  section("request_body", body_section);
  section("response_headers", log.response_headers);
  section("response_body", log.response_body);
  section("stderr", log.stderr_text);
  http_log_line(text);
}

void log_http_json_error(const CurlJsonRequest& request, bool http11, uint16_t status, std::string_view body) {
  HttpJsonError error = http_json_error_from_response(status, trim_view(body));
  error.raw = response_body_for_log(error.raw);
  http_trace_line(format_http_error_log("http-json", request.method, request.url, error) +
                  " transport=" + transport_label(http11));
}

std::string escape_line_breaks(std::string_view text) {
  return replace_all(replace_all(text, "\n", "\\n"), "\r", "\\r");
}

Result<uint16_t> parse_status(std::string_view text) {
  if (text.empty()) return Error{"cannot parse integer from empty string"};
  uint32_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 0 && c == '+' && text.size() > 1) continue;
    if (c < '0' || c > '9') return Error{"invalid digit found in string"};
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return Error{"number too large to fit in target type"};
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::pair<std::string, std::optional<std::string>> split_status_trailer(std::string_view output) {
  size_t at = output.rfind(kHttpStatusMarker);
  if (at == std::string_view::npos) return {trim_text(output), std::nullopt};
  return {trim_text(output.substr(0, at)), trim_text(output.substr(at + std::string_view(kHttpStatusMarker).size()))};
}

std::string truncate_for_log(std::string_view text) { return text_cut_with_ellipsis(trim_view(text), 240); }

std::string output_for_log(std::string_view text) {
  if (is_blank(text)) return "<empty>";
  return truncate_for_log(text);
}

bool is_http2_transport_failure(std::string_view error_text) {
  std::string lower = text_ascii_lower(error_text);
  for (const char* needle : {"curl: (16)", "curl: (52)", "empty reply from server", "http2 framing layer",
                             "http/2 framing layer", "http2 stream", "http/2 stream"})
    if (lower.find(needle) != std::string::npos) return true;
  return false;
}

Result<CurlJsonResponse> curl_json_request(const CurlJsonRequest& request) {
  auto first = curl_json_request_once(request, false);
  if (first.ok() || !request.transport_retry) return first;
  if (!is_http2_transport_failure(first.error())) return first;
  http_trace_line("[http][curl-json] transport retry method=" + request.method + " url=" + request.url +
                  " upgrade=http1.1 reason=" + truncate_for_log(first.error()));
  return curl_json_request_once(request, true);
}

Result<CurlJsonResponse> curl_json_request_once(const CurlJsonRequest& request, bool use_http1_1) {
  std::optional<std::string> body_text;
  if (request.body) body_text = json_compact_text(*request.body);

  ZARVO_TRY_ASSIGN(CurlWorkDir workdir, CurlWorkDir::create("zarvo-curl-json-"));
  std::filesystem::path headers_file = workdir.path() / kCurlResponseHeadersFileName;

  auto key = usable_bearer_key(request.bearer_key);
  std::vector<std::string> header_lines{"Content-Type: application/json"};
  if (key) header_lines.push_back("Authorization: Bearer " + *key);
  // curl drops a header written "Name:" with nothing after it; "Name;" sends
  // it with an empty value.
  for (const auto& [name, value] : request.headers)
    header_lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  ZARVO_TRY_ASSIGN(std::filesystem::path config, write_curl_request_config(workdir.path(), request.url, header_lines));

  uint64_t max_time = request.timeout_seconds.value_or(0);
  if (max_time == 0) max_time = kCurlDefaultMaxTimeSeconds;
  std::vector<std::string> argv{"curl", "-q", "-sS", "-X", request.method};
  if (use_http1_1) argv.push_back("--http1.1");
  argv.insert(argv.end(),
              {"--connect-timeout", std::to_string(kCurlConnectTimeoutSeconds), "--max-time", std::to_string(max_time),
               "--proto", kCurlProtocols, "--proto-redir", kCurlProtocols, "-K", config.string()});
  // curl stops early when the reply announces its size; the child's output
  // limit catches a reply that does not.
  const uint64_t max_reply = request.max_reply_bytes.value_or(kCurlDefaultMaxReplyBytes);
  argv.insert(argv.end(), {"--max-filesize", std::to_string(max_reply)});
  if (body_text) argv.insert(argv.end(), {"--data-binary", "@-"});
  argv.insert(argv.end(), {"-D", headers_file.string(), "-w", std::string("\n") + kHttpStatusMarker + "%{http_code}"});

  ChildProcessRequest child;
  child.argv = std::move(argv);
  child.stdin_bytes = body_text;
  // curl ends itself at --max-time; this only catches a curl that hangs.
  child.time_limit = std::chrono::seconds(max_time + kCurlConnectTimeoutSeconds + 30);
  // Room for the status trailer after the body.
  child.stdout_limit = max_reply + 64;
  ZARVO_TRY_ASSIGN(ChildProcessOutput out, run_child_process(child));
  if (out.stdout_limit_exceeded) return Error{"reply larger than " + std::to_string(max_reply) + " bytes refused"};

  std::string stdout_text = utf8_lossy(out.stdout_bytes);
  std::string stderr_text = trim_text(utf8_lossy(out.stderr_bytes));
  auto [response_body, trailer] = split_status_trailer(stdout_text);

  auto log = [&] {
    return attempt_log(request, use_http1_1, out, body_text, headers_file, key, response_body, stderr_text);
  };

  if (!out.success()) {
    const AttemptLog failed = log();
    std::string error =
        !stderr_text.empty() ? output_excerpt(stderr_text) : "curl failed with status " + failed.exit_status;
    http_log_line("[http][curl-json] curl_error method=" + request.method + " url=" + request.url +
                  " transport=" + transport_label(use_http1_1) + " exit_status=" + failed.exit_status +
                  " error=" + truncate_for_log(error) + " stdout=" + output_for_log(failed.response_body));
    log_curl_json_diagnostic(failed, error, std::nullopt);
    return Error{error};
  }

  if (!trailer) return Error{"Invalid HTTP response trailer"};
  auto status = parse_status(*trailer);
  if (!status.ok()) return Error{"Invalid HTTP status code: " + status.error()};
  uint16_t code = *status;
  bool failed_status = code < 200 || code > 299;

  if (response_body.empty()) {
    http_log_line("[http][curl-json] empty_json_body method=" + request.method + " url=" + request.url +
                  " transport=" + transport_label(use_http1_1) + " status=" + std::to_string(code));
    if (failed_status) {
      log_curl_json_diagnostic(log(), std::nullopt, *trailer);
      log_http_json_error(request, use_http1_1, code, response_body);
    }
    return CurlJsonResponse{Json::object(), code};
  }

  auto parsed = parse_bounded_json(response_body);
  if (!parsed.ok()) {
    size_t chars = text_char_count(response_body);
    std::string preview = chars <= 3000 ? response_body
                                        : std::string(text_char_prefix(response_body, 3000)) +
                                              "...<truncated:" + std::to_string(chars - 3000) + ">";
    std::string error = "上游返回了非 JSON 响应：status=" + std::to_string(code) + " body=" + preview;
    http_log_line("[http][curl-json] invalid_json method=" + request.method + " url=" + request.url +
                  " transport=" + transport_label(use_http1_1) + " status=" + std::to_string(code) +
                  " body=" + escape_line_breaks(redact_text(preview, kLogRedactionLimit)) + " error=" + parsed.error());
    return Error{error};
  }

  if (failed_status) {
    log_curl_json_diagnostic(log(), std::nullopt, *trailer);
    log_http_json_error(request, use_http1_1, code, response_body);
  }
  if (request.refresh_on_401 && code == 401) {
    ZARVO_TRY_ASSIGN(std::optional<std::string> fresh_key, request.on_401
                                                               ? request.on_401(request.url, key, "json-http-401")
                                                               : answer_http_401(request.url, key, "json-http-401"));
    if (fresh_key) {
      CurlJsonRequest again = request;
      again.bearer_key = std::move(fresh_key);
      again.refresh_on_401 = false;
      again.transport_retry = !use_http1_1;
      return curl_json_request(again);
    }
  }
  return CurlJsonResponse{std::move(parsed).value(), code};
}

}  // namespace zarvo
