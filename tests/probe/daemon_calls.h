// The channels the probe's live runs asked of the app's daemon, read from
// the file each run leaves in its folder, judged as an outside caller's:
// only what the allow table names, nothing a row keeps for the person at
// the window whatever the payload, and no change of the spaces (making,
// switching, renaming or removing one).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/live_run.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "commands/caller_rules.h"

namespace probe::testing {

inline bool outside_caller_may_call(const std::string& channel) {
  if (channel.starts_with("spaces:") && channel != "spaces:list") return false;
  if (!zarvo::find_outside_allowance(channel)) return false;
  const zarvo::CallerRule* rule = zarvo::find_caller_rule(channel);
  return !rule || rule->reach == zarvo::CallerReach::NotForCommandTool || rule->holds;
}

struct DaemonCalls {
  int runs = 0;                      // run folders that recorded their calls
  std::vector<std::string> refused;  // "<run folder>: <channel>"
  std::vector<std::string> unreadable;
};

// Every recorded run under `root`.
inline DaemonCalls daemon_calls_under(const std::filesystem::path& root) {
  DaemonCalls out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != kDaemonCallsFile) continue;
    std::ifstream in(it->path(), std::ios::binary);
    Result<Json> calls = parse_json_text(std::string(std::istreambuf_iterator<char>(in), {}));
    if (!calls || !calls->is_object() || !calls->contains("channels") || !calls->at("channels").is_array()) {
      out.unreadable.push_back(it->path().string());
      continue;
    }
    ++out.runs;
    for (const Json& channel : calls->at("channels"))
      if (!channel.is_string() || !outside_caller_may_call(channel.get<std::string>()))
        out.refused.push_back(it->path().parent_path().filename().string() + ": " + channel.dump());
  }
  return out;
}

}  // namespace probe::testing
