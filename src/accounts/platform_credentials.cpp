// Dropping the platform's sign-in from captured items.
#include "accounts/platform_credentials.h"

#include <iterator>
#include <vector>

#include "helpers/text_basics.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

bool is_credential_member(std::string_view name) {
  if (is_secret_field_name(name)) return true;
  std::string key = text_ascii_lower(trim_view(name));
  return key == "cookies" || key == "xsec_token" || key == "xsectoken" || key == "x-auth-token";
}

bool is_token_parameter(std::string_view name) {
  std::string key = text_ascii_lower(name);
  return key == "token" || key.ends_with("_token") || key.ends_with("token") || is_secret_field_name(key);
}

bool is_http_link(std::string_view text) {
  std::string head = text_ascii_lower(text.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

std::string link_without_tokens(std::string_view text) {
  std::string_view trimmed = trim_view(text);
  if (!is_http_link(trimmed)) return std::string(text);
  size_t query = text.find('?');
  if (query == std::string_view::npos) return std::string(text);
  size_t fragment = text.find('#', query);
  std::string_view params =
      text.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - query - 1);
  std::vector<std::string_view> kept;
  bool dropped = false;
  size_t start = 0;
  while (start <= params.size()) {
    size_t end = params.find('&', start);
    std::string_view part = params.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view name = part.substr(0, part.find('='));
    if (is_token_parameter(name)) dropped = true;
    else if (!part.empty()) kept.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!dropped) return std::string(text);
  std::string out(text.substr(0, query));
  for (size_t i = 0; i < kept.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += kept[i];
  }
  if (fragment != std::string_view::npos) out += text.substr(fragment);
  return out;
}

void drop_platform_credentials(Json& value) {
  // Iterative, so a value of any depth the reader let in is walked.
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json* at = pending.back();
    pending.pop_back();
    if (at->is_object()) {
      for (auto it = at->begin(); it != at->end();) it = is_credential_member(it.key()) ? at->erase(it) : std::next(it);
      for (auto& [name, member] : at->items()) pending.push_back(&member);
    } else if (at->is_array()) {
      for (Json& item : *at) pending.push_back(&item);
    } else if (at->is_string()) {
      const std::string& text = at->get_ref<const std::string&>();
      if (text.find('?') != std::string::npos) {
        std::string cleaned = link_without_tokens(text);
        if (cleaned != text) *at = std::move(cleaned);
      }
    }
  }
}

}  // namespace zarvo
