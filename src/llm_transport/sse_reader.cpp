// Server-sent event framing.
#include "llm_transport/sse_reader.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool is_data_line(std::string_view line) { return line.size() > 4 && starts_with(line, "data:"); }

}  // namespace

Result<bool> SseEventReader::dispatch(const EventHandler& on_event) {
  if (data_lines_.empty()) return false;
  // Most events hold one data line, which is handed over as it is.
  std::string data = std::move(data_lines_[0]);
  for (size_t i = 1; i < data_lines_.size(); ++i) {
    data.push_back('\n');
    data += data_lines_[i];
  }
  data_lines_.clear();
  data_bytes_ = 0;
  return on_event(data);
}

Result<bool> SseEventReader::take_line(std::string_view raw_line, const EventHandler& on_event) {
  while (!raw_line.empty() && (raw_line.back() == '\r' || raw_line.back() == '\n')) raw_line.remove_suffix(1);
  if (raw_line.empty()) return dispatch(on_event);
  if (is_valid_utf8(raw_line)) {
    if (is_data_line(raw_line)) ZARVO_TRY_STATUS(add_data_line(raw_line));
    return false;
  }
  std::string line = utf8_lossy(raw_line);
  if (is_data_line(line)) ZARVO_TRY_STATUS(add_data_line(line));
  return false;
}

Status SseEventReader::add_data_line(std::string_view line) {
  std::string_view data = trim_view(line.substr(5));
  data_bytes_ += data.size() + 1;
  if (data_bytes_ > kModelAnswerLimit) return Error{kSseEventTooLong};
  data_lines_.emplace_back(data);
  return ok_status();
}

Result<bool> SseEventReader::feed(std::string_view bytes, const EventHandler& on_event) {
  size_t start = buffer_.size();
  buffer_.append(bytes);
  size_t line_begin = 0;
  size_t newline = buffer_.find('\n', start);
  while (newline != std::string::npos) {
    auto stop = take_line(std::string_view(buffer_).substr(line_begin, newline - line_begin), on_event);
    if (!stop.ok() || *stop) {
      buffer_.erase(0, newline + 1);
      return stop;
    }
    line_begin = newline + 1;
    newline = buffer_.find('\n', line_begin);
  }
  buffer_.erase(0, line_begin);
  if (buffer_.size() > kModelAnswerLimit) return Error{kSseLineTooLong};
  return false;
}

Result<bool> SseEventReader::finish(const EventHandler& on_event) {
  std::string rest = trim_text(is_valid_utf8(buffer_) ? buffer_ : utf8_lossy(buffer_));
  buffer_.clear();
  if (is_data_line(rest)) ZARVO_TRY_STATUS(add_data_line(rest));
  return dispatch(on_event);
}

}  // namespace zarvo
