// What a sound file's bytes say it is, as a picture's are read
// (`picture_format_from_bytes`): a file that only carries a sound's name is
// not kept as one.
#pragma once

#include <optional>
#include <string_view>

namespace zarvo {

// "wav", "mp3", "aac", "ogg", "flac", "webm" or "mp4" (MP4, M4A and MOV
// share their container) from the file's first bytes; none for anything else.
std::optional<std::string_view> sound_format_from_bytes(std::string_view bytes);

}  // namespace zarvo
