// The public links of a fetched page, in page order.
#pragma once

#include <optional>
#include <string_view>

#include "http_utils/web_url.h"
#include "json/json_write.h"

namespace zarvo {

// At most the first 80 anchors are examined; each link is
// {"url": absolute address, "text": its text cut to 160 characters}. Links
// that do not resolve, or that the address rules refuse, are left out.
Json extract_html_links(std::string_view html, const std::optional<WebUrl>& base);

}  // namespace zarvo
