// An absolute URL parsed by libcurl's URL API, so that the host the web
// fetch checks is exactly the host libcurl then connects to.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace zarvo {

class WebUrl {
 public:
  // The parsed URL, or libcurl's text for why it does not parse. Any scheme
  // parses; the address rules refuse the ones the fetch does not speak.
  static Result<WebUrl> parse(const std::string& text);
  // `reference` resolved against this URL (an absolute reference stands alone).
  Result<WebUrl> join(const std::string& reference) const;

  WebUrl(const WebUrl& other);
  WebUrl& operator=(const WebUrl& other);
  WebUrl(WebUrl&&) noexcept = default;
  WebUrl& operator=(WebUrl&&) noexcept = default;
  ~WebUrl();

  std::string text() const;    // the whole URL as the parser writes it back
  std::string scheme() const;  // lower case
  // The host as the URL writes it (an IPv6 address keeps its brackets); an
  // international name in its ASCII (punycode) form. Empty when there is none.
  std::string host() const;
  // The port, or the scheme's default (80 for http, 443 for https).
  std::optional<uint16_t> port() const;
  CURLU* handle() const { return url_.get(); }

 private:
  struct Free {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  explicit WebUrl(CURLU* url) : url_(url) {}
  std::optional<std::string> part(CURLUPart which, unsigned flags) const;
  std::unique_ptr<CURLU, Free> url_;
};

}  // namespace zarvo
