// Splitting a byte stream of server-sent events into events: lines end with a
// line feed (carriage returns before it are dropped), "data:" lines collect
// the event's payload and a blank line ends the event. Bytes are split into
// lines before they are decoded, so a character cut between two chunks is
// whole again once its line is complete; invalid UTF-8 becomes U+FFFD. A
// line, or one event's data, longer than kModelAnswerLimit stops the reading
// with an error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "llm_transport/answer_limits.h"

namespace zarvo {

inline constexpr const char* kSseLineTooLong = "stream line too long";
inline constexpr const char* kSseEventTooLong = "stream event too long";

class SseEventReader {
 public:
  // Called with the joined data lines of each complete event; answers
  // whether reading should stop (or an error, which stops it too).
  using EventHandler = std::function<Result<bool>(const std::string& data)>;

  // Feeds bytes; answers true once the handler asked to stop.
  Result<bool> feed(std::string_view bytes, const EventHandler& on_event);
  // The end of the stream: a last "data:" line without a line feed and the
  // data collected so far form one last event.
  Result<bool> finish(const EventHandler& on_event);

 private:
  Result<bool> take_line(std::string_view raw_line, const EventHandler& on_event);
  Result<bool> dispatch(const EventHandler& on_event);
  Status add_data_line(std::string_view line);

  std::string buffer_;
  std::vector<std::string> data_lines_;
  size_t data_bytes_ = 0;
};

}  // namespace zarvo
