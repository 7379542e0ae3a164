// Protection of the credentials that the user enters and the store keeps
// (the WeChat binding's secret, the assistant channels' tokens): they are
// sealed with a per-user key (libsodium secretbox, key in a 0600 file in the
// application data folder) before they reach a file, and opened on loading.
// A protected value carries a fixed prefix, so plain values from older files
// are told apart and accepted.
#pragma once

#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

inline constexpr std::string_view kProtectedPrefix = "zarvo-protected:v1:";

bool is_protected_credential(std::string_view value);
// The protected form of `plain`; "" stays "", and a value that is already
// protected stays as it is.
std::string protect_credential(std::string_view plain);
// The plain text of a protected value; a plain value is returned unchanged.
// A value that cannot be opened (another key, a damaged text) is returned
// still sealed, so the next save writes it back as it was instead of losing it.
std::string restore_credential(std::string_view value);

// A tag of `message` that only this user's key makes (libsodium's
// crypto_auth under a key derived from it for `purpose`, eight characters),
// as lower-case hex: proof that the app itself wrote what it tags, kept
// beside it where others may write. Empty when none can be made.
std::string credential_keyed_tag(std::string_view purpose, std::string_view message);
// Whether `tag` is that tag of `message` (compared in constant time).
bool credential_keyed_tag_holds(std::string_view purpose, std::string_view message, std::string_view tag);

// A copy of `object` whose string members named in `keys` (comma separated)
// are protected.
Json protect_credential_keys(const Json& object, std::string_view keys);

// Calls fn(std::string&) for each string member of `object` named in `keys`.
template <class Fn>
void for_each_credential_key(Json& object, std::string_view keys, Fn&& fn) {
  if (!object.is_object()) return;
  size_t start = 0;
  while (start <= keys.size()) {
    size_t comma = keys.find(',', start);
    std::string key(keys.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) fn(it->template get_ref<std::string&>());
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

// Where the key lives; tests may point it elsewhere (empty: the default).
void set_credential_key_path_for_tests(const std::string& path);

}  // namespace zarvo
