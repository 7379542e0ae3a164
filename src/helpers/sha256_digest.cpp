// SHA-256 through OpenSSL's own hash functions (deprecated there in favour of
// EVP, which costs the start its configuration and providers).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "helpers/sha256_digest.h"

#include <openssl/sha.h>

#include <new>

namespace zarvo {

namespace {

static_assert(SHA256_DIGEST_LENGTH == std::tuple_size_v<Sha256Digest>);

SHA256_CTX* context_in(unsigned char* state) { return std::launder(reinterpret_cast<SHA256_CTX*>(state)); }

}  // namespace

Sha256Stream::Sha256Stream() {
  static_assert(sizeof(SHA256_CTX) <= sizeof(state_) && alignof(SHA256_CTX) <= 8);
  ok_ = SHA256_Init(new (state_) SHA256_CTX) == 1;
}

void Sha256Stream::add(std::string_view bytes) {
  if (ok_ && !bytes.empty()) ok_ = SHA256_Update(context_in(state_), bytes.data(), bytes.size()) == 1;
}

bool Sha256Stream::finish(Sha256Digest& digest) {
  if (ok_) ok_ = SHA256_Final(digest.data(), context_in(state_)) == 1;
  return ok_;
}

bool sha256_of(std::span<const std::string_view> pieces, Sha256Digest& digest) {
  Sha256Stream stream;
  for (std::string_view piece : pieces) stream.add(piece);
  return stream.finish(digest);
}

std::string sha256_hex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
  return out;
}

}  // namespace zarvo
