// The pinned exchange. The host's checked addresses go in as CURLOPT_RESOLVE
// entries, so libcurl never asks the resolver again (a second answer could
// differ from the checked one); the open-socket hook is the last word, so
// even a path around the pin cannot reach an address that was not checked.
#include "tools/web_access/web_exchange.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "http_utils/http_exchange.h"

namespace zarvo {

namespace {

constexpr const char* kUserAgent = "Zarvo-Agent/1.0";

// The address libcurl is about to connect to, or none for another family.
std::optional<IpAddress> socket_address(const sockaddr& address) {
  IpAddress ip;
  if (address.sa_family == AF_INET) {
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, 4);
  } else if (address.sa_family == AF_INET6) {
    ip.v6 = true;
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, 16);
  } else {
    return std::nullopt;
  }
  return ip;
}

bool write_body_file(WebBodyFile& file, std::string_view bytes) {
  if (bytes.size() > file.max_bytes - file.written) {
    file.over_limit = true;
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.file) != bytes.size()) {
    file.write_failed = true;
    return false;
  }
  file.written += bytes.size();
  return true;
}

std::string printable_or_empty(const std::string& out) {
  const bool printable = std::all_of(out.begin(), out.end(), [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 32 && b <= 126);
  });
  return printable ? out : "";
}

bool followable(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string resolve_entry(const std::string& host, uint16_t port, const std::vector<IpAddress>& allowed) {
  std::string entry = host + ":" + std::to_string(port) + ":";
  for (size_t i = 0; i < allowed.size(); ++i) {
    if (i) entry += ",";
    entry += allowed[i].v6 ? "[" + ip_address_text(allowed[i]) + "]" : ip_address_text(allowed[i]);
  }
  return entry;
}

}  // namespace

Result<WebExchange> run_pinned_exchange(const WebUrl& url, const std::vector<IpAddress>& allowed,
                                        std::chrono::steady_clock::time_point deadline, const WebFetchOptions& options,
                                        WebBodyFile* body_file) {
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (remaining <= 0) return make_error("failed to fetch url: operation timed out");
  HttpExchangeRequest request;
  // Judged by the web rules: the pinned addresses, each connection checked below.
  request.address_source = HttpAddressSource::kJudgedWebAddress;
  request.url = url.text();
  request.redirect_protocols = "http,https";
  request.no_proxy_at_all = true;
  request.connect_timeout_ms = static_cast<long>(remaining);
  request.timeout_ms = static_cast<long>(remaining);
  request.user_agent = kUserAgent;
  const std::string host = url.host();
  const auto port = url.port();
  if (!parse_ip_address(host)) {
    if (!port) return make_error("failed to fetch url: the url has no usable port");
    request.pinned_addresses.push_back(resolve_entry(host, *port, allowed));
  }
  request.may_connect = [&](const sockaddr& address) {
    auto ip = socket_address(address);
    if (!ip) return false;
    if (options.on_connect) options.on_connect(*ip);
    return std::find(allowed.begin(), allowed.end(), *ip) != allowed.end();
  };
  if (body_file) {
    request.on_body = [body_file](std::string_view bytes) { return write_body_file(*body_file, bytes); };
    request.sink_bounds_itself = true;
  } else {
    // A longer page is cut, not refused.
    request.max_reply_bytes = kWebFetchMaxBodyBytes;
    request.cut_at_cap = true;
  }

  HttpReply reply = send_http_in_process(request);
  if (body_file && body_file->over_limit) return make_error("failed to read response body: the body is too large");
  if (body_file && body_file->write_failed)
    return make_error("failed to write response body: " + std::string(std::strerror(errno)));
  if (!reply.ok()) {
    if (reply.headers_done) return make_error("failed to read response body: " + reply.failure_detail);
    return make_error("failed to fetch url: " + reply.failure_detail);
  }

  WebExchange out;
  out.status = reply.status;
  out.content_type = printable_or_empty(reply.content_type);
  out.body = std::move(reply.body);
  out.body_cut = reply.body_cut;
  if (followable(out.status) && !reply.redirect_url.empty()) out.redirect_target = reply.redirect_url;
  return out;
}

}  // namespace zarvo
