// The in-process exchange over one libcurl easy handle.
#include "http_utils/http_exchange.h"

#include <curl/curl.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/cancel_scope.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_easy.h"
#include "http_utils/http_exchange_setup.h"
#include "http_utils/web_url.h"

namespace zarvo {

namespace {

struct MimeFree {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

std::atomic<bool>& uploads_stopped() {
  static std::atomic<bool> stopped{false};
  return stopped;
}

std::mutex& uploads_stop_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::condition_variable& uploads_stop_told() {
  static std::condition_variable told;
  return told;
}

// A file part read from the caller's descriptor at the offsets libcurl asks
// (pread: the descriptor's own offset is left alone), its size fixed when the
// exchange starts. Why the part failed is kept for the reply.
struct FilePartSource {
  int fd = -1;
  curl_off_t size = 0;
  curl_off_t offset = 0;
  std::string* failure = nullptr;
};

size_t read_file_part(char* buffer, size_t size, size_t count, void* target) {
  auto* source = static_cast<FilePartSource*>(target);
  const curl_off_t left = source->size - source->offset;
  if (left <= 0) return 0;
  const size_t wanted = std::min<size_t>(size * count, static_cast<size_t>(left));
  ssize_t got = -1;
  do got = ::pread(source->fd, buffer, wanted, source->offset);
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    *source->failure = std::string("上传的文件读取失败：") + std::strerror(errno);
    return CURL_READFUNC_ABORT;
  }
  if (got == 0) {
    *source->failure = "上传的文件在发送时变短了：开始时 " + std::to_string(source->size) + " 字节，只读到 " +
                       std::to_string(source->offset) + " 字节";
    return CURL_READFUNC_ABORT;
  }
  source->offset += got;
  if (source->offset == source->size) {
    char more = 0;
    ssize_t past = -1;
    do past = ::pread(source->fd, &more, 1, source->offset);
    while (past < 0 && errno == EINTR);
    if (past > 0) {
      *source->failure = "上传的文件在发送时变长了：开始时 " + std::to_string(source->size) + " 字节";
      return CURL_READFUNC_ABORT;
    }
  }
  return static_cast<size_t>(got);
}

// libcurl starts a part again from its beginning (a redirect, an
// authentication round).
int seek_file_part(void* target, curl_off_t offset, int origin) {
  auto* source = static_cast<FilePartSource*>(target);
  if (origin != SEEK_SET || offset < 0 || offset > source->size) return CURL_SEEKFUNC_CANTSEEK;
  source->offset = offset;
  return CURL_SEEKFUNC_OK;
}

// What the callbacks share with the exchange while it runs.
struct Transfer {
  Transfer(const HttpExchangeRequest& r, CURL* h) : request(r), easy(h) {}
  const HttpExchangeRequest& request;
  CURL* easy;
  bool headers_done = false;
  bool body_cut = false;
  std::string body;
  size_t received = 0;
  bool over_cap = false;
  bool sink_stopped = false;
  bool cancelled = false;
  bool sends_file = false;
  // Why a file part could not be sent whole, when it could not.
  std::string file_failure;
};

size_t take_body(char* data, size_t size, size_t count, void* target) {
  auto* transfer = static_cast<Transfer*>(target);
  const HttpExchangeRequest& request = transfer->request;
  size_t bytes = size * count;
  bool counted = !request.on_body || !request.sink_bounds_itself;
  if (counted && bytes > request.max_reply_bytes - transfer->received) {
    if (request.cut_at_cap && !request.on_body) {
      transfer->body.append(data, request.max_reply_bytes - transfer->received);
      transfer->received = request.max_reply_bytes;
      transfer->body_cut = true;
    } else {
      transfer->over_cap = true;
    }
    return 0;
  }
  if (counted) transfer->received += bytes;
  if (!request.on_body) {
    transfer->body.append(data, bytes);
    return bytes;
  }
  if (!request.on_body(std::string_view(data, bytes))) {
    transfer->sink_stopped = true;
    return 0;
  }
  return bytes;
}

size_t take_header(char* data, size_t size, size_t count, void* target) {
  auto* transfer = static_cast<Transfer*>(target);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    // Interim 1xx answers are followed by the real head.
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) transfer->headers_done = true;
  }
  if (transfer->request.on_header) transfer->request.on_header(line);
  return size * count;
}

