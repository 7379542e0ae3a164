// The web file download.
#include "tools/web_access/web_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// True once the last answer's body is whole in the file; false when a
// resumed body broke off.
Result<bool> download_chain(const CheckedDownloadRequest& request, std::chrono::steady_clock::time_point deadline,
                            const WebFetchOptions& options) {
  auto parsed = WebUrl::parse(request.url);
  if (!parsed.ok()) return make_error("failed to parse url: " + parsed.error());
  WebUrl url = std::move(parsed).value();
  auto first = web_fetch_redirect_policy(url, 0, deadline, options);
  if (!first.ok()) return Error{first.error(), first.error_kind()};
  std::vector<IpAddress> allowed = std::move(**first);
  const fs::path& target = request.target;
  for (int requested = 1;; ++requested) {
    // A resumed file keeps its bytes: only a 2xx answer's body touches it.
    // A link at the target is refused, never written through.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (request.resume ? O_APPEND : O_TRUNC);
    const int fd = ::open(target.c_str(), flags, 0666);
    if (fd < 0)
      return make_error("failed to write response body: cannot open " + target.string() + ": " + std::strerror(errno));
    std::unique_ptr<std::FILE, FileClose> file(::fdopen(fd, request.resume ? "ab" : "wb"));
    if (!file) {
      ::close(fd);
      return make_error("failed to write response body: cannot open " + target.string());
    }
    WebBodyFile body{file.get(), request.max_bytes};
    if (request.resume) {
      struct stat kept {};
      body.written = ::fstat(fd, &kept) == 0 && kept.st_size > 0 ? static_cast<uint64_t>(kept.st_size) : 0;
      body.resume = true;
    }
    auto exchange = run_pinned_exchange(url, allowed, deadline, options, &body);
    if (std::fflush(file.get()) != 0) return make_error("failed to write response body");
    if (!exchange.ok() && body.cut_short) return false;
    if (!exchange.ok() && body.over_limit && request.resume) {
      // A body over the limit is never resumed.
      file.reset();
      std::error_code ec;
      fs::remove(target, ec);
    }
    ZARVO_TRY_STATUS(exchange);
    if (!exchange->redirect_target) {
      if (exchange->status < 200 || exchange->status > 299)
        return make_error("failed to fetch url: HTTP " + std::to_string(exchange->status));
      return true;
    }
    auto next = WebUrl::parse(*exchange->redirect_target);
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
  ZARVO_TRY_ASSIGN(bool whole, download_web_request({url, target, max_bytes, time_limit, false}, options));
  if (!whole) return make_error("failed to read response body: the transfer broke off");
  return {};
}

Result<bool> download_web_request(const CheckedDownloadRequest& request, const WebFetchOptions& options) {
  auto done = download_chain(request, std::chrono::steady_clock::now() + request.time_limit, options);
  // A plain download leaves nothing behind a failure; a resumed one keeps its
  // bytes for the next try. A link found at the target is left as it was.
  std::error_code ec;
  if (!done.ok() && !request.resume && !fs::is_symlink(fs::symlink_status(request.target, ec)))
    fs::remove(request.target, ec);
  return done;
}

}  // namespace zarvo
