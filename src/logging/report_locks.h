// One lock per report id, from a table kept by each kind of work on reports
// (export, upload), so two runs of the same work on one report never overlap.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zarvo {

struct ReportLocks {
  std::mutex guard;
  std::map<std::string, std::shared_ptr<std::mutex>> locks;
};

inline std::shared_ptr<std::mutex> report_lock(ReportLocks& table, const std::string& id) {
  std::lock_guard lock(table.guard);
  auto& slot = table.locks[id];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

}  // namespace zarvo
