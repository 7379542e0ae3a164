// Collecting anchors with a regular expression over the raw page.
#include "tools/web_access/web_links.h"

#include <re2/re2.h>

#include "helpers/text_basics.h"
#include "tools/web_access/html_text.h"
#include "tools/web_access/web_address_rules.h"

namespace zarvo {

namespace {

constexpr int kMaxAnchors = 80;
constexpr size_t kMaxLinkTextChars = 160;

}  // namespace

Json extract_html_links(std::string_view html, const std::optional<WebUrl>& base) {
  static const RE2 anchor(R"re((?is)<a\s+[^>]*href\s*=\s*["']([^"']+)["'][^>]*>(.*?)</a>)re");
  Json links = Json::array();
  re2::StringPiece input(html.data(), html.size());
  re2::StringPiece href, inner;
  for (int examined = 0; examined < kMaxAnchors && RE2::FindAndConsume(&input, anchor, &href, &inner); ++examined) {
    const std::string address = trim_text(std::string_view(href.data(), href.size()));
    std::optional<WebUrl> resolved;
    if (base) {
      if (auto joined = base->join(address); joined.ok()) resolved = std::move(joined).value();
    }
    if (!resolved) {
      if (auto absolute = WebUrl::parse(address); absolute.ok()) resolved = std::move(absolute).value();
    }
    if (!resolved || !validate_public_web_url(*resolved).ok()) continue;
    const std::string text = normalize_plain_text(strip_html_to_text(std::string_view(inner.data(), inner.size())));
    links.push_back(Json{{"url", resolved->text()}, {"text", truncate_text_with_marker(text, kMaxLinkTextChars)}});
  }
  return links;
}

}  // namespace zarvo
