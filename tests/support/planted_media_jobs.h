// An image job written straight into the media job database, as a tool call
// leaves one, for the tests of what follows a job: its attempt in the same
// status (a failed one with the provider's refusal), and `artifacts`
// pictures already in, each titled.
#pragma once

#include <string>

namespace zarvo {
struct AppState;
}

namespace zarvo::testing {

// The new job's id.
std::string plant_image_job(AppState& state, const std::string& status, int artifacts);

}  // namespace zarvo::testing
