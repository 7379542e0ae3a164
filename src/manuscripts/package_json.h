// How the package files' JSON values are read: a member copied whatever its
// type, an integer only when it is a JSON integer that fits 64 signed bits,
// texts compared byte for byte, and the conversions between milliseconds and
// frames that the editor documents share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/held_folder.h"
#include "helpers/json_members.h"
#include "json/json_write.h"

namespace zarvo {

// The member's text, untrimmed, when it is a JSON string.
std::optional<std::string> text_member(const Json& object, std::string_view key);
// An RFC 6901 pointer; none when it meets a missing member or a scalar.
const Json* find_pointer(const Json& value, std::string_view pointer);
// Rounded to the nearest integer, halves away from zero, saturated to the
// 64-bit range; NaN gives 0.
int64_t round_saturated(double value);
// ms ÷ 1000 × fps.
int64_t ms_to_frames(int64_t ms, int64_t fps);
// Whole milliseconds since the epoch, 0 before it.
int64_t package_clock_ms();
// "<kind>-<ms>": the ids the package derivations make; two made in the same
// millisecond are equal.
std::string default_package_id(std::string_view kind);
// Milliseconds of the modification time of the entry `inner` beneath the
// held `folder` (a file or a folder, never what a link there leads to);
// none when it is missing, a link, before the epoch or out of range.
std::optional<int64_t> file_modified_ms(const HeldFolder& folder, const std::filesystem::path& inner);
// The same milliseconds of a modification time already taken.
std::optional<int64_t> modified_time_ms(const timespec& modified);
// The path as text with what cannot be represented replaced by U+FFFD.
std::string package_path_text(const std::filesystem::path& path);

}  // namespace zarvo

namespace zarvo {
// a + b, held at the 64-bit limits.
int64_t saturating_add(int64_t a, int64_t b);
}  // namespace zarvo
