// The ideal loops of the scenarios that play a whole agent loop, and the
// review of a run against one: its gaps, advice, and one assertion.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_records.h"

namespace probe {

std::optional<IdealLoopSpec> ideal_loop_spec(const std::string& scenario);

struct IdealLoopVerdict {
  LoopReview review;
  ProbeAssertion assertion;
};

IdealLoopVerdict review_ideal_loop(const IdealLoopSpec& ideal, const std::vector<ProbeEvent>& events,
                                   const std::vector<ProbeToolCall>& tool_calls);

}  // namespace probe
