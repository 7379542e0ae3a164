// The running `zarvo --headless` as the agent run tests drive it: a channel's
// value, a run asked for again until it is as wanted, and one member of each
// item of a listing.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/headless_session.h"

namespace zarvo::testing {

class HeadlessRuns : public HeadlessSession {
 public:
  HeadlessRuns() : HeadlessSession(ZARVO_PROGRAM) {}

  Json answer(const std::string& channel, const Json& payload) { return invoke(++next_id_, channel, payload); }
  Json value(const std::string& channel, const Json& payload) { return answer(channel, payload)["value"]; }

  // The first run "agent-runs:list" holds for which `wanted` is true, asked
  // again until there is one (each ask waits for its answer; the work runs
  // meanwhile). The deadline only guards against a hang: a busy machine may
  // need many asks before the turn gets there.
  Json run_where(const std::function<bool(const Json&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline)
      for (const Json& run : value("agent-runs:list", Json::object()))
        if (wanted(run)) return run;
    ADD_FAILURE() << "no such run";
    return nullptr;
  }

 private:
  int next_id_ = 100;
};

inline std::vector<std::string> texts_of(const Json& list, const char* key) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.value(key, ""));
  return out;
}

}  // namespace zarvo::testing
