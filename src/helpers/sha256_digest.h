// SHA-256 through OpenSSL's hash functions themselves rather than its EVP
// layer: the EVP layer's first call loads the library's configuration and
// providers (a couple of megabytes, taken on at every start, where the store
// read is digested), which no digest needs.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace zarvo {

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of bytes fed in pieces, one after the other.
class Sha256Stream {
 public:
  Sha256Stream();
  void add(std::string_view bytes);
  // The digest of everything added; unset (false) when hashing failed.
  // Called once.
  bool finish(Sha256Digest& digest);

 private:
  alignas(8) unsigned char state_[128];
  bool ok_ = true;
};

// The digest of the pieces taken one after the other; unset (false) when
// hashing failed.
bool sha256_of(std::span<const std::string_view> pieces, Sha256Digest& digest);

// The digest as lower-case hex digits.
std::string sha256_hex(const Sha256Digest& digest);

}  // namespace zarvo
