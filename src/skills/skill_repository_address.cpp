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

// What the person can do instead, by whose address it is.
std::string other_ways(RepositoryReach reach) {
  if (reach == RepositoryReach::OwnNetwork)
    return "请改用 https 地址（本机或局域网的服务器也可以用 http），或把仓库克隆到本机文件夹后从文件夹安装";
  return "请改用公网上的 https 地址；本机或局域网服务器上的技能，请由你在应用窗口的「技能」里安装";
}

}  // namespace

std::string repository_refusal_text(RepositoryRefusal why, RepositoryReach reach, const std::string& url,
                                    const std::string& detail) {
  const std::string named = "技能仓库地址「" + url + "」";
  const std::string agents = "助手和本机程序只能从公网的 https 地址安装技能";
  switch (why) {
    case RepositoryRefusal::NotAnAddress: return named + "不是完整的仓库地址：" + other_ways(reach);
    case RepositoryRefusal::Scheme:
      if (reach == RepositoryReach::OwnNetwork) return named + "用的协议不受支持：" + other_ways(reach);
      return named + "不是 https 地址，" + agents + "：" + other_ways(reach);
    case RepositoryRefusal::UserInfo:
      return named +
             "里写有用户名或密码，应用不会使用它们：请去掉地址中「@」之前的用户名和密码；需要登录的仓库，"
             "请先克隆到本机文件夹，再从文件夹安装";
    case RepositoryRefusal::LocalForAgents: return named + "指向本机或局域网，" + agents + "：" + other_ways(reach);
    case RepositoryRefusal::PlainHttpPublic:
      return named +
             "是公网上的 http 地址，传输中的内容可能被人改动：请改用 https 地址（http 只用于本机或局域网的服务器）";
    case RepositoryRefusal::Unusable: return named + "指向的地址 " + detail + " 上不会有服务器：请填写服务器本身的地址";
    case RepositoryRefusal::Unresolved:
      // The resolver's own words are not the person's.
      return named + "的服务器找不到：请检查地址里的服务器名是否写对、网络是否连通";
    case RepositoryRefusal::NoCheck: return named + "现在无法检查，未安装：请稍后再试";
    case RepositoryRefusal::Moved:
      if (detail.empty())
        return named +
               "的服务器要求转到别的地址，却没有说是哪里，仓库可能已经搬走了：请向仓库的维护者问到新地址后再安装";
      return named + "的服务器指向了「" + detail +
             "」，仓库可能已经搬走了。应用不会自动转过去：确认这是你要的仓库后，请填写这个新地址再安装";
  }
  return named + "未安装";
}

void install_repository_host_judge(RepositoryHostJudge judge) { installed_judge().install(std::move(judge)); }

void allow_loopback_repositories_for_tests(bool allow) { loopback_switch().store(allow); }

bool loopback_repositories_allowed() { return loopback_switch().load(); }

Result<JudgedRepositoryAddress> judge_repository_address(const std::string& url, RepositoryReach reach) {
  // The scheme as written: git takes forms no URL parser reads the same
  // ("git@host:owner/repo", "ext::…").
  const bool https = url.starts_with("https://");
  if (!https && !url.starts_with("http://")) return repository_refusal(RepositoryRefusal::Scheme, reach, url);
  auto parsed = WebUrl::parse(url);
  if (!parsed.ok()) return repository_refusal(RepositoryRefusal::NotAnAddress, reach, url);
  const std::string host = parsed->host();
  const bool loopback = loopback_repositories_allowed() && is_loopback_literal(host);
  if (!https && reach != RepositoryReach::OwnNetwork && !loopback)
    return repository_refusal(RepositoryRefusal::Scheme, reach, url);
  if (host.empty()) return repository_refusal(RepositoryRefusal::NotAnAddress, reach, url);
  if (has_part(*parsed, CURLUPART_USER) || has_part(*parsed, CURLUPART_PASSWORD))
    return repository_refusal(RepositoryRefusal::UserInfo, reach, url);
  JudgedRepositoryAddress out;
  out.host = host;
  out.port = parsed->port().value_or(https ? 443 : 80);
  if (loopback) return out;
  RepositoryHostJudge judge = installed_judge().current();
  if (!judge) return repository_refusal(RepositoryRefusal::NoCheck, reach, url);
  auto addresses = judge(url, reach, loopback_repositories_allowed());
  if (!addresses.ok()) return std::move(addresses).take_error();
  if (addresses->empty()) return repository_refusal(RepositoryRefusal::Unresolved, reach, url);
  // A literal address is what git connects to; a name is pinned to what
  // was judged, so a second answer of the resolver leads nowhere else.
  const bool literal = addresses->size() == 1 && ((*addresses)[0] == host);
  if (!literal) out.pinned = std::move(addresses).value();
  return out;
}

std::vector<std::string> repository_pin_options(const JudgedRepositoryAddress& address) {
  std::vector<std::string> out{"-c", "http.followRedirects=false"};
  if (address.pinned.empty()) return out;
  std::string addresses;
  for (const std::string& one : address.pinned) addresses += (addresses.empty() ? "" : ",") + one;
  out.insert(out.end(),
             {"-c", "http.curloptResolve=" + address.host + ":" + std::to_string(address.port) + ":" + addresses});
  return out;
}

}  // namespace zarvo
