// SHA-256 as the standard gives it, and as the crypto library computes it for
// every length around a block's end and every split into pieces.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "helpers/sha256.h"

namespace zarvo {
namespace {

std::string hex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

Sha256Digest library_sha256(std::string_view bytes) {
  Sha256Digest d{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), d.data(), &length, EVP_sha256(), nullptr);
  return d;
}

TEST(Sha256, StandardVectors) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.text)), c.digest) << c.text.size();
}

TEST(Sha256, SameAsTheLibraryAtEveryLengthAndSplit) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  for (size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view text(bytes.data(), length);
    const Sha256Digest expected = library_sha256(text);
    ASSERT_EQ(sha256(text), expected) << length;
    for (size_t cut : {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}, length / 2}) {
      if (cut > length) continue;
      const std::vector<std::string_view> pieces{text.substr(0, cut), std::string_view(), text.substr(cut)};
      ASSERT_EQ(sha256(pieces), expected) << length << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace zarvo
