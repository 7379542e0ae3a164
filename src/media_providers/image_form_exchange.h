// The HTTP layer of the OpenAI-style image requests: the one multipart
// upload (an image edit, through the in-process HTTP client), the judging of
// an image answer's status into the text the user sees, and the log line of
// one edit attempt. Each call blocks its caller; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/image_request_helpers.h"

namespace zarvo {

struct ImageFormField {
  std::string name;
  std::string value;
};

// An image answer whatever its status.
struct ImageHttpAnswer {
  Json body;
  uint16_t status = 0;
};

// Its first 3000 characters, then "...<truncated:N>" when longer.
std::string body_preview(std::string_view text);
// Line feeds and carriage returns as "\n" and "\r", for one log line.
std::string escape_preview(std::string_view preview);

// POST of a multipart form (fields first, then files) within 30 s; an empty
// body answers {}, a body that is not JSON fails with
// "上游返回了非 JSON 响应：status=<n> body=<preview>".
Result<ImageHttpAnswer> form_json_request(const std::string& url, const std::optional<std::string>& api_key,
                                          const std::vector<ImageFormField>& fields,
                                          const std::vector<ImageFormFile>& files);

// The body of a 2xx answer, else the error text (logged): a 404 of
// "openai-images.edit" tells the user to choose a service with /images/edits.
Result<Json> ensure_image_http_success(std::string_view operation, const std::string& url,
                                       const ImageHttpAnswer& answer);

void log_upstream_body_preview(std::string_view attempt, const std::string& url, uint16_t status, const Json& body);

}  // namespace zarvo
