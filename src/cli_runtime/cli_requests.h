// The request records of the "cli-runtime:" channels that take a structured
// payload (the execute request is `CliExecuteRequest`, beside `cli_execute`).
// Each reads from a JSON object (entries in key byte order, unknown keys
// skipped, the first bad value's error ends the read) or from a JSON array
// (the fields in declared order); every field defaults, and texts are kept
// exactly as sent: which fields a channel requires is the channel's business.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/cli_records.h"

namespace zarvo {

struct CliInstallRequest {
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> environment_id;
  std::optional<CliExecutionMode> execution_mode;
  CliInstallMethod install_method = CliInstallMethod::kManual;
  std::string spec;
  std::optional<std::string> tool_name;
  std::map<std::string, std::string> env;

  static constexpr std::string_view record_name = "CliInstallRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliInstallRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id),
        field("taskId", &Self::task_id),
        field("runtimeId", &Self::runtime_id),
        field("environmentId", &Self::environment_id),
        field("executionMode", &Self::execution_mode),
        field("installMethod", &Self::install_method),
        field("spec", &Self::spec),
        field("toolName", &Self::tool_name),
        field("env", &Self::env),
    };
  }
};

struct CliDetectRequest {
  std::vector<std::string> commands;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;

  static constexpr std::string_view record_name = "CliDetectRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliDetectRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("commands", &Self::commands), field("sessionId", &Self::session_id),
                      field("taskId", &Self::task_id)};
  }
};

struct CliDiscoverRequest {
  std::optional<std::string> query;
  std::optional<uint64_t> limit;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;

  static constexpr std::string_view record_name = "CliDiscoverRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliDiscoverRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("query", &Self::query), field("limit", &Self::limit), field("sessionId", &Self::session_id),
                      field("taskId", &Self::task_id)};
  }
};

struct CliDiagnoseRequest {
  std::string command;
  std::optional<std::string> environment_id;
  std::optional<std::string> cwd;
  std::optional<CliExecutionMode> execution_mode;

  static constexpr std::string_view record_name = "CliDiagnoseRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliDiagnoseRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("command", &Self::command), field("environmentId", &Self::environment_id),
                      field("cwd", &Self::cwd), field("executionMode", &Self::execution_mode)};
  }
};

struct CliVerifyExecutionRequest {
  std::string execution_id;
  std::vector<CliVerifyRule> rules;

  static constexpr std::string_view record_name = "CliVerifyExecutionRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliVerifyExecutionRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("executionId", &Self::execution_id), field("rules", &Self::rules)};
  }
};

struct CliApproveEscalationRequest {
  std::string escalation_id;
  std::string scope;  // "once", "session" or "always"; the approval checks it

  static constexpr std::string_view record_name = "CliApproveEscalationRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliApproveEscalationRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("escalationId", &Self::escalation_id), field("scope", &Self::scope)};
  }
};

struct CliDenyEscalationRequest {
  std::string escalation_id;
  std::optional<std::string> reason;

  static constexpr std::string_view record_name = "CliDenyEscalationRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliDenyEscalationRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("escalationId", &Self::escalation_id), field("reason", &Self::reason)};
  }
};

struct CliCreateEnvironmentRequest {
  CliEnvironmentScope scope = CliEnvironmentScope::kAppGlobal;
  std::optional<std::string> workspace_root;
  std::optional<std::string> task_id;

  static constexpr std::string_view record_name = "CliCreateEnvironmentRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliCreateEnvironmentRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("scope", &Self::scope), field("workspaceRoot", &Self::workspace_root),
                      field("taskId", &Self::task_id)};
  }
};

}  // namespace zarvo
