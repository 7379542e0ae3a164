// The line splitting and sorting of a streamed curl answer.
#include "agent/streaming_curl_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr size_t kReadChunk = 8192;

void keep_body_line(StreamingCurlLineState& state, std::string_view line) {
  if (state.body_bytes >= kStreamingCurlBodyKeep) return;
  std::string_view kept = line.substr(0, kStreamingCurlBodyKeep - state.body_bytes);
  state.body_bytes += kept.size();
  state.body_lines.emplace_back(kept);
}

}  // namespace

std::optional<uint16_t> parse_curl_http_status(std::string_view rest) {
  std::string_view digits = trim_view(rest);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

Result<std::optional<std::string>> take_streaming_curl_line(StreamingCurlLineState& state, std::string_view line) {
  if (!is_valid_utf8(line)) return Error{kStreamingCurlInvalidUtf8};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with(kCurlStatusMarker)) {
    state.http_status = parse_curl_http_status(line.substr(kCurlStatusMarker.size()));
    return std::optional<std::string>();
  }
  if (line.starts_with("data:")) {
    std::string_view rest = trim_view(line.substr(5));
    state.pending_bytes += rest.size() + 1;
    if (state.pending_bytes > kStreamingCurlLineLimit) return Error{kStreamingCurlLineTooLong};
    state.pending_data.emplace_back(rest);
    return std::optional<std::string>();
  }
  if (line.empty()) {
    if (state.pending_data.empty()) return std::optional<std::string>();
    std::string joined;
    for (size_t i = 0; i < state.pending_data.size(); ++i) {
      if (i > 0) joined.push_back('\n');
      joined += state.pending_data[i];
    }
    state.pending_data.clear();
    state.pending_bytes = 0;
    return std::optional<std::string>(trim_text(joined));
  }
  keep_body_line(state, line);
  return std::optional<std::string>();
}

Result<std::optional<std::string>> FdLineReader::read_line(int wait_ms) {
  while (true) {
    size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end + 1);
      buffer_.erase(0, end + 1);
      return std::optional<std::string>(std::move(line));
    }
    if (buffer_.size() > kStreamingCurlLineLimit) return Error{kStreamingCurlLineTooLong};
    if (at_end_) return std::optional<std::string>(std::exchange(buffer_, std::string()));
    if (wait_ms >= 0) {
      pollfd pfd{fd_, POLLIN, 0};
      int ready = ::poll(&pfd, 1, wait_ms);
      if (ready < 0 && errno != EINTR) return Error{errno_error_text(errno)};
      if (ready <= 0) return std::optional<std::string>();
    }
    char chunk[kReadChunk];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Error{errno_error_text(errno)};
    }
    if (n == 0) at_end_ = true;
    else buffer_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace zarvo
