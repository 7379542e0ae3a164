// The ledger of removed sessions.
#include "app_state/session_removals.h"

#include <map>
#include <mutex>

namespace zarvo {

namespace {

struct Ledger {
  uint64_t epoch = 0;
  std::map<std::string, uint64_t> removed;
};

std::mutex ledgers_mutex;
std::map<std::string, Ledger>& ledgers() {
  static std::map<std::string, Ledger> all;
  return all;
}

}  // namespace

uint64_t note_session_removed(const std::filesystem::path& store_path, const std::string& session_id) {
  std::lock_guard lock(ledgers_mutex);
  Ledger& ledger = ledgers()[store_path.string()];
  ledger.removed[session_id] = ++ledger.epoch;
  return ledger.epoch;
}

bool session_removed_after(const std::filesystem::path& store_path, const std::string& session_id, uint64_t epoch) {
  std::lock_guard lock(ledgers_mutex);
  auto ledger = ledgers().find(store_path.string());
  if (ledger == ledgers().end()) return false;
  auto found = ledger->second.removed.find(session_id);
  return found != ledger->second.removed.end() && found->second > epoch;
}

}  // namespace zarvo
