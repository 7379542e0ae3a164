// Reading, parsing and writing the daemon's HTTP/1.1 messages.
#include "assistant_core/daemon_http_framing.h"

#include "assistant_core/assistant_state_access.h"
#include "core/utf8.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::vector<std::string_view> words(std::string_view line, size_t most) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size() && out.size() < most) {
    while (i < line.size() && is_blank_char(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_blank_char(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The end of the head: just behind CR LF CR LF, else behind LF LF.
std::optional<size_t> find_head_end(std::string_view buffer) {
  if (size_t at = buffer.find("\r\n\r\n"); at != std::string_view::npos) return at + 4;
  if (size_t at = buffer.find("\n\n"); at != std::string_view::npos) return at + 2;
  return std::nullopt;
}

size_t count_lines(std::string_view text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

HttpRequestHead parse_http_request_head(std::string_view head_text) {
  HttpRequestHead head;
  size_t pos = 0;
  bool first = true;
  while (pos <= head_text.size()) {
    size_t end = head_text.find('\n', pos);
    std::string_view line = head_text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (first) {
      auto parts = words(line, 2);
      if (!parts.empty()) head.method = std::string(parts[0]);
      if (parts.size() > 1) head.target = std::string(parts[1]);
      first = false;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string name = text_ascii_lower(trim_view(line.substr(0, colon)));
      head.headers[name] = trim_text(line.substr(colon + 1));
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return head;
}

uint64_t announced_body_length(const HttpRequestHead& head) {
  auto it = head.headers.find("content-length");
  if (it == head.headers.end()) return 0;
  std::string_view text = it->second;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 19) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

Result<HttpReadStep> feed_http_bytes(HttpReadState& state, std::string_view bytes) {
  state.buffer.append(bytes);
  if (!state.head_end) {
    state.head_end = find_head_end(state.buffer);
    if (!state.head_end) {
      if (state.buffer.size() > kDaemonMaxHeadBytes || count_lines(state.buffer) > kDaemonMaxHeadLines)
        return Error{std::string(kDaemonHeadTooLarge)};
      return HttpReadStep::NeedMore;
    }
    std::string_view head = std::string_view(state.buffer).substr(0, *state.head_end);
    if (head.size() > kDaemonMaxHeadBytes || count_lines(head) > kDaemonMaxHeadLines + 1)
      return Error{std::string(kDaemonHeadTooLarge)};
    state.announced = announced_body_length(parse_http_request_head(utf8_lossy(head)));
    if (state.announced > kDaemonMaxBodyBytes)
      return Error{"HTTP body 超过限制: " + std::to_string(state.announced) + " > " +
                   std::to_string(kDaemonMaxBodyBytes)};
  }
  if (state.body_received() >= state.announced) return HttpReadStep::Complete;
  return HttpReadStep::NeedMore;
}

Status finish_http_at_eof(const HttpReadState& state) {
  if (state.head_end && state.body_received() < state.announced)
    return Error{"HTTP request body 不完整: expected " + std::to_string(state.announced) + " bytes, got " +
                 std::to_string(state.body_received())};
  return {};
}

std::string http_read_timeout_text(const HttpReadState& state) {
  if (!state.head_end) return "HTTP request 读取超时";
  return "HTTP request body 读取超时: expected " + std::to_string(state.announced) + " bytes, got " +
         std::to_string(state.body_received());
}

Status check_http_utf8(std::string_view buffer) {
  size_t pos = 0;
  while (pos < buffer.size()) {
    if (static_cast<unsigned char>(buffer[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp = 0;
    size_t len = utf8_decode_at(buffer, pos, cp);
    if (len == 0) return Error{"invalid utf-8 sequence from index " + std::to_string(pos)};
    pos += len;
  }
  return {};
}

HttpRequest prepare_http_request(std::string_view buffer) {
  HttpRequest request;
  std::string_view line = buffer.substr(0, buffer.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  request.request_line = std::string(line);
  auto parts = words(line, 2);
  request.raw_target = parts.size() > 1 ? std::string(parts[1]) : "/";
  std::string text = replace_all(buffer, "\r\n", "\n");
  size_t split = text.find("\n\n");
  if (split == std::string::npos) {
    request.head = parse_http_request_head(text);
  } else {
    request.head = parse_http_request_head(std::string_view(text).substr(0, split));
    request.body = text.substr(split + 2);
  }
  std::string_view path = request.raw_target;
  path = path.substr(0, path.find('?'));
  path = path.substr(0, path.find('#'));
  request.route_path = normalize_endpoint_path(std::string(path), "/");
  return request;
}

std::string build_http_response(uint16_t status, std::string_view reason,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace zarvo
