// The standard reason phrase of an HTTP status, for error texts.
#pragma once

#include <string>

namespace zarvo {

// "Not Found" for 404; "<unknown status code>" for a status without one.
std::string http_reason_phrase(long status);

}  // namespace zarvo
