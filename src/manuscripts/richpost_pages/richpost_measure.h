// How tall a block will stand on a 560-unit-wide page image, estimated from
// its text alone: character widths by class, wrapped lines, font sizes and
// line heights of the package typography (font scale f, line-height scale s)
// and the width fraction w of the page's content frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

inline constexpr double kRichpostPageWidth = 560.0;
inline constexpr double kRichpostBodyFontSize = 17.92;

// The body line height: max(s, 0.1) × 1.92 × 17.92 × f.
double richpost_body_line_height(double font_scale, double line_height_scale);
// The width of one character (a Unicode scalar value), in font sizes.
double character_width_units(uint32_t code_point);
double text_width_units(std::string_view text);
// Non-blank lines, each ceil(width / max(capacity, 1)) and at least 1; at least 1 overall.
uint64_t count_wrapped_lines(std::string_view text, double capacity);
double measure_block_height(std::string_view type, std::optional<uint8_t> level, std::string_view text,
                            double font_scale, double line_height_scale, double width_fraction);

// White space of the measurement: LF, CR and the characters of width 0.32.
bool is_richpost_space(uint32_t code_point);
// The next character of `text` from `pos` (advanced past it); invalid bytes read as U+FFFD.
uint32_t next_code_point(std::string_view text, size_t& pos);

}  // namespace zarvo
