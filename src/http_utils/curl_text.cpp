// The raw-body curl request.
#include "http_utils/curl_text.h"

#include "core/cancel_scope.h"
#include "helpers/child_process.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "http_utils/curl_command.h"

namespace zarvo {

Result<std::string> curl_request_text(const CurlTextRequest& request) {
  std::optional<std::string> body_text;
  if (request.body) body_text = json_compact_text(*request.body);

  ZARVO_TRY_ASSIGN(CurlWorkDir workdir, CurlWorkDir::create("zarvo-curl-text-"));
  std::vector<std::string> header_lines;
  if (auto key = usable_bearer_key(request.bearer_key)) header_lines.push_back("Authorization: Bearer " + *key);
  for (const auto& [name, value] : request.headers) header_lines.push_back(name + ": " + value);
  if (body_text) header_lines.push_back("Content-Type: application/json");
  ZARVO_TRY_ASSIGN(std::filesystem::path config, write_curl_request_config(workdir.path(), request.url, header_lines));

  unsigned max_time = request.max_time_seconds ? request.max_time_seconds : kCurlDefaultMaxTimeSeconds;
  std::vector<std::string> argv{"curl", "-q", "-sS", "-L", "-X", request.method,
                                "--connect-timeout", std::to_string(kCurlConnectTimeoutSeconds),
                                "--max-time", std::to_string(max_time), "--proto", kCurlProtocols,
                                "--proto-redir", kCurlProtocols, "-K", config.string()};
  if (body_text) argv.insert(argv.end(), {"--data-binary", "@-"});

  ChildProcessRequest child;
  child.argv = std::move(argv);
  child.stdin_bytes = body_text;
  child.time_limit = std::chrono::seconds(max_time + kCurlConnectTimeoutSeconds + 30);
  child.stdout_limit = request.max_reply_bytes;
  ZARVO_TRY_ASSIGN(ChildProcessOutput out, run_child_process(child));
  if (out.stdout_limit_exceeded)
    return Error{"reply larger than " + std::to_string(request.max_reply_bytes) + " bytes refused"};
  if (out.cancelled) return Error{kWorkStoppedText};
  if (out.success()) return std::move(out.stdout_bytes);
  if (request.keep_output_on_failure && !out.stdout_bytes.empty()) return std::move(out.stdout_bytes);
  std::string error = output_excerpt(trim_view(out.stderr_bytes));
  if (error.empty()) error = "curl failed with status " + child_exit_status_text(out);
  return Error{error};
}

}  // namespace zarvo
