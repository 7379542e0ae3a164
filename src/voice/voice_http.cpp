// The voice gateway's HTTP exchange, in process.
#include "voice/voice_http.h"

#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_reason_phrase.h"

namespace zarvo {

namespace {

// A speech answer or a voice list larger than this is refused.
constexpr size_t kMostAnswerBytes = size_t{256} << 20;

// The reply's type when it is printable text, else none.
std::optional<std::string> visible_type(const std::string& value) {
  if (value.empty()) return std::nullopt;
  for (unsigned char c : value)
    if (!(c == '\t' || (c >= 32 && c <= 126))) return std::nullopt;
  return trim_text(value);
}

}  // namespace

std::string voice_status_text(long status) { return std::to_string(status) + " " + http_reason_phrase(status); }

Result<VoiceHttpAnswer> voice_http_send(const VoiceHttpRequest& request) {
  HttpExchangeRequest http;
  // The voice gateway the settings name.
  http.address_source = HttpAddressSource::kConfiguredService;
  http.method = request.method;
  http.url = request.url;
  http.connect_timeout_ms = static_cast<long>(request.time_limit.count() * 1000);
  http.timeout_ms = static_cast<long>(request.time_limit.count() * 1000);
  http.bearer_key = request.api_key;
  http.max_reply_bytes = kMostAnswerBytes;
  if (request.json_body) {
    http.headers.push_back("Content-Type: application/json");
    http.body = request.json_body;
  } else {
    for (const VoiceFormPart& field : request.form)
      http.form.push_back(HttpFormPart{field.name, field.data, field.file_name, field.mime_type, {}});
  }
  HttpReply reply = send_http_in_process(http);
  if (reply.failure == HttpFailure::kOverCap) return Error{"voice gateway answer is larger than 256 MiB"};
  if (!reply.ok()) return Error{reply.failure_detail};
  VoiceHttpAnswer answer;
  answer.status = reply.status;
  answer.content_type = visible_type(reply.content_type);
  answer.body = std::move(reply.body);
  return answer;
}

}  // namespace zarvo
