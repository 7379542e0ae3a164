// The JSON values of the CLI runtime's records and enumerations, as channel
// answers, events and snapshots carry them, and the readers of the values
// that requests carry. Every form comes from the records' declarations.
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

Json cli_tool_record_to_value(const CliToolRecord& record);
Json cli_environment_record_to_value(const CliEnvironmentRecord& record);
Json cli_runtime_inventory_to_value(const CliRuntimeInventory& inventory);
Json cli_execution_record_to_value(const CliExecutionRecord& record);
Json cli_escalation_request_record_to_value(const CliEscalationRequestRecord& record);
Json cli_permission_grant_set_to_value(const CliPermissionGrantSet& grants);

Json cli_tool_source_to_value(CliToolSource value);
Json cli_tool_health_to_value(CliToolHealth value);
Json cli_tool_resolution_source_to_value(CliToolResolutionSource value);
Json cli_output_parser_to_value(CliOutputParser value);
Json cli_environment_scope_to_value(CliEnvironmentScope value);
Json cli_escalation_status_to_value(CliEscalationStatus value);
Json cli_escalation_reason_to_value(CliEscalationReason value);
Json cli_execution_mode_to_value(CliExecutionMode value);
Json cli_install_method_to_value(CliInstallMethod value);

// Each from its string or from {"<string>": null}; the error text names the
// value found and lists the accepted ones.
Result<CliEnvironmentScope> deserialize_cli_environment_scope(const Json& value);
Result<CliExecutionMode> deserialize_cli_execution_mode(const Json& value);
Result<CliInstallMethod> deserialize_cli_install_method(const Json& value);
Result<CliVerifyRule> deserialize_cli_verify_rule(const Json& value);

// The enumeration's own text ("app_global", "running", ...).
template <EnumKind E>
std::string cli_enum_text(E value) {
  return std::string(variant_names(value)[static_cast<size_t>(value)]);
}

}  // namespace zarvo
