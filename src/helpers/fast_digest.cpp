#include "helpers/fast_digest.h"

#include <cstdio>

// The hash compiled into this file alone: no library to load at start.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zarvo {

namespace {

std::string hex_of(const XXH128_hash_t& hash) {
  char out[33];
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return std::string(out, 32);
}

}  // namespace

std::string xxh3_128_pieces_hex(std::span<const std::string_view> pieces) {
  if (pieces.size() == 1) return hex_of(XXH3_128bits(pieces[0].data(), pieces[0].size()));
  XXH3_state_t state;
  XXH3_INITSTATE(&state);
  XXH3_128bits_reset(&state);
  for (std::string_view piece : pieces) XXH3_128bits_update(&state, piece.data(), piece.size());
  return hex_of(XXH3_128bits_digest(&state));
}

std::string xxh3_128_text_hex(std::string_view bytes) {
  const std::string_view one[] = {bytes};
  return xxh3_128_pieces_hex(one);
}

}  // namespace zarvo
