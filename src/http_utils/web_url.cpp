// The URL wrapper over libcurl's CURLU handle.
#include "http_utils/web_url.h"

#include <charconv>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

}  // namespace

Result<WebUrl> WebUrl::parse(const std::string& text) {
  CURLU* url = curl_url();
  if (!url) return make_error("out of memory");
  WebUrl out(url);
  const CURLUcode code = curl_url_set(url, CURLUPART_URL, text.c_str(), kParseFlags);
  if (code != CURLUE_OK) return make_error(curl_url_strerror(code));
  return out;
}

Result<WebUrl> WebUrl::join(const std::string& reference) const {
  WebUrl out(*this);
  if (!out.url_) return make_error("out of memory");
  const CURLUcode code = curl_url_set(out.url_.get(), CURLUPART_URL, reference.c_str(), kParseFlags);
  if (code != CURLUE_OK) return make_error(curl_url_strerror(code));
  return out;
}

WebUrl::WebUrl(const WebUrl& other) : url_(other.url_ ? curl_url_dup(other.url_.get()) : nullptr) {}

WebUrl& WebUrl::operator=(const WebUrl& other) {
  if (this != &other) url_.reset(other.url_ ? curl_url_dup(other.url_.get()) : nullptr);
  return *this;
}

WebUrl::~WebUrl() = default;

std::optional<std::string> WebUrl::part(CURLUPart which, unsigned flags) const {
  if (!url_) return std::nullopt;
  char* value = nullptr;
  if (curl_url_get(url_.get(), which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

std::string WebUrl::text() const { return part(CURLUPART_URL, 0).value_or(""); }

std::string WebUrl::scheme() const { return text_ascii_lower(part(CURLUPART_SCHEME, 0).value_or("")); }

std::string WebUrl::host() const {
  // Without IDN support libcurl cannot convert; the name is then used as written.
  if (auto ascii = part(CURLUPART_HOST, CURLU_PUNYCODE)) return *ascii;
  return part(CURLUPART_HOST, 0).value_or("");
}

std::optional<uint16_t> WebUrl::port() const {
  auto text = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!text) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace zarvo
