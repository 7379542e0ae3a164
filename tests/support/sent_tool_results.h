// What a scripted model was sent back of its tool calls.
#pragma once

#include <map>
#include <string>

#include "support/fake_provider.h"

namespace zarvo::testing {

// Every tool result of the provider's requests by tool call id, as the model
// was sent it (a result that is not text as its JSON text).
std::map<std::string, std::string> sent_tool_results(const FakeProvider& provider);

}  // namespace zarvo::testing