curl_socket_t open_allowed_socket(void* target, curlsocktype, curl_sockaddr* address) {
  const auto* request = static_cast<const HttpExchangeRequest*>(target);
  if (!request->may_connect(address->addr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl calls it at least once a second, also while nothing arrives.
int stop_when_asked(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(target);
  const std::atomic<bool>* flag = transfer->request.cancel;
  if ((flag && flag->load()) || cancel_requested() || (transfer->sends_file && uploads_stopped().load())) {
    transfer->cancelled = true;
    return 1;
  }
  return 0;
}

HttpReply failed(HttpFailure failure, const CurlEasy& easy, CURLcode code) {
  HttpReply reply;
  reply.failure = failure;
  reply.failure_detail = easy.failure_detail(code);
  reply.failure_text = curl_easy_strerror(code);
  reply.status = easy.response_code();
  return reply;
}

HttpReply not_started(const std::string& text, HttpFailure failure = HttpFailure::kOther) {
  HttpReply reply;
  reply.failure = failure;
  reply.failure_detail = text;
  reply.failure_text = text;
  return reply;
}

}  // namespace

void set_up_request(CurlEasy& easy, const HttpExchangeRequest& request) {
  CURL* h = easy.handle();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  const std::string& redirect_protocols =
      request.redirect_protocols.empty() ? request.protocols : request.redirect_protocols;
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  if (request.max_redirects > 0) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
    // libcurl keeps the Authorization header to the first scheme, host and port.
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  } else {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  }
  if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (!request.no_proxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, request.no_proxy.c_str());
  for (const auto& line : request.headers) easy.add_header(line);
  if (bearer_key_may_go(request)) easy.add_header("Authorization: Bearer " + trim_text(*request.bearer_key));

  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
  }
  const bool sends_content = request.body || !request.form.empty();
  if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if ((request.method != "GET" && request.method != "POST") || (request.method == "POST" && !sends_content))
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.may_connect) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_allowed_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &request);
  }
}

std::optional<std::string> unsent_address_reason(const HttpExchangeRequest& request, bool checks_connections) {
  switch (request.address_source) {
    case HttpAddressSource::kConfiguredService: return std::nullopt;
    case HttpAddressSource::kJudgedWebAddress:
      if (checks_connections && request.may_connect) return std::nullopt;
      return "a web address is sent only in process, each connection checked by the web rules";
    case HttpAddressSource::kUnstated: break;
  }
  return "the request does not say whether its address is a configured service or a judged web address";
}

