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

#include "http_utils/curl_easy.h"

namespace zarvo {

namespace {

constexpr const char* kUserAgent = "Zarvo-Agent/1.0";

struct SocketGate {
  const std::vector<IpAddress>* allowed;
  const WebFetchOptions* options;
};

curl_socket_t open_checked_socket(void* data, curlsocktype, curl_sockaddr* address) {
  const auto* gate = static_cast<const SocketGate*>(data);
  IpAddress ip;
  if (address->family == AF_INET) {
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr, 4);
  } else if (address->family == AF_INET6) {
    ip.v6 = true;
    std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr, 16);
  } else {
    return CURL_SOCKET_BAD;
  }
  if (gate->options->on_connect) gate->options->on_connect(ip);
  if (std::find(gate->allowed->begin(), gate->allowed->end(), ip) == gate->allowed->end()) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct Collected {
  CURL* easy = nullptr;
  std::string body;
  bool cut = false;
  bool final_headers_done = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* target) {
  auto* collected = static_cast<Collected*>(target);
  const size_t n = size * count;
  const size_t room = kWebFetchMaxBodyBytes + 1 - collected->body.size();
  if (n <= room) {
    collected->body.append(data, n);
    return n;
  }
  // One byte past the limit proves the body was longer; stop reading there.
  collected->body.append(data, room);
  collected->cut = true;
  return 0;
}

size_t write_body_file(char* data, size_t size, size_t count, void* target) {
  auto* file = static_cast<WebBodyFile*>(target);
  const size_t n = size * count;
  if (n > file->max_bytes - file->written) {
    file->over_limit = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, file->file) != n) {
    file->write_failed = true;
    return 0;
  }
  file->written += n;
  return n;
}

size_t note_header(char* data, size_t size, size_t count, void* target) {
  auto* collected = static_cast<Collected*>(target);
  const size_t n = size * count;
  const bool blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
  if (blank) {
    long status = 0;
    curl_easy_getinfo(collected->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) collected->final_headers_done = true;
  }
  return n;
}

std::string printable_or_empty(const char* text) {
  if (!text) return "";
  std::string out(text);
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

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<WebExchange> run_pinned_exchange(const WebUrl& url, const std::vector<IpAddress>& allowed,
                                        std::chrono::steady_clock::time_point deadline,
                                        const WebFetchOptions& options, WebBodyFile* body_file) {
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (remaining <= 0) return make_error("failed to fetch url: operation timed out");
  auto made = CurlEasy::create("failed to build web client: cannot create a libcurl handle");
  if (!made.ok()) return std::move(made).take_error();
  CurlEasy easy = std::move(made).value();
  CURL* h = easy.handle();

  Collected collected;
  collected.easy = h;
  SocketGate gate{&allowed, &options};
  std::unique_ptr<curl_slist, SlistFree> pins;
  const std::string host = url.host();
  const auto port = url.port();
  if (!parse_ip_address(host)) {
    if (!port) return make_error("failed to fetch url: the url has no usable port");
    pins.reset(curl_slist_append(nullptr, resolve_entry(host, *port, allowed).c_str()));
  }

  curl_easy_setopt(h, CURLOPT_CURLU, url.handle());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // environment proxies would connect on our behalf, unchecked
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  if (pins) curl_easy_setopt(h, CURLOPT_RESOLVE, pins.get());
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &gate);
  if (body_file) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body_file);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, body_file);
  } else {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, note_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected);

  const CURLcode code = curl_easy_perform(h);
  const bool cut_on_purpose = code == CURLE_WRITE_ERROR && collected.cut;
  if (body_file && body_file->over_limit) return make_error("failed to read response body: the body is too large");
  if (body_file && body_file->write_failed) return make_error("failed to write response body: " + std::string(std::strerror(errno)));
  if (code != CURLE_OK && !cut_on_purpose) {
    const std::string detail = easy.failure_detail(code);
    if (collected.final_headers_done) return make_error("failed to read response body: " + detail);
    return make_error("failed to fetch url: " + detail);
  }

  WebExchange out;
  out.status = easy.response_code();
  char* content_type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  out.content_type = printable_or_empty(content_type);
  out.body = std::move(collected.body);
  if (out.body.size() > kWebFetchMaxBodyBytes) {
    out.body.resize(kWebFetchMaxBodyBytes);
    out.body_cut = true;
  }
  char* target = nullptr;
  curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
  if (followable(out.status) && target) out.redirect_target = std::string(target);
  return out;
}

}  // namespace zarvo
