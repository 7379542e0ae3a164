// Reading a redirect's target out of git's curl trace.
#include "skills/repository_redirect.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::string_view kReceivedHeader = "<= Recv header: ";

// "scheme://host[:port]" of an address, or "" when it has none.
std::string server_of(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t path = url.find('/', scheme + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

}  // namespace

std::string git_trace_variable(const std::string& trace_file) { return "GIT_TRACE_CURL=" + trace_file; }

bool git_met_redirect(std::string_view stderr_text) {
  for (std::string_view code : {"301", "302", "303", "307", "308"})
    if (stderr_text.find("The requested URL returned error: " + std::string(code)) != std::string_view::npos)
      return true;
  return false;
}

std::optional<std::string> redirect_repository_address(std::string_view trace, const std::string& url) {
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = trace.find('\n', at);
    if (end == std::string_view::npos) end = trace.size();
    std::string_view line = trace.substr(at, end - at);
    at = end + 1;
    const size_t header = line.find(kReceivedHeader);
    if (header == std::string_view::npos) continue;
    std::string_view field = line.substr(header + kReceivedHeader.size());
    if (field.size() < 9 || text_ascii_lower(field.substr(0, 9)) != "location:") continue;
    std::string target = trim_text(field.substr(9));
    if (target.empty()) return std::nullopt;
    if (const size_t refs = target.find("/info/refs"); refs != std::string::npos) target.resize(refs);
    if (target.starts_with('/')) target = server_of(url) + target;
    return target;
  }
  return std::nullopt;
}

}  // namespace zarvo
