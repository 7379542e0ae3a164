// Making, checking and replacing the daemon's token file.
#include "assistant_core/daemon_token.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace {

// One writer at a time, so two first starts agree on one token.
std::mutex& token_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool is_token_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> read_sound_token(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0600) return std::nullopt;
  auto text = read_file_text(path, 4096);
  if (!text.ok()) return std::nullopt;
  std::string token = *text;
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  if (!is_token_text(token)) return std::nullopt;
  return token;
}

Result<std::string> write_new_token(const std::filesystem::path& data_dir) {
  if (sodium_init() < 0) return Error{"libsodium could not be initialised"};
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  std::string token(hex, 64);
  if (auto made = create_private_dirs(data_dir); !made.ok()) return Error{made.error()};
  std::filesystem::path path = data_dir / kDaemonTokenFileName;
  // Whatever stands there (a link, a folder, another owner's file) goes first.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (auto written = write_file_atomic(path, token + "\n", 0600); !written.ok()) return Error{written.error()};
  return token;
}

}  // namespace

Result<std::string> ensure_daemon_token(const std::filesystem::path& data_dir) {
  std::lock_guard lock(token_file_mutex());
  std::string token;
  if (auto sound = read_sound_token(data_dir / kDaemonTokenFileName)) {
    token = *sound;
  } else {
    auto made = write_new_token(data_dir);
    if (!made.ok()) return made;
    token = *made;
  }
  register_secret_value(token);
  return token;
}

Result<std::string> rotate_daemon_token(const std::filesystem::path& data_dir) {
  std::lock_guard lock(token_file_mutex());
  auto made = write_new_token(data_dir);
  if (made.ok()) register_secret_value(*made);
  return made;
}

bool daemon_secret_matches(std::string_view expected, std::string_view presented) {
  // Digests of one size are compared in constant time.
  if (sodium_init() < 0) return false;
  unsigned char want[crypto_generichash_BYTES];
  unsigned char got[crypto_generichash_BYTES];
  crypto_generichash(want, sizeof want, reinterpret_cast<const unsigned char*>(expected.data()), expected.size(),
                     nullptr, 0);
  crypto_generichash(got, sizeof got, reinterpret_cast<const unsigned char*>(presented.data()), presented.size(),
                     nullptr, 0);
  return sodium_memcmp(want, got, sizeof want) == 0;
}

}  // namespace zarvo
