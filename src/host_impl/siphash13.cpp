// SipHash with a chosen number of compression and finalization rounds.
#include "host_impl/siphash13.h"

#include <cstdio>

namespace zarvo {

namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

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
  for (int i = 0; i < compression_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHash::write(std::string_view bytes) {
  // A pending tail is filled first; then whole words come straight from the
  // input, so a feed of many short pieces still compresses word by word.
  while (tail_len_ != 0 && !bytes.empty()) {
    tail_ |= static_cast<uint64_t>(static_cast<unsigned char>(bytes.front())) << (8 * tail_len_);
    ++length_;
    bytes.remove_prefix(1);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  while (bytes.size() >= 8) {
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    compress(m);
    length_ += 8;
    bytes.remove_prefix(8);
  }
  for (unsigned char c : bytes) {
    tail_ |= static_cast<uint64_t>(c) << (8 * tail_len_);
    ++length_;
    ++tail_len_;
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
