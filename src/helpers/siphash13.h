// SipHash over a byte feed with the round counts as parameters; SipHash-1-3
// keys file names and tool plans that must stay stable across runs (the keys
// are fixed, so the same bytes always give the same value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

class SipHash {
 public:
  // `compression_rounds` per 8-byte word, `finalization_rounds` at the end
  // (2 and 4 for the reference SipHash-2-4).
  SipHash(int compression_rounds, int finalization_rounds, uint64_t k0 = 0, uint64_t k1 = 0);
  void write(std::string_view bytes);
  void write_u64_le(uint64_t value);
  void write_u32_le(uint32_t value);
  uint64_t finish() const;
  // finish() as 16 lower-case hex digits, zero-padded.
  std::string finish_hex() const;

 private:
  void compress(uint64_t m);
  int compression_rounds_;
  int finalization_rounds_;
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;
  size_t tail_len_ = 0;
  uint64_t length_ = 0;
};

class SipHash13 : public SipHash {
 public:
  explicit SipHash13(uint64_t k0 = 0, uint64_t k1 = 0) : SipHash(1, 3, k0, k1) {}
};

}  // namespace zarvo
