#include "media/sound_format.h"

namespace zarvo {

std::optional<std::string_view> sound_format_from_bytes(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE") return "wav";
  if (b.size() >= 4 && b.substr(0, 4) == "OggS") return "ogg";
  if (b.size() >= 4 && b.substr(0, 4) == "fLaC") return "flac";
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\x1A\x45\xDF\xA3", 4)) return "webm";
  if (b.size() >= 8 && b.substr(4, 4) == "ftyp") return "mp4";
  if (b.size() >= 3 && b.substr(0, 3) == "ID3") return "mp3";
  // A frame's sync word: MPEG audio (layer bits set) or AAC in ADTS (layer 0).
  if (b.size() >= 2 && at(0) == 0xFF && (at(1) & 0xE0) == 0xE0) return (at(1) & 0x06) == 0 ? "aac" : "mp3";
  return std::nullopt;
}

}  // namespace zarvo
