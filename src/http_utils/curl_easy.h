// One libcurl easy handle and what it owns, under every in-process exchange
// (http_exchange.h, http_stream.h; code outside src/http_utils sends request
// values, never a handle of its own): libcurl's one-time set-up, the request
// header list, the buffer libcurl writes a failure's detail into, and the
// response body collected as text. The curl child process (curl_command.h)
// is a separate road.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "core/result.h"

namespace zarvo {

// libcurl's process-wide set-up, done once; libcurl's text when it failed.
Status curl_global_ready();

class CurlEasy {
 public:
  // A fresh handle, or `init_failure` when libcurl cannot make one. Its
  // transfer ends (CURLE_ABORTED_BY_CALLBACK) within a second once the
  // stop flag of the calling thread's work is set (`cancel_scope.h`),
  // unless the caller installs a progress function of its own.
  static Result<CurlEasy> create(const std::string& init_failure);

  CurlEasy(CurlEasy&&) noexcept;
  CurlEasy& operator=(CurlEasy&&) noexcept;
  ~CurlEasy();

  CURL* handle() const;
  // Adds one "Name: value" line to the headers the handle sends.
  void add_header(const std::string& line);
  // Collects the response body into body() as it arrives.
  void collect_body();
  // The same, but a body longer than `max_bytes` stops the transfer (a write
  // error) and body_over_limit() tells so.
  void collect_body_within(size_t max_bytes);
  bool body_over_limit() const;
  const std::string& body() const;
  // The status of the last response (0 when none arrived).
  long response_code() const;
  // What libcurl wrote about the failure, or its text for the code.
  std::string failure_detail(CURLcode code) const;

  struct Owned;

 private:
  explicit CurlEasy(std::unique_ptr<Owned> owned);
  // On the heap, so the pointers handed to libcurl survive a move.
  std::unique_ptr<Owned> owned_;
};

}  // namespace zarvo
