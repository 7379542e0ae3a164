// The web file download.
#include "tools/web_access/web_download.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "http_utils/web_url.h"
#include "tools/web_access/web_exchange.h"
#include "tools/web_access/web_fetch.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

Status download_chain(const std::string& text, const fs::path& target, uint64_t max_bytes,
                      std::chrono::steady_clock::time_point deadline, const WebFetchOptions& options) {
  auto parsed = WebUrl::parse(text);
  if (!parsed.ok()) return make_error("failed to parse url: " + parsed.error());
  WebUrl url = std::move(parsed).value();
  auto first = web_fetch_redirect_policy(url, 0, deadline, options);
  if (!first.ok()) return Error{first.error(), first.error_kind()};
  std::vector<IpAddress> allowed = std::move(**first);
  for (int requested = 1;; ++requested) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(target.c_str(), "wb"));
    if (!file) return make_error("failed to write response body: cannot open " + target.string());
    WebBodyFile body{file.get(), max_bytes};
    ZARVO_TRY_ASSIGN(WebExchange exchange, run_pinned_exchange(url, allowed, deadline, options, &body));
    if (std::fflush(file.get()) != 0) return make_error("failed to write response body");
    if (!exchange.redirect_target) {
      if (exchange.status < 200 || exchange.status > 299)
        return make_error("failed to fetch url: HTTP " + std::to_string(exchange.status));
      return Status{};
    }
    auto next = WebUrl::parse(*exchange.redirect_target);
    if (!next.ok()) return make_error("failed to fetch url: bad redirect target");
    auto decision = web_fetch_redirect_policy(*next, requested, deadline, options);
    if (!decision.ok()) return Error{decision.error(), decision.error_kind()};
    if (!decision->has_value()) return make_error("failed to fetch url: too many redirects");
    allowed = std::move(**decision);
    url = std::move(next).value();
  }
}

}  // namespace

Status download_web_file(const std::string& url, const fs::path& target, uint64_t max_bytes,
                         std::chrono::milliseconds time_limit, const WebFetchOptions& options) {
  Status done = download_chain(url, target, max_bytes, std::chrono::steady_clock::now() + time_limit, options);
  if (!done.ok()) {
    std::error_code ec;
    fs::remove(target, ec);
  }
  return done;
}

}  // namespace zarvo
