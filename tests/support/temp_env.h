// A temporary folder per test, with HOME and the XDG folders pointed into it,
// so no test touches the machine's real files, and a store whose official
// service address is on this machine, so no test reaches the service's hosts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {
struct AppStore;
}

namespace zarvo::testing {

// The official service address of a test home: a loopback port where nothing
// listens (below 1024, so no test server is ever given it). Start-up's
// official requests (first-run models, sign-in bootstrap, pricing) fail there
// at once instead of going to the built-in hosts.
inline constexpr char kLoopbackOfficialBaseUrl[] = "http://127.0.0.1:9";

// A fresh installation's store with the loopback official address and the
// assistant daemon off: what a test that writes its own store file starts from.
AppStore initial_local_store();

// Environment variables of this process changed for a while: each is put
// back as it was (or removed again) when this ends.
class ScopedVariables {
 public:
  ScopedVariables() = default;
  ~ScopedVariables();
  ScopedVariables(const ScopedVariables&) = delete;
  ScopedVariables& operator=(const ScopedVariables&) = delete;

  void set(const char* name, const std::string& value);
  void unset(const char* name);
  // Every proxy variable on a closed loopback port, 127.0.0.1 itself left
  // direct: a child program's request past the loopback goes nowhere.
  void send_proxied_requests_nowhere();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class TempEnv {
 public:
  // Whether the home starts with a store file holding the loopback official
  // address (and otherwise what a fresh installation starts with), or with
  // no store file at all, for tests of what start-up makes from nothing.
  enum class Store { Local, None };

  explicit TempEnv(Store store = Store::Local);
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config_home() const { return root_ / "home" / ".config"; }
  std::filesystem::path app_data() const { return config_home() / "Zarvo"; }

 private:
  std::filesystem::path root_;
  ScopedVariables variables_;
};

// For a test whose home cannot carry the loopback official address (its
// store file is unreadable on purpose): while it lives, the HTTP proxy
// variables of this process, and so of the programs it starts, name that
// loopback port, loopback addresses excepted. Requests for any other host
// then fail at once, without even a name lookup.
class LoopbackOnlyRequests {
 public:
  LoopbackOnlyRequests();

 private:
  ScopedVariables variables_;
};

// Reads a whole file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// The store text as a start reads it: the store file with what its journal
// holds beside it (empty when the file cannot be read), read as one while
// a writer may be folding the journal into the file.
std::string read_store_text(const std::filesystem::path& store_path);
// The bytes of the journal beside `store_path` up to the end of its last
// record: the room its writer made after them left out (0 with no journal).
uint64_t store_journal_record_bytes(const std::filesystem::path& store_path);
// Writes a whole file, creating its folder.
void write_file(const std::filesystem::path& path, const std::string& text);
// The permission bits of a file or folder (0 when it cannot be looked at).
unsigned file_mode(const std::filesystem::path& path);

}  // namespace zarvo::testing
