// Judging a skill repository's address, and pinning git to what was judged.
#include "skills/skill_repository_address.h"

#include <curl/curl.h>

#include <atomic>

#include "core/installed_hook.h"
#include "http_utils/web_url.h"

namespace zarvo {

namespace {

InstalledHook<RepositoryHostJudge>& installed_judge() {
  static auto* hook = new InstalledHook<RepositoryHostJudge>();
  return *hook;
}

std::atomic<bool>& loopback_switch() {
  static std::atomic<bool> allowed{false};
  return allowed;
}

bool has_part(const WebUrl& url, CURLUPart which) {
  char* text = nullptr;
  const CURLUcode code = curl_url_get(url.handle(), which, &text, 0);
  if (text) curl_free(text);
  return code == CURLUE_OK;
}

bool is_loopback_literal(std::string host) {
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (host == "::1") return true;
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

Error refused(const std::string& why) { return Error{why, ErrorKind::Refused}; }

}  // namespace

void install_repository_host_judge(RepositoryHostJudge judge) { installed_judge().install(std::move(judge)); }

void allow_loopback_repositories_for_tests(bool allow) { loopback_switch().store(allow); }

bool loopback_repositories_allowed() { return loopback_switch().load(); }

Result<JudgedRepositoryAddress> judge_repository_address(const std::string& url) {
  auto parsed = WebUrl::parse(url);
  if (!parsed.ok()) return refused("");
  const std::string scheme = parsed->scheme();
  const std::string host = parsed->host();
  if (host.empty()) return refused("");
  const bool loopback = loopback_repositories_allowed() && is_loopback_literal(host);
  if (scheme != "https" && !(scheme == "http" && loopback)) return refused("");
  if (has_part(*parsed, CURLUPART_USER) || has_part(*parsed, CURLUPART_PASSWORD))
    return refused("a user name or password in the address is not taken");
  JudgedRepositoryAddress out;
  out.host = host;
  out.port = parsed->port().value_or(443);
  if (loopback) return out;
  RepositoryHostJudge judge = installed_judge().current();
  if (!judge) return refused("no address check is available");
  auto addresses = judge(parsed->text(), loopback_repositories_allowed());
  if (!addresses.ok()) return refused(addresses.error());
  if (addresses->empty()) return refused("the host has no address");
  // A literal address is what git connects to; a name is pinned to what
  // was judged, so a second answer of the resolver leads nowhere else.
  const bool literal = addresses->size() == 1 && ((*addresses)[0] == host);
  if (!literal) out.pinned = std::move(addresses).value();
  return out;
}

std::vector<std::string> repository_pin_options(const JudgedRepositoryAddress& address) {
  if (address.pinned.empty()) return {};
  std::string addresses;
  for (const std::string& one : address.pinned) addresses += (addresses.empty() ? "" : ",") + one;
  return {"-c", "http.curloptResolve=" + address.host + ":" + std::to_string(address.port) + ":" + addresses};
}

}  // namespace zarvo
