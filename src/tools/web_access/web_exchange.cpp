// The pinned exchange. The host's checked addresses go in as CURLOPT_RESOLVE
// entries, so libcurl never asks the resolver again (a second answer could
// differ from the checked one); the open-socket hook is the last word, so
// even a path around the pin cannot reach an address that was not checked.
#include "tools/web_access/web_exchange.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "helpers/text_basics.h"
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
  if (file.written > file.max_bytes || bytes.size() > file.max_bytes - file.written) {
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

// What a resumed body's answer said before its first byte.
struct ResumedAnswer {
  long status = 0;
  std::string content_range;
  bool decided = false;
  bool written = false;   // a 2xx answer: its body goes to the file
  bool restarts = false;  // a range that does not continue the file: emptied, asked again whole
};

void note_resumed_header(ResumedAnswer& answer, std::string_view line) {
  const std::string lower = text_ascii_lower(trim_text(line));
  if (lower.starts_with("http/")) {
    // "HTTP/1.1 206 Partial Content": the answer now arriving.
    const size_t space = lower.find(' ');
    answer.status = space == std::string::npos ? 0 : std::strtol(lower.c_str() + space + 1, nullptr, 10);
    answer.content_range.clear();
  } else if (lower.starts_with("content-range:")) {
    answer.content_range = trim_text(lower.substr(14));
  }
}

// Judged before the first byte is written: a 206 whose range starts where
// the file ends continues it, any other 2xx answer starts it again; a 206
// from elsewhere empties the file and stops, so the next try asks for it
// whole.
bool decide_resumed_body(WebBodyFile& file, ResumedAnswer& answer) {
  answer.decided = true;
  answer.written = answer.status >= 200 && answer.status <= 299;
  if (!answer.written) return true;
  const bool continues =
      answer.status == 206 && answer.content_range.starts_with("bytes " + std::to_string(file.written) + "-");
  if (continues) return true;
  if (std::fflush(file.file) != 0 || ::ftruncate(::fileno(file.file), 0) != 0) {
    file.write_failed = true;
    return false;
  }
  file.written = 0;
  answer.restarts = answer.status == 206;
  return !answer.restarts;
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
  if (!literal_host_address(host)) {
    if (!port) return make_error("failed to fetch url: the url has no usable port");
    request.pinned_addresses.push_back(resolve_entry(host, *port, allowed));
  }
  request.may_connect = [&](const sockaddr& address) {
    auto ip = socket_address(address);
    if (!ip) return false;
    if (options.on_connect) options.on_connect(*ip);
    return std::find(allowed.begin(), allowed.end(), *ip) != allowed.end();
  };
  ResumedAnswer resumed;
  if (body_file && body_file->resume) {
    if (body_file->written > 0) request.headers.push_back("Range: bytes=" + std::to_string(body_file->written) + "-");
    // The file as stored: a Range counts its own bytes.
    request.headers.push_back("Accept-Encoding: identity");
    request.on_header = [&resumed](std::string_view line) { note_resumed_header(resumed, line); };
    request.on_body = [body_file, &resumed](std::string_view bytes) {
      if (!resumed.decided && !decide_resumed_body(*body_file, resumed)) return false;
      return !resumed.written || write_body_file(*body_file, bytes);
    };
    request.sink_bounds_itself = true;
  } else if (body_file) {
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
  if (body_file && body_file->resume &&
      (resumed.restarts || (reply.failure == HttpFailure::kCutShort && reply.status >= 200 && reply.status <= 299)))
    body_file->cut_short = true;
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