HttpReply send_http_in_process(const HttpExchangeRequest& request) {
  if (auto reason = unsent_address_reason(request, true)) return not_started(*reason);
  auto made = CurlEasy::create("HTTP client could not be created");
  if (!made.ok()) return not_started(made.error());
  CurlEasy easy = std::move(made).value();
  CURL* h = easy.handle();
  Transfer transfer(request, h);

  set_up_request(easy, request);
  std::unique_ptr<curl_mime, MimeFree> mime;
  std::vector<std::unique_ptr<FilePartSource>> file_parts;
  for (const auto& field : request.form) transfer.sends_file = transfer.sends_file || field.data_fd.has_value();
  if (transfer.sends_file && uploads_stopped().load())
    return not_started("程序正在退出，上传已停止", HttpFailure::kCancelled);
  if (!request.form.empty()) {
    mime.reset(curl_mime_init(h));
    if (!mime) return not_started("multipart form could not be created");
    for (const auto& field : request.form) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, field.name.c_str());
      if (field.data_fd) {
        struct stat file {};
        if (::fstat(*field.data_fd, &file) != 0)
          return not_started(std::string("上传的文件无法读取：") + std::strerror(errno));
        if (!S_ISREG(file.st_mode)) return not_started("上传的不是普通文件");
        auto& source = file_parts.emplace_back(std::make_unique<FilePartSource>());
        source->fd = *field.data_fd;
        source->size = static_cast<curl_off_t>(file.st_size);
        source->failure = &transfer.file_failure;
        if (CURLcode code =
                curl_mime_data_cb(part, source->size, read_file_part, seek_file_part, nullptr, source.get());
            code != CURLE_OK)
          return not_started(curl_easy_strerror(code));
      } else {
        curl_mime_data(part, field.data.data(), field.data.size());
      }
      if (field.file_name) curl_mime_filename(part, field.file_name->c_str());
      // A type libcurl does not take goes without one.
      if (field.content_type && curl_mime_type(part, field.content_type->c_str()) != CURLE_OK)
        curl_mime_type(part, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  }

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // Proxies of the environment would connect on the exchange's behalf, unchecked.
  if (request.no_proxy_at_all) curl_easy_setopt(h, CURLOPT_PROXY, "");
  std::unique_ptr<curl_slist, SlistFree> pins;
  for (const auto& entry : request.pinned_addresses) {
    curl_slist* grown = curl_slist_append(pins.get(), entry.c_str());
    if (!grown) return not_started("address pins could not be listed");
    (void)pins.release();
    pins.reset(grown);
  }
  if (pins) curl_easy_setopt(h, CURLOPT_RESOLVE, pins.get());
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stop_when_asked);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.body_cut)) {
    HttpReply reply;
    reply.headers_done = true;
    reply.body_cut = transfer.body_cut;
    reply.status = easy.response_code();
    reply.body = std::move(transfer.body);
    char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) reply.content_type = type;
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) reply.redirect_url = location;
    return reply;
  }
  HttpFailure failure = HttpFailure::kOther;
  if (!transfer.file_failure.empty()) {
    HttpReply reply = failed(failure, easy, code);
    reply.failure_detail = transfer.file_failure;
    reply.failure_text = transfer.file_failure;
    return reply;
  }
  if (transfer.cancelled) failure = HttpFailure::kCancelled;
  else if (transfer.over_cap) failure = HttpFailure::kOverCap;
  else if (transfer.sink_stopped) failure = HttpFailure::kSinkStopped;
  else if (code == CURLE_OPERATION_TIMEDOUT) failure = HttpFailure::kTimedOut;
  else if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING)
    failure = HttpFailure::kCutShort;
  HttpReply reply = failed(failure, easy, code);
  reply.headers_done = transfer.headers_done;
  if (failure == HttpFailure::kOverCap) {
    reply.failure_detail = "reply larger than " + std::to_string(request.max_reply_bytes) + " bytes refused";
    reply.failure_text = reply.failure_detail;
  }
  return reply;
}

void stop_file_uploads() {
  {
    std::lock_guard lock(uploads_stop_mutex());
    uploads_stopped().store(true);
  }
  uploads_stop_told().notify_all();
}

bool pause_unless_uploads_stop(std::chrono::milliseconds pause) {
  std::unique_lock lock(uploads_stop_mutex());
  return uploads_stop_told().wait_for(lock, pause, [] { return uploads_stopped().load(); });
}

bool file_uploads_stopped() { return uploads_stopped().load(); }

bool bearer_key_may_go(const HttpExchangeRequest& request) {
  if (!request.bearer_key || is_blank(*request.bearer_key)) return false;
  std::string origin = http_origin_of(request.url);
  if (origin.empty()) return false;
  return request.key_origin.empty() || http_origin_of(request.key_origin) == origin;
}

std::string http_origin_of(const std::string& url) {
  auto parsed = WebUrl::parse(url);
  if (!parsed.ok()) return "";
  std::string host = text_ascii_lower(parsed->host());
  auto port = parsed->port();
  if (host.empty() || !port) return "";
  return parsed->scheme() + "://" + host + ":" + std::to_string(*port);
}

std::string url_query_escaped(std::string_view text) {
  (void)curl_global_ready();
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string out = escaped ? escaped : "";
  curl_free(escaped);
  return out;
}

}  // namespace zarvo
