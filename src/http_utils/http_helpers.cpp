// Error answers and URL normalising.
#include "http_utils/http_helpers.h"

#include <array>

#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "json/json_parse.h"

namespace zarvo {

std::string trim_trailing_slashes(std::string_view text) {
  std::string_view t = trim_view(text);
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

std::optional<std::string> json_string_or_int_text(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_unsigned()) {
    uint64_t u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return std::to_string(u);
  }
  if (value->is_number_integer()) return std::to_string(value->get<int64_t>());
  return std::nullopt;
}

namespace {

std::array<const Json*, 3> error_places(const Json& value) {
  std::array<const Json*, 3> places{&value, nullptr, nullptr};
  if (value.is_object()) {
    auto e = value.find("error");
    if (e != value.end() && e->is_object()) places[1] = &*e;
    auto d = value.find("data");
    if (d != value.end() && d->is_object()) places[2] = &*d;
  }
  return places;
}

}  // namespace

HttpJsonError extract_error_message(uint16_t status, const Json& value) {
  HttpJsonError error;
  error.status = status;
  auto places = error_places(value);
  for (const Json* place : places) {
    if (!place || !place->is_object() || error.code) continue;
    for (const char* key : {"errorCode", "error_code", "code", "statusCode", "status"}) {
      auto it = place->find(key);
      if (it == place->end()) continue;
      if (it->is_string() && !is_blank(it->get_ref<const std::string&>())) {
        error.code = trim_text(it->get_ref<const std::string&>());
        break;
      }
      if (it->is_number_unsigned()) {
        error.code = std::to_string(it->get<uint64_t>());
        break;
      }
      if (it->is_number_integer()) {
        error.code = std::to_string(it->get<int64_t>());
        break;
      }
    }
  }
  std::optional<std::string> message;
  for (const Json* place : places) {
    if (!place || !place->is_object() || message) continue;
    for (const char* key : {"message", "error", "msg", "detail", "reason", "error_description"}) {
      auto it = place->find(key);
      if (it != place->end() && it->is_string() && !is_blank(it->get_ref<const std::string&>())) {
        message = trim_text(it->get_ref<const std::string&>());
        break;
      }
    }
  }
  // A provider's body of any size: what goes into an error text is its
  // excerpt.
  error.message = output_excerpt(message.value_or("HTTP " + std::to_string(status)));
  error.raw = value.is_null() ? std::string() : output_excerpt(json_compact_text(value));
  return error;
}

HttpJsonError http_json_error_from_response(uint16_t status, std::string_view body) {
  std::string trimmed = trim_text(body);
  if (!trimmed.empty()) {
    if (auto value = parse_bounded_json(trimmed); value.ok()) return extract_error_message(status, *value);
  }
  HttpJsonError error;
  error.status = status;
  error.raw = output_excerpt(trimmed);
  error.message = trimmed.empty() ? "HTTP " + std::to_string(status) : error.raw;
  return error;
}

std::string format_http_error_message(std::string_view what, const HttpJsonError& error) {
  std::string out = std::string(what) + " failed: HTTP " + std::to_string(error.status);
  if (error.code && !is_blank(*error.code)) out += " [code=" + *error.code + "]";
  out += " " + error.message;
  if (!is_blank(error.raw)) out += "\nRaw response: " + trim_text(error.raw);
  return out;
}

std::string format_http_error_log(std::string_view tag, std::string_view method, std::string_view url,
                                  const HttpJsonError& error) {
  return "[" + std::string(tag) + "] method=" + std::string(method) + " status=" + std::to_string(error.status) +
         " code=" + error.code.value_or("-") + " url=" + std::string(url) + " message=" + error.message +
         " raw=" + error.raw;
}

std::string normalize_anthropic_base_url(std::string_view text) {
  std::string base = trim_trailing_slashes(text);
  if (base.empty()) return base;
  // A URL: scheme "://" authority [path]. Anything else is left alone.
  size_t scheme_end = base.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return base;
  std::string_view rest = std::string_view(base).substr(scheme_end + 3);
  size_t path_start = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, path_start);
  std::string_view path = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) host = host.substr(0, colon);
  if (text_ascii_lower(host) != "api.anthropic.com") return base;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (!path.empty()) return base;
  return base + "/v1";
}

}  // namespace zarvo
