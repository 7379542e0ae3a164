// Thin wrappers over the record layer's value writers and readers, so that
// callers name the form they send and the record layer stays the one source.
#include "cli_runtime/cli_record_values.h"

#include "records/tagged_union.h"

namespace zarvo {

Json cli_tool_record_to_value(const CliToolRecord& record) { return record_to_value(record); }
Json cli_environment_record_to_value(const CliEnvironmentRecord& record) { return record_to_value(record); }
Json cli_runtime_inventory_to_value(const CliRuntimeInventory& inventory) { return record_to_value(inventory); }
Json cli_execution_record_to_value(const CliExecutionRecord& record) { return record_to_value(record); }
Json cli_escalation_request_record_to_value(const CliEscalationRequestRecord& record) {
  return record_to_value(record);
}
Json cli_permission_grant_set_to_value(const CliPermissionGrantSet& grants) { return record_to_value(grants); }

Json cli_tool_source_to_value(CliToolSource value) { return cli_enum_text(value); }
Json cli_tool_health_to_value(CliToolHealth value) { return cli_enum_text(value); }
Json cli_tool_resolution_source_to_value(CliToolResolutionSource value) { return cli_enum_text(value); }
Json cli_output_parser_to_value(CliOutputParser value) { return cli_enum_text(value); }
Json cli_environment_scope_to_value(CliEnvironmentScope value) { return cli_enum_text(value); }
Json cli_escalation_status_to_value(CliEscalationStatus value) { return cli_enum_text(value); }
Json cli_escalation_reason_to_value(CliEscalationReason value) { return cli_enum_text(value); }
Json cli_execution_mode_to_value(CliExecutionMode value) { return cli_enum_text(value); }
Json cli_install_method_to_value(CliInstallMethod value) { return cli_enum_text(value); }

Result<CliEnvironmentScope> deserialize_cli_environment_scope(const Json& value) {
  return read_json_value_as<CliEnvironmentScope>(value);
}
Result<CliExecutionMode> deserialize_cli_execution_mode(const Json& value) {
  return read_json_value_as<CliExecutionMode>(value);
}
Result<CliInstallMethod> deserialize_cli_install_method(const Json& value) {
  return read_json_value_as<CliInstallMethod>(value);
}
Result<CliVerifyRule> deserialize_cli_verify_rule(const Json& value) {
  return read_json_value_as<CliVerifyRule>(value);
}

}  // namespace zarvo
