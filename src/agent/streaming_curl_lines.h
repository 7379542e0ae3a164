// Reading a streamed model answer from curl's output: a byte source split
// into lines, and the sorting of each line into the HTTP status line curl
// writes at the end, the "data:" lines of the server-sent events, the blank
// line that completes an event, and everything else (an error answer's body).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "llm_transport/answer_limits.h"

namespace zarvo {

// curl writes a line feed, this marker and the HTTP code after the body, so
// the marker always starts a line of its own.
inline constexpr std::string_view kCurlStatusMarker = "__ZARVO_HTTP_STATUS__:";
// One line, or one event's data, may not grow past this: a broken or hostile
// server must not make the turn hold gigabytes.
inline constexpr size_t kStreamingCurlLineLimit = kModelAnswerLimit;
// Of the other lines only this much is kept; an error answer says what it
// has to say well within it.
inline constexpr size_t kStreamingCurlBodyKeep = kErrorBodyKeep;
inline constexpr const char* kStreamingCurlLineTooLong = "streaming curl line too long";
inline constexpr const char* kStreamingCurlInvalidUtf8 = "stream did not contain valid UTF-8";

struct StreamingCurlLineState {
  std::vector<std::string> pending_data;
  size_t pending_bytes = 0;
  // The lines that are neither status, data nor blank, in arrival order, at
  // most kStreamingCurlBodyKeep bytes of them.
  std::vector<std::string> body_lines;
  size_t body_bytes = 0;
  std::optional<uint16_t> http_status;
};

// The rest of a status line: an optional "+" then decimal digits, at most
// 65535, after trimming white space; none otherwise.
std::optional<uint16_t> parse_curl_http_status(std::string_view rest);

// Sorts one line (its trailing carriage returns and line feeds are removed
// here). Answers the event text when the line is the blank line that ends an
// event with data, none otherwise, or the error when the event's data grows
// past the limit.
Result<std::optional<std::string>> take_streaming_curl_line(StreamingCurlLineState& state, std::string_view line);

// Lines from a file descriptor through an 8,192-byte buffer. The caller owns
// the descriptor.
class FdLineReader {
 public:
  explicit FdLineReader(int fd) : fd_(fd) {}
  // Waits at most `wait_ms` for data when no whole line is buffered (-1:
  // without limit). Answers the next line with its line feed, an empty text
  // at the end of the output (a last line without line feed comes first),
  // none when the wait ran out, or the read error.
  Result<std::optional<std::string>> read_line(int wait_ms);
  bool at_end() const { return at_end_; }

 private:
  int fd_;
  std::string buffer_;
  bool at_end_ = false;
};

}  // namespace zarvo
