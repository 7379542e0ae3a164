// The JSON texts of the CLI runtime's execution and verification states, as
// tool answers write them.
#pragma once

#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

// "pending", "awaiting_escalation", "running", "completed", "failed" or "cancelled".
Json cli_execution_status_to_value(CliExecutionStatus status);
// "unknown", "pending", "passed", "failed" or "skipped".
Json cli_verification_status_to_value(CliVerificationStatus status);

}  // namespace zarvo
