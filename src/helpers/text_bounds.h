// Bounds on the short texts a caller hands in to be stored or echoed:
// titles, names and ids. A longer text is refused with a clear error naming
// the field and the bound, before anything is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// Titles, names and ids: characters (Unicode scalar values).
inline constexpr size_t kMaxShortTextChars = 256;

// "<field>不能超过 <max> 个字符" when `text` has more than `max_chars`
// characters.
Status check_text_bound(std::string_view text, std::string_view field, size_t max_chars = kMaxShortTextChars);

// A prompt, a persona or a system prompt, which may be long: its bytes.
inline constexpr size_t kMaxPromptBytes = size_t{1} << 20;

// The two kinds of text a record is made from, each with its one bound: a
// short text (a name, a title, a tag, a label; `check_text_bound`) and a
// long one a person writes (a description, a goal, a sample, a prompt:
// "<field>不能超过 1 MiB" past kMaxPromptBytes). An absent text passes.
Status check_short_text(const std::optional<std::string>& text, std::string_view field);
Status check_long_text(const std::optional<std::string>& text, std::string_view field);

// A small stored or echoed value (a session handed in, a request echoed
// back): its written form in bytes.
inline constexpr size_t kMaxSmallValueBytes = 64 * 1024;
// "<field>不能超过 64 KiB" when `bytes` is over `max_bytes` (given in whole
// KiB; a bound of whole MiB is said in MiB).
Status check_size_bound(size_t bytes, std::string_view field, size_t max_bytes = kMaxSmallValueBytes);

// What a child's output or a provider's body adds to an error text.
inline constexpr size_t kMaxOutputExcerptBytes = 4 * 1024;
// `bytes` as UTF-8 (invalid sequences replaced), whole when within
// `max_bytes`, else its head and its tail, each cut on a character
// boundary, around "...<truncated:N bytes>...".
std::string output_excerpt(std::string_view bytes, size_t max_bytes = kMaxOutputExcerptBytes);

}  // namespace zarvo
