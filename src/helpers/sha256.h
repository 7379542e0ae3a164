// SHA-256 of bytes in memory, for the digests a start makes (the written
// files' table, the session files' names): computed here, so a start does
// not set up the crypto library (its configuration and every algorithm it
// offers) for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zarvo {

using Sha256Digest = std::array<unsigned char, 32>;

// Fed piece by piece; `finish` gives the digest of all that was fed.
class Sha256 {
 public:
  Sha256();
  void add(std::string_view bytes);
  Sha256Digest finish();

 private:
  void block(const unsigned char* p);
  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

Sha256Digest sha256(std::string_view bytes);
Sha256Digest sha256(std::span<const std::string_view> pieces);

}  // namespace zarvo
