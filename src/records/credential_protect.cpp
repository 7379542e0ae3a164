// Sealing user credentials with a per-user key.
#include "records/credential_protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/atomic_file.h"
#include "core/paths.h"

namespace zarvo {

namespace {

std::mutex g_key_mutex;
std::string g_key_path_override;
std::map<std::string, std::vector<unsigned char>> g_keys;

std::string key_path() {
  if (!g_key_path_override.empty()) return g_key_path_override;
  return (app_data_dir() / "credential.key").string();
}

enum class KeyFile { kLoaded, kMissing, kDamaged, kUnreadable };

// Reads a whole key from the file. A file that is there but shorter than a
// key is damaged, and so is a named pipe or a device under the key's name
// (reading the one would hold the start, the other would give a key of its
// bytes); one that cannot be opened or read for another reason than its
// absence (a folder among them) is unreadable.
KeyFile read_key_file(const std::string& path, std::vector<unsigned char>& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyFile::kMissing : KeyFile::kUnreadable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    return folder ? KeyFile::kUnreadable : KeyFile::kDamaged;
  }
  size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return KeyFile::kUnreadable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == key.size() ? KeyFile::kLoaded : KeyFile::kDamaged;
}

// Loads the key, creating it (0600) when there is none. The file is never
// overwritten: a damaged one is moved aside first (it may be the only way
// back to values sealed with the earlier key), and one that cannot be read
// is left alone. When no file can be written the key lives for this process
// only: values sealed with it cannot be opened after a restart, but no
// credential is ever written in plain text.
const std::vector<unsigned char>& credential_key() {
  std::string path = key_path();
  auto it = g_keys.find(path);
  if (it != g_keys.end()) return it->second;
  std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
  KeyFile found = read_key_file(path, key);
  if (found == KeyFile::kLoaded) return g_keys.emplace(path, std::move(key)).first->second;
  randombytes_buf(key.data(), key.size());
  bool may_write = found == KeyFile::kMissing;
  if (found == KeyFile::kDamaged) {
    auto aside = move_aside_corrupt(path);
    if (aside.ok()) std::fprintf(stderr, "[Zarvo] credential key was damaged; kept as %s\n", aside->string().c_str());
    else std::fprintf(stderr, "[Zarvo] damaged credential key could not be moved aside: %s\n", aside.error().c_str());
    may_write = aside.ok();
  } else if (found == KeyFile::kUnreadable) {
    std::fprintf(stderr, "[Zarvo] credential key %s could not be read; left as it is\n", path.c_str());
  }
  if (may_write) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
    if (auto st = write_file_atomic(path, bytes, 0600); !st.ok())
      std::fprintf(stderr, "[Zarvo] credential key could not be saved: %s\n", st.error().c_str());
  }
  return g_keys.emplace(path, std::move(key)).first->second;
}

std::string to_base64(const unsigned char* data, size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool from_base64(std::string_view text, std::vector<unsigned char>& out) {
  out.resize(text.size());
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  return true;
}

}  // namespace

bool is_protected_credential(std::string_view value) { return value.starts_with(kProtectedPrefix); }

std::string protect_credential(std::string_view plain) {
  if (plain.empty()) return std::string();
  // A value still sealed (one that could not be opened) goes back as it was.
  if (is_protected_credential(plain)) return std::string(plain);
  if (sodium_init() < 0) return std::string();
  std::lock_guard lock(g_key_mutex);
  const auto& key = credential_key();
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key.data());
  return std::string(kProtectedPrefix) + to_base64(sealed.data(), sealed.size());
}

namespace {

// The tag's key for `purpose`, derived from the user's key; false when
// there is none.
bool keyed_tag_key(std::string_view purpose, unsigned char (&sub)[crypto_auth_KEYBYTES]) {
  static_assert(crypto_kdf_KEYBYTES == crypto_secretbox_KEYBYTES);
  if (purpose.size() != crypto_kdf_CONTEXTBYTES || sodium_init() < 0) return false;
  char context[crypto_kdf_CONTEXTBYTES];
  std::memcpy(context, purpose.data(), sizeof context);
  std::lock_guard lock(g_key_mutex);
  const auto& key = credential_key();
  return crypto_kdf_derive_from_key(sub, sizeof sub, 1, context, key.data()) == 0;
}

}  // namespace

std::string credential_keyed_tag(std::string_view purpose, std::string_view message) {
  unsigned char sub[crypto_auth_KEYBYTES];
  if (!keyed_tag_key(purpose, sub)) return std::string();
  unsigned char tag[crypto_auth_BYTES];
  crypto_auth(tag, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sub);
  sodium_memzero(sub, sizeof sub);
  std::string hex(sizeof tag * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), tag, sizeof tag);
  hex.pop_back();
  return hex;
}

bool credential_keyed_tag_holds(std::string_view purpose, std::string_view message, std::string_view tag) {
  unsigned char given[crypto_auth_BYTES];
  size_t length = 0;
  if (tag.size() != sizeof given * 2 ||
      sodium_hex2bin(given, sizeof given, tag.data(), tag.size(), nullptr, &length, nullptr) != 0 ||
      length != sizeof given)
    return false;
  unsigned char sub[crypto_auth_KEYBYTES];
  if (!keyed_tag_key(purpose, sub)) return false;
  const bool holds =
      crypto_auth_verify(given, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sub) == 0;
  sodium_memzero(sub, sizeof sub);
  return holds;
}

std::string restore_credential(std::string_view value) {
  if (!is_protected_credential(value)) return std::string(value);
  if (sodium_init() < 0) return std::string(value);
  std::vector<unsigned char> sealed;
  if (!from_base64(value.substr(kProtectedPrefix.size()), sealed)) return std::string(value);
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::string(value);
  std::lock_guard lock(g_key_mutex);
  const auto& key = credential_key();
  std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 sealed.data() + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, sealed.data(), key.data()) != 0)
    return std::string(value);
  return plain;
}

Json protect_credential_keys(const Json& object, std::string_view keys) {
  Json copy = object;
  for_each_credential_key(copy, keys, [](std::string& value) { value = protect_credential(value); });
  return copy;
}

void set_credential_key_path_for_tests(const std::string& path) {
  std::lock_guard lock(g_key_mutex);
  g_key_path_override = path;
}

}  // namespace zarvo
