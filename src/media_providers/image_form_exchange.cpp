// The image form-JSON exchange.
#include "media_providers/image_form_exchange.h"

#include <cstdio>

#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "http_utils/http_exchange.h"
#include "http_utils/http_helpers.h"
#include "http_utils/http_log.h"
#include "json/json_parse.h"
#include "logging/redaction.h"
#include "media_providers/reference_media.h"

namespace zarvo {

namespace {

constexpr size_t kPreviewChars = 3000;
constexpr long kFormTimeoutMs = 30000;
// As much as the JSON image answers may bring (several images in base64).
constexpr size_t kFormReplyMaxBytes = size_t{256} << 20;

void stderr_line(const std::string& line) {
  std::string redacted = redact_text(line, line.size() + 64);
  std::fprintf(stderr, "%s\n", redacted.c_str());
}

std::string report_invalid_form_json(const std::string& body, const std::string& url, uint16_t status,
                                     const std::string& reader_error) {
  std::string preview = body_preview(body);
  std::string escaped = escape_preview(preview);
  std::string fields = " url=" + url + " status=" + std::to_string(status);
  stderr_line("[http][form-json] invalid_json method=POST" + fields + " raw_body=" + escaped +
              " error=" + reader_error);
  http_trace_line("[image-http] invalid_json_for_response_body method=POST" + fields + " raw_body=" + escaped +
                  " error=" + reader_error);
  http_trace_line("[http][form-json] invalid_json_message method=POST" + fields + " body=" + preview +
                  " error=Invalid JSON response: " + reader_error);
  return "上游返回了非 JSON 响应：status=" + std::to_string(status) + " body=" + preview;
}

std::string file_part_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "image";
  return name;
}

}  // namespace

std::string body_preview(std::string_view text) {
  size_t total = text_char_count(text);
  if (total <= kPreviewChars) return std::string(text);
  return std::string(text_char_prefix(text, kPreviewChars)) + "...<truncated:" + std::to_string(total - kPreviewChars) +
         ">";
}

std::string escape_preview(std::string_view preview) {
  return replace_all(replace_all(preview, "\n", "\\n"), "\r", "\\r");
}

Result<ImageHttpAnswer> form_json_request(const std::string& url, const std::optional<std::string>& api_key,
                                          const std::vector<ImageFormField>& fields,
                                          const std::vector<ImageFormFile>& files) {
  // Every file is read before anything is sent.
  std::vector<std::string> contents;
  contents.reserve(files.size());
  for (const auto& file : files) {
    ZARVO_TRY_ASSIGN(std::string bytes, read_file_text(file.path));
    contents.push_back(std::move(bytes));
  }
  HttpExchangeRequest request;
  // The image provider the settings name.
  request.address_source = HttpAddressSource::kConfiguredService;
  request.method = "POST";
  request.url = url;
  request.connect_timeout_ms = kFormTimeoutMs;
  request.timeout_ms = kFormTimeoutMs;
  // Redirects are followed, but the key stays with the first origin; the
  // upload itself is never re-posted elsewhere.
  request.max_redirects = 10;
  request.bearer_key = api_key;
  request.max_reply_bytes = kFormReplyMaxBytes;
  for (const auto& field : fields) request.form.push_back(HttpFormPart{field.name, field.value, {}, {}, {}});
  for (size_t i = 0; i < files.size(); ++i)
    request.form.push_back(HttpFormPart{files[i].name,
                                        std::move(contents[i]),
                                        file_part_name(files[i].path),
                                        mime_type_for_extension(files[i].path.string()),
                                        {}});
  HttpReply reply = send_http_in_process(request);
  if (!reply.ok()) return Error{reply.failure_detail};
  auto status = static_cast<uint16_t>(reply.status);
  std::string body = trim_text(reply.body);
  ImageHttpAnswer answer{Json::object(), status};
  if (!body.empty()) {
    auto parsed = parse_bounded_json(body);
    if (!parsed.ok()) return Error{report_invalid_form_json(body, url, status, parsed.error())};
    answer.body = std::move(parsed).value();
  }
  if (status < 200 || status >= 300)
    http_trace_line(format_http_error_log("http-form-json", "POST", url, http_json_error_from_response(status, body)));
  return answer;
}

Result<Json> ensure_image_http_success(std::string_view operation, const std::string& url,
                                       const ImageHttpAnswer& answer) {
  if (answer.status >= 200 && answer.status < 300) return answer.body;
  std::string escaped = escape_preview(body_preview(json_compact_text(answer.body)));
  http_log_line("[image-http] upstream_error_body_preview operation=" + std::string(operation) +
                " status=" + std::to_string(answer.status) + " url=" + url + " body=" + escaped + " ");
  HttpJsonError error = extract_error_message(answer.status, answer.body);
  http_log_line(format_http_error_log("image-http", "POST", url, error) + " operation=" + std::string(operation) +
                " url=" + url);
  if (operation == "openai-images.edit" && answer.status == 404)
    return Error{"当前图片源不支持参考图生图：" + url +
                 " 返回 404。请切换到支持 /images/edits 的图片服务，或关闭参考图模式。"};
  return Error{format_http_error_message("Image generation", error)};
}

void log_upstream_body_preview(std::string_view attempt, const std::string& url, uint16_t status, const Json& body) {
  std::string escaped = escape_preview(body_preview(json_compact_text(body)));
  http_log_line("[image-http] upstream_body_preview attempt=" + std::string(attempt) +
                " operation=openai-images.edit method=POST status=" + std::to_string(status) + " url=" + url +
                " body=" + escaped);
}

}  // namespace zarvo
