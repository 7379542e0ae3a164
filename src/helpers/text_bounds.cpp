// Bounds on stored short texts.
#include "helpers/text_bounds.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

Status check_text_bound(std::string_view text, std::string_view field, size_t max_chars) {
  // A character takes at most four bytes: a text of many megabytes is
  // refused without counting it.
  const bool within = text.size() <= max_chars || (text.size() / 4 <= max_chars && text_char_count(text) <= max_chars);
  if (within) return {};
  return Error{std::string(field) + "不能超过 " + std::to_string(max_chars) + " 个字符", ErrorKind::InvalidInput};
}

Status check_size_bound(size_t bytes, std::string_view field, size_t max_bytes) {
  if (bytes <= max_bytes) return {};
  constexpr size_t kMiB = size_t{1} << 20;
  if (max_bytes >= kMiB && max_bytes % kMiB == 0)
    return Error{std::string(field) + "不能超过 " + std::to_string(max_bytes / kMiB) + " MiB", ErrorKind::InvalidInput};
  return Error{std::string(field) + "不能超过 " + std::to_string(max_bytes / 1024) + " KiB", ErrorKind::InvalidInput};
}

Status check_short_text(const std::optional<std::string>& text, std::string_view field) {
  return text ? check_text_bound(trim_view(*text), field) : Status{};
}

Status check_long_text(const std::optional<std::string>& text, std::string_view field) {
  return text ? check_size_bound(text->size(), field, kMaxPromptBytes) : Status{};
}

std::string output_excerpt(std::string_view bytes, size_t max_bytes) {
  if (bytes.size() <= max_bytes) return utf8_lossy(bytes);
  std::string_view head = text_byte_prefix(bytes, max_bytes / 2);
  // The tail starts on the first character boundary of its last half.
  size_t start = bytes.size() - max_bytes / 2;
  for (int i = 0; i < 3 && start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80; ++i)
    ++start;
  std::string_view tail = bytes.substr(start);
  const size_t cut = bytes.size() - head.size() - tail.size();
  return utf8_lossy(head) + "...<truncated:" + std::to_string(cut) + " bytes>..." + utf8_lossy(tail);
}

}  // namespace zarvo
