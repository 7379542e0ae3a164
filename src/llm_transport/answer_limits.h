// How much of a model's answer is held, and for how long an error answer is
// read: the same bounds for the in-process transport and the curl child.
#pragma once

#include <chrono>
#include <cstddef>

namespace zarvo {

// A whole answer, one line of a stream or one event's data may not grow past
// this (the curl child's bound too): a broken or hostile server must not make
// a turn hold gigabytes.
inline constexpr size_t kModelAnswerLimit = size_t{16} << 20;
// Of an answer outside 2xx only this much is read and kept for the error's
// text; the rest is left unread.
inline constexpr size_t kErrorBodyKeep = size_t{64} << 10;
// How long the body of an answer outside 2xx is read; what arrived by then
// is the error's text.
inline constexpr std::chrono::milliseconds kDefaultErrorBodyTimeLimit{std::chrono::seconds(30)};

}  // namespace zarvo
