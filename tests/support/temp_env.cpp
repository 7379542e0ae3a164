#include "support/temp_env.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_journal.h"
#include "app_state/store_save.h"
#include "app_state/store_load.h"
#include "auth/auth_cache_file.h"

namespace zarvo::testing {

ScopedVariables::~ScopedVariables() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else ::unsetenv(it->first.c_str());
  }
}

void ScopedVariables::send_proxied_requests_nowhere() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    set(name, "http://127.0.0.1:9");
  set("NO_PROXY", "127.0.0.1");
  set("no_proxy", "127.0.0.1");
}

void ScopedVariables::set(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::setenv(name, value.c_str(), 1);
}

void ScopedVariables::unset(const char* name) {
  const char* old = std::getenv(name);
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::unsetenv(name);
}

AppStore initial_local_store() {
  AppStore store = initial_app_store();
  store.settings[settings_key::kOfficialBaseUrl] = kLoopbackOfficialBaseUrl;
  // Many test programs run at once: none binds the daemon's fixed port. (A
  // record disabled but still auto-starting with the idle text is taken for
  // an old store's and enabled again at load, so auto-start goes off too.)
  store.assistant_state.enabled = false;
  store.assistant_state.auto_start = false;
  return store;
}

TempEnv::TempEnv(Store store) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  root_ = made ? std::filesystem::path(made) : std::filesystem::path(pattern);
  std::filesystem::create_directories(home());
  variables_.set("HOME", home().string());
  variables_.set("XDG_CONFIG_HOME", config_home().string());
  variables_.set("XDG_DATA_HOME", (home() / ".local" / "share").string());
  if (store == Store::Local) write_file(app_data() / "zarvo-state.json", record_text(initial_local_store()));
}

TempEnv::~TempEnv() {
  // A sign-in file write or a store writer pass still pending would make the
  // removed folders again (and a pass still running at the process's exit
  // would use libraries already torn down).
  (void)wait_for_auth_cache_writes(std::chrono::seconds(10));
  (void)wait_for_store_writers_idle(std::chrono::seconds(10));
  // Kept on request, to look at (or photograph the window on) a home a test
  // filled: ZARVO_KEEP_TEST_HOMES=1.
  if (const char* keep = std::getenv("ZARVO_KEEP_TEST_HOMES"); keep && *keep) {
    std::fprintf(stderr, "kept test home %s\n", root_.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

LoopbackOnlyRequests::LoopbackOnlyRequests() {
  // curl reads the lower-case names first; "no_proxy" keeps the tests' own
  // services on 127.0.0.1 reached directly.
  const std::pair<const char*, const char*> variables[] = {{"http_proxy", kLoopbackOfficialBaseUrl},
                                                           {"https_proxy", kLoopbackOfficialBaseUrl},
                                                           {"all_proxy", kLoopbackOfficialBaseUrl},
                                                           {"no_proxy", "127.0.0.1,localhost,::1"}};
  for (const auto& [name, value] : variables) variables_.set(name, value);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string read_store_text(const std::filesystem::path& store_path) {
  // A writer may fold its journal meanwhile: a new store file renamed in
  // and the journal started afresh for it. The file and the journal are
  // taken as one only when the same store file stood there before and after
  // both were read; otherwise the old file would meet the new journal.
  while (true) {
    auto before = store_file_identity(store_path);
    std::string text = read_file(store_path);
    if (text.empty()) return text;
    ReplayedStore replayed = replay_store_journal(store_path, std::move(text));
    auto after = store_file_identity(store_path);
    if (before.ok() && after.ok() && *before == *after) return std::move(replayed.text);
  }
}

uint64_t store_journal_record_bytes(const std::filesystem::path& store_path) {
  const std::string bytes = read_file(store_journal_path(store_path));
  const size_t last = bytes.find_last_not_of('\0');
  return last == std::string::npos ? 0 : last + 1;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

unsigned file_mode(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace zarvo::testing
