// The voice gateway's HTTP exchange through libcurl.
#include "voice/voice_http.h"

#include <curl/curl.h>

#include <memory>

#include "helpers/text_basics.h"
#include "http_utils/curl_easy.h"
#include "http_utils/http_reason_phrase.h"

namespace zarvo {

namespace {

// A speech answer or a voice list larger than this is refused.
constexpr size_t kMostAnswerBytes = size_t{256} << 20;

struct MimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* type = static_cast<std::optional<std::string>*>(user);
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos && text_ascii_lower(trim_view(line.substr(0, colon))) == "content-type") {
    std::string value = trim_text(line.substr(colon + 1));
    bool visible = true;
    for (unsigned char c : value)
      if (!(c == '\t' || (c >= 32 && c <= 126))) visible = false;
    if (visible) *type = value;
    else type->reset();
  }
  return size * count;
}

}  // namespace

std::string voice_status_text(long status) { return std::to_string(status) + " " + http_reason_phrase(status); }

Result<VoiceHttpAnswer> voice_http_send(const VoiceHttpRequest& request) {
  ZARVO_TRY_STATUS(curl_global_ready());
  ZARVO_TRY_ASSIGN(CurlEasy easy, CurlEasy::create("HTTP client could not be created"));
  CURL* h = easy.handle();
  VoiceHttpAnswer answer;
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count() * 1000));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer.content_type);
  if (request.api_key && !trim_view(*request.api_key).empty())
    easy.add_header("Authorization: Bearer " + trim_text(*request.api_key));
  std::unique_ptr<curl_mime, MimeFree> mime;
  if (request.json_body) {
    easy.add_header("Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.json_body->c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
  } else if (!request.form.empty()) {
    mime.reset(curl_mime_init(h));
    if (!mime) return Error{"multipart form could not be created"};
    for (const VoiceFormPart& field : request.form) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, field.name.c_str());
      curl_mime_data(part, field.data.data(), field.data.size());
      if (field.file_name) curl_mime_filename(part, field.file_name->c_str());
      if (field.mime_type && curl_mime_type(part, field.mime_type->c_str()) != CURLE_OK) curl_mime_type(part, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  }
  if (request.method != "GET" && request.method != "POST")
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  easy.collect_body_within(kMostAnswerBytes);
  CURLcode code = curl_easy_perform(h);
  if (easy.body_over_limit()) return Error{"voice gateway answer is larger than 256 MiB"};
  if (code != CURLE_OK) return Error{easy.failure_detail(code)};
  answer.status = easy.response_code();
  answer.body = easy.body();
  return answer;
}

}  // namespace zarvo
