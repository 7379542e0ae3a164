// Server-sent event framing.
#include "llm_transport/sse_reader.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool is_data_line(std::string_view line) { return line.size() > 4 && starts_with(line, "data:"); }

}  // namespace

Result<bool> SseEventReader::dispatch(const EventHandler& on_event) {
  if (data_lines_.empty()) return false;
  std::string data;
  for (size_t i = 0; i < data_lines_.size(); ++i) {
    if (i) data.push_back('\n');
    data += data_lines_[i];
  }
  data_lines_.clear();
  data_bytes_ = 0;
  return on_event(data);
}

Result<bool> SseEventReader::take_line(std::string_view raw_line, const EventHandler& on_event) {
  while (!raw_line.empty() && (raw_line.back() == '\r' || raw_line.back() == '\n')) raw_line.remove_suffix(1);
  std::string line = is_valid_utf8(raw_line) ? std::string(raw_line) : utf8_lossy(raw_line);
  if (line.empty()) return dispatch(on_event);
  if (is_data_line(line)) ZARVO_TRY_STATUS(add_data_line(line));
  return false;
}

Status SseEventReader::add_data_line(std::string_view line) {
  std::string data = trim_text(line.substr(5));
  data_bytes_ += data.size() + 1;
  if (data_bytes_ > kModelAnswerLimit) return Error{kSseEventTooLong};
  data_lines_.push_back(std::move(data));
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
