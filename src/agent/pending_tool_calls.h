// The calls of a running turn that have no result yet. Whatever way the run
// is left, discarding this value closes each of them as aborted: a tool-end
// event for the views and, with a session, the stored records, so no call
// stays "running" forever.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

struct AppState;

class PendingToolCalls {
 public:
  PendingToolCalls(AppState& state, std::optional<std::string> session_id);
  ~PendingToolCalls();
  PendingToolCalls(const PendingToolCalls&) = delete;
  PendingToolCalls& operator=(const PendingToolCalls&) = delete;

  // Adding a call id already listed does nothing.
  void add(const std::string& call_id, const std::string& tool_name);
  // Removes every entry with this call id.
  void remove(const std::string& call_id);
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  // Closes every entry in the order added and empties the list.
  void abort_pending_tool_calls() noexcept;

  AppState& state_;
  std::optional<std::string> session_id_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace zarvo
