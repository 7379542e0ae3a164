// The libcurl easy handle with its header list, error buffer and body.
#include "http_utils/curl_easy.h"

#include <array>
#include <mutex>

#include "core/cancel_scope.h"

namespace zarvo {

struct CurlEasy::Owned {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  std::string body;
  size_t body_limit = SIZE_MAX;
  bool body_over_limit = false;

  ~Owned() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

namespace {

size_t append_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Appends while the body stays within its limit; past it, stops the transfer.
size_t append_body_within(char* data, size_t size, size_t count, void* target) {
  auto* owned = static_cast<CurlEasy::Owned*>(target);
  size_t bytes = size * count;
  if (bytes > owned->body_limit - owned->body.size()) {
    owned->body_over_limit = true;
    return 0;
  }
  owned->body.append(data, bytes);
  return bytes;
}

// The work on this thread was stopped (`cancel_scope.h`): libcurl looks at
// least once a second, also while nothing arrives.
int stop_when_cancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return cancel_requested() ? 1 : 0; }

}  // namespace

Status curl_global_ready() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) return Error{curl_easy_strerror(code)};
  return ok_status();
}

Result<CurlEasy> CurlEasy::create(const std::string& init_failure) {
  // A failed set-up leaves curl_easy_init to fail below with the caller's text.
  (void)curl_global_ready();
  auto owned = std::make_unique<Owned>();
  owned->easy = curl_easy_init();
  if (!owned->easy) return Error{init_failure};
  curl_easy_setopt(owned->easy, CURLOPT_ERRORBUFFER, owned->error_buffer.data());
  curl_easy_setopt(owned->easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(owned->easy, CURLOPT_XFERINFOFUNCTION, stop_when_cancelled);
  return CurlEasy(std::move(owned));
}

CurlEasy::CurlEasy(std::unique_ptr<Owned> owned) : owned_(std::move(owned)) {}
CurlEasy::CurlEasy(CurlEasy&&) noexcept = default;
CurlEasy& CurlEasy::operator=(CurlEasy&&) noexcept = default;
CurlEasy::~CurlEasy() = default;

CURL* CurlEasy::handle() const { return owned_->easy; }

void CurlEasy::add_header(const std::string& line) {
  owned_->headers = curl_slist_append(owned_->headers, line.c_str());
  curl_easy_setopt(owned_->easy, CURLOPT_HTTPHEADER, owned_->headers);
}

void CurlEasy::collect_body() {
  curl_easy_setopt(owned_->easy, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(owned_->easy, CURLOPT_WRITEDATA, &owned_->body);
}

void CurlEasy::collect_body_within(size_t max_bytes) {
  owned_->body_limit = max_bytes;
  curl_easy_setopt(owned_->easy, CURLOPT_WRITEFUNCTION, append_body_within);
  curl_easy_setopt(owned_->easy, CURLOPT_WRITEDATA, owned_.get());
}

bool CurlEasy::body_over_limit() const { return owned_->body_over_limit; }

const std::string& CurlEasy::body() const { return owned_->body; }

long CurlEasy::response_code() const {
  long code = 0;
  curl_easy_getinfo(owned_->easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::string CurlEasy::failure_detail(CURLcode code) const {
  return owned_->error_buffer[0] ? std::string(owned_->error_buffer.data()) : std::string(curl_easy_strerror(code));
}

}  // namespace zarvo
