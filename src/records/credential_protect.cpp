// Sealing user credentials with a per-user key.
#include "records/credential_protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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

// Loads the key, creating it (0600) on first use. When the file cannot be
// written the key lives for this process only: values sealed with it cannot
// be opened after a restart, but no credential is ever written in plain text.
const std::vector<unsigned char>& credential_key() {
  std::string path = key_path();
  auto it = g_keys.find(path);
  if (it != g_keys.end()) return it->second;
  std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
  bool loaded = false;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      in.read(reinterpret_cast<char*>(key.data()), static_cast<std::streamsize>(key.size()));
      loaded = in.gcount() == static_cast<std::streamsize>(key.size());
    }
  }
  if (!loaded) {
    randombytes_buf(key.data(), key.size());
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

std::string restore_credential(std::string_view value) {
  if (!is_protected_credential(value)) return std::string(value);
  if (sodium_init() < 0) return std::string();
  std::vector<unsigned char> sealed;
  if (!from_base64(value.substr(kProtectedPrefix.size()), sealed)) return std::string();
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::string();
  std::lock_guard lock(g_key_mutex);
  const auto& key = credential_key();
  std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 sealed.data() + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, sealed.data(), key.data()) != 0)
    return std::string();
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
