// SipHash with a chosen number of compression and finalization rounds.
#include "helpers/siphash13.h"

#include <cstdio>

namespace zarvo {

namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Eight input bytes as the little-endian word SipHash reads.
inline uint64_t load_word(const unsigned char* p) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= static_cast<uint64_t>(p[i]) << (8 * i);
  return word;
}

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

}  // namespace

SipHash::SipHash(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1)
    : compression_rounds_(compression_rounds),
      finalization_rounds_(finalization_rounds),
      v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHash::compress(uint64_t m) {
  v3_ ^= m;
  if (compression_rounds_ == 1) {
    sip_round(v0_, v1_, v2_, v3_);
  } else {
    for (int i = 0; i < compression_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
  }
  v0_ ^= m;
}

void SipHash::write(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  length_ += n;
  // Whole words come from the input eight bytes at a time, also behind a
  // pending tail (shifted in), so a feed of many short pieces costs what
  // one long feed does.
  if (n >= 8) {
    if (tail_len_ == 0) {
      for (; n >= 8; p += 8, n -= 8) compress(load_word(p));
    } else {
      const unsigned shift = static_cast<unsigned>(8 * tail_len_);
      for (; n >= 8; p += 8, n -= 8) {
        const uint64_t word = load_word(p);
        compress(tail_ | (word << shift));
        tail_ = word >> (64 - shift);
      }
    }
  }
  for (; n > 0; ++p, --n) {
    tail_ |= static_cast<uint64_t>(*p) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
}

void SipHash::write_u64_le(uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  write(std::string_view(bytes, 8));
}

void SipHash::write_u32_le(uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  write(std::string_view(bytes, 4));
}

uint64_t SipHash::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const uint64_t b = ((length_ & 0xFF) << 56) | tail_;
  v3 ^= b;
  for (int i = 0; i < compression_rounds_; ++i) sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  for (int i = 0; i < finalization_rounds_; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::string SipHash::finish_hex() const {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(finish()));
  return hex;
}

}  // namespace zarvo
