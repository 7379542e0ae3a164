// State texts come from the enumerations' declared names, so a stored record
// and a tool answer always spell a state the same way.
#include "cli_runtime/cli_status_values.h"

namespace zarvo {

Json cli_execution_status_to_value(CliExecutionStatus status) {
  return std::string(variant_names(status)[static_cast<size_t>(status)]);
}

Json cli_verification_status_to_value(CliVerificationStatus status) {
  return std::string(variant_names(status)[static_cast<size_t>(status)]);
}

}  // namespace zarvo
