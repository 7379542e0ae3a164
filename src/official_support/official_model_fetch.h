// The official service's model list ("/models") and its recommended default
// models ("/ai/default-models"). Both block the calling thread for the
// exchange; callers run them on background work or during start-up.
#pragma once

#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The model items; never fails: a request that cannot be made gives the
// cached list, an error reply the list found in its body (normally none).
std::vector<Json> fetch_official_models(const Json& settings);
// The default-model items, or the request's error text.
Result<std::vector<Json>> fetch_official_default_models(const Json& settings);

}  // namespace zarvo
