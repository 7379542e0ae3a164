// The redaction registry. Registration is rare (start-up and saves) and
// reading happens for every log line, so the lists sit behind a shared lock
// and an atomic flag lets redaction skip the lock while nothing is known.
#include "logging/redaction_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "helpers/text_basics.h"
#include "json/json_reader.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// Credentials sit a few levels deep at most; the bound keeps a hostile,
// deeply nested setting from exhausting the stack.
constexpr int kWalkDepth = 32;
// Every distinct credential of a long run is kept; the bound only stops an
// endless stream of changing values from growing the list without end.
constexpr size_t kMaxSecrets = 1024;

struct Registry {
  std::shared_mutex mutex;
  std::vector<std::string> secrets;  // longest first, so a key holding another goes whole
  std::vector<std::string> folders;  // in registration order
  std::atomic<bool> any_secret{false};
  std::atomic<bool> any_folder{false};
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: logging may run during exit
  return *r;
}

bool is_path_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

void walk(const Json& value, int depth);

void walk_json_text(const std::string& text, int depth) {
  std::string_view trimmed = trim_view(text);
  if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '[')) return;
  JsonReader reader(trimmed);
  auto parsed = reader.read_value();
  if (parsed.ok()) walk(*parsed, depth + 1);
}

void walk(const Json& value, int depth) {
  if (depth > kWalkDepth) return;
  if (value.is_array()) {
    for (const Json& element : value) walk(element, depth + 1);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it->is_string() && is_credential_member_name(it.key()))
        register_secret_value(it->get_ref<const std::string&>());
      else if (it->is_string()) walk_json_text(it->get_ref<const std::string&>(), depth);
      else walk(*it, depth + 1);
    }
  }
}

}  // namespace

bool is_credential_member_name(std::string_view name) {
  if (is_secret_field_name(name)) return true;
  std::string key = text_ascii_lower(trim_view(name));
  std::replace(key.begin(), key.end(), '-', '_');
  // The model sources' own name for their key.
  if (key == "key") return true;
  for (std::string_view end : {"token", "secret", "api_key", "apikey", "access_key", "accesskey"})
    if (ends_with(key, end)) return true;
  return key.find("password") != std::string::npos;
}

void register_secret_value(std::string_view value) {
  std::string_view secret = trim_view(value);
  if (secret.size() < kMinRegisteredSecretLength) return;
  Registry& r = registry();
  auto known = [&] { return std::find(r.secrets.begin(), r.secrets.end(), secret) != r.secrets.end(); };
  {
    // Loaders register the same values again and again; those need no write lock.
    std::shared_lock lock(r.mutex);
    if (known()) return;
  }
  std::unique_lock lock(r.mutex);
  if (known() || r.secrets.size() >= kMaxSecrets) return;
  auto at = std::find_if(r.secrets.begin(), r.secrets.end(),
                         [&](const std::string& known) { return known.size() < secret.size(); });
  r.secrets.insert(at, std::string(secret));
  r.any_secret.store(true, std::memory_order_release);
}

void register_secrets_in(const Json& value) { walk(value, 0); }

void register_private_folder(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return;
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.size() <= 1) return;
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  if (std::find(r.folders.begin(), r.folders.end(), text) != r.folders.end()) return;
  r.folders.push_back(std::move(text));
  r.any_folder.store(true, std::memory_order_release);
}

std::string remove_known_secrets(std::string_view text) {
  Registry& r = registry();
  if (!r.any_secret.load(std::memory_order_acquire)) return std::string(text);
  std::string out(text);
  std::shared_lock lock(r.mutex);
  for (const std::string& secret : r.secrets)
    if (out.find(secret) != std::string::npos) out = replace_all(out, secret, "[REDACTED]");
  return out;
}

std::string remove_private_folders(std::string_view text) {
  Registry& r = registry();
  if (!r.any_folder.load(std::memory_order_acquire)) return std::string(text);
  std::string out(text);
  std::shared_lock lock(r.mutex);
  for (const std::string& folder : r.folders) {
    if (out.find(folder) == std::string::npos) continue;
    std::string next;
    size_t pos = 0, hit;
    while ((hit = out.find(folder, pos)) != std::string::npos) {
      size_t end = hit + folder.size();
      // "/srv/users/alice" must not take the front of "/srv/users/alicia".
      bool whole = end == out.size() || !is_path_byte(out[end]);
      next.append(out, pos, hit - pos);
      next += whole ? std::string_view("~/<redacted-path>") : std::string_view(folder);
      pos = end;
    }
    next.append(out, pos, std::string::npos);
    out = std::move(next);
  }
  return out;
}

void clear_redaction_registry_for_tests() {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.secrets.clear();
  r.folders.clear();
  r.any_secret.store(false);
  r.any_folder.store(false);
}

}  // namespace zarvo
