// Digest of a skill folder's files.
#include "skills/skill_files_fingerprint.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

void add_piece(EVP_MD_CTX* context, std::string_view piece) {
  const std::string size = std::to_string(piece.size()) + ":";
  EVP_DigestUpdate(context, size.data(), size.size());
  EVP_DigestUpdate(context, piece.data(), piece.size());
}

void add_file(EVP_MD_CTX* context, const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  const std::string header = std::to_string(ec ? 0 : size) + ":";
  EVP_DigestUpdate(context, header.data(), header.size());
  char buffer[16384];
  while (in) {
    in.read(buffer, sizeof buffer);
    if (in.gcount() > 0) EVP_DigestUpdate(context, buffer, static_cast<size_t>(in.gcount()));
  }
  if (!in.eof()) add_piece(context, "unreadable");
}

}  // namespace

std::string skill_files_fingerprint(const fs::path& folder) {
  struct Entry {
    std::string relative;
    fs::path path;
    fs::file_type type;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(folder, ec))) {
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::file_type type = it->symlink_status(ec).type();
      if (ec) break;
      if (type == fs::file_type::directory) continue;
      entries.push_back({it->path().lexically_relative(folder).generic_string(), it->path(), type});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.relative < b.relative; });
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  for (const Entry& entry : entries) {
    add_piece(context.get(), entry.relative);
    if (entry.type == fs::file_type::regular) {
      add_piece(context.get(), "file");
      add_file(context.get(), entry.path);
    } else if (entry.type == fs::file_type::symlink) {
      add_piece(context.get(), "link");
      add_piece(context.get(), fs::read_symlink(entry.path, ec).generic_string());
    } else {
      add_piece(context.get(), "other");
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace zarvo
