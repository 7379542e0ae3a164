#include "manuscripts/richpost_pages/richpost_measure.h"

#include <algorithm>
#include <cmath>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool is_white_space(uint32_t c) {
  return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct HeadingSize {
  double min;
  double pref;
  double max;
  double margin;
};

HeadingSize heading_size(std::optional<uint8_t> level) {
  if (!level) return {25.2, 25.2, 25.2, 0.42};
  switch (*level) {
    case 1: return {28, 30.24, 58, 0.52};
    case 2: return {24, 25.2, 48, 0.42};
    case 3: return {21, 21.28, 40, 0.24};
    case 4: return {18, 17.92, 34, 0.24};
    case 5: return {17, 15.12, 28, 0.24};
    default: return {16, 13.44, 24, 0.24};
  }
}

}  // namespace

bool is_richpost_space(uint32_t c) { return c == 0x0A || c == 0x0D || is_white_space(c); }

uint32_t next_code_point(std::string_view text, size_t& pos) {
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > text.size()) {
    pos += 1;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) {
      pos += 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  pos += len;
  return cp;
}

double richpost_body_line_height(double f, double s) { return std::max(s, 0.1) * 1.92 * kRichpostBodyFontSize * f; }

double character_width_units(uint32_t c) {
  if (c == 0x0A || c == 0x0D) return 0;
  if (is_white_space(c)) return 0.32;
  if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E)) {
    return 0.38;
  }
  if (c >= '0' && c <= '9') return 0.62;
  if (c >= 'A' && c <= 'Z') return 0.74;
  if (c >= 'a' && c <= 'z') return 0.58;
  switch (c) {
    case 0xFF01:
    case 0xFF08:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
    case 0x3001:
    case 0x3002:
    case 0x300A:
    case 0x300B:
    case 0x201C:
    case 0x201D: return 0.72;
    default: return 1.0;
  }
}

double text_width_units(std::string_view text) {
  double width = 0;
  for (size_t pos = 0; pos < text.size();) width += character_width_units(next_code_point(text, pos));
  return width;
}

uint64_t count_wrapped_lines(std::string_view text, double capacity) {
  uint64_t lines = 0;
  double per_line = std::max(capacity, 1.0);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = trim_view(line);
    if (!trimmed.empty()) {
      lines += std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(text_width_units(trimmed) / per_line)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::max<uint64_t>(lines, 1);
}

double measure_block_height(std::string_view type, std::optional<uint8_t> level, std::string_view text, double f,
                            double s, double w) {
  if (type == "page-break") return 0;
  double content_width = kRichpostPageWidth * std::min(1.0, std::max(0.1, w));
  if (type == "heading") {
    HeadingSize size = heading_size(level);
    double font = f * std::min(size.max, std::max(size.min, size.pref));
    double capacity = std::min(28.0, std::max(4.0, content_width / (std::max(font, 1.0) * 1.08)));
    double line = 1.22 * font;
    return static_cast<double>(count_wrapped_lines(text, capacity)) * line + size.margin * line;
  }
  double font = kRichpostBodyFontSize * f;
  double capacity = std::min(44.0, std::max(6.0, content_width / (std::max(font, 1.0) * 1.02)));
  double line = std::max(s, 0.1) * 1.92 * font;
  return static_cast<double>(count_wrapped_lines(text, capacity)) * line + 0.12 * line;
}

}  // namespace zarvo
