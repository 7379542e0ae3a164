// The CLI runtime's stored records (tools, manifests, environments,
// executions, escalations, verifications), their enumerations and the
// verification rules that execute and verify requests carry.
//
// Every stored record reads with every field defaulted (`{}` and `[]` are
// records), takes camelCase keys only, and is written with every key in
// declared order, unset optionals as null. Times are integer milliseconds:
// a time given as text does not read. Enumerations are written as their
// snake_case text and read from that text or from {"text": null}.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "records/record.h"
#include "records/tagged_union.h"

namespace zarvo {

// ---------------------------------------------------------------------------
// Enumerations.

enum class CliToolSource { kSystem, kAppManaged, kWorkspaceManaged, kUserDeclared };
constexpr std::array<std::string_view, 4> variant_names(CliToolSource) {
  return {"system", "app_managed", "workspace_managed", "user_declared"};
}

enum class CliToolHealth { kUnknown, kReady, kMissing, kBroken };
constexpr std::array<std::string_view, 4> variant_names(CliToolHealth) {
  return {"unknown", "ready", "missing", "broken"};
}

enum class CliToolResolutionSource { kUnknown, kHostShellPath, kExtraBinPath, kManagedEnvironment, kExplicitPath };
constexpr std::array<std::string_view, 5> variant_names(CliToolResolutionSource) {
  return {"unknown", "host_shell_path", "extra_bin_path", "managed_environment", "explicit_path"};
}

enum class CliOutputParser { kText, kJson, kLines };
constexpr std::array<std::string_view, 3> variant_names(CliOutputParser) { return {"text", "json", "lines"}; }

enum class CliEnvironmentScope { kAppGlobal, kWorkspaceLocal, kTaskEphemeral };
constexpr std::array<std::string_view, 3> variant_names(CliEnvironmentScope) {
  return {"app_global", "workspace_local", "task_ephemeral"};
}

enum class CliExecutionStatus { kPending, kAwaitingEscalation, kRunning, kCompleted, kFailed, kCancelled };
constexpr std::array<std::string_view, 6> variant_names(CliExecutionStatus) {
  return {"pending", "awaiting_escalation", "running", "completed", "failed", "cancelled"};
}

enum class CliExecutionMode { kManaged, kHostCompatible, kUnrestricted };
constexpr std::array<std::string_view, 3> variant_names(CliExecutionMode) {
  return {"managed", "host_compatible", "unrestricted"};
}

enum class CliInstallMethod { kManual, kNpm, kPnpm, kPython, kUv, kCargo, kGo, kBinary };
constexpr std::array<std::string_view, 8> variant_names(CliInstallMethod) {
  return {"manual", "npm", "pnpm", "python", "uv", "cargo", "go", "binary"};
}

enum class CliEscalationStatus { kPending, kApproved, kDenied };
constexpr std::array<std::string_view, 3> variant_names(CliEscalationStatus) {
  return {"pending", "approved", "denied"};
}

enum class CliEscalationReason {
  kDangerousCommand,
  kPathOutsideWorkspace,
  kSensitivePath,
  kNetworkAccess,
  kGlobalInstall,
  kElevatedPrivilege,
};
constexpr std::array<std::string_view, 6> variant_names(CliEscalationReason) {
  return {"dangerous_command", "path_outside_workspace", "sensitive_path",
          "network_access",    "global_install",         "elevated_privilege"};
}

enum class CliVerificationStatus { kUnknown, kPending, kPassed, kFailed, kSkipped };
constexpr std::array<std::string_view, 5> variant_names(CliVerificationStatus) {
  return {"unknown", "pending", "passed", "failed", "skipped"};
}

enum class CliVerifierKind { kExitCode, kFileExists, kOutputContains, kJsonSchema, kCustomCommand };
constexpr std::array<std::string_view, 5> variant_names(CliVerifierKind) {
  return {"exit_code", "file_exists", "output_contains", "json_schema", "custom_command"};
}

// The number of an install method's name, or the unknown-variant text that
// lists all eight names.
Result<size_t> cli_install_method_variant_index(std::string_view name);

// ---------------------------------------------------------------------------
// Tools, manifests and environments.

struct CliToolRecord {
  std::string id;
  std::string name;
  std::string executable;
  std::optional<std::string> resolved_path;
  std::optional<CliToolResolutionSource> resolved_from;
  std::optional<std::string> environment_id;
  CliToolSource source = CliToolSource::kSystem;
  std::optional<CliInstallMethod> install_method;
  std::optional<std::string> install_spec;
  std::optional<std::string> version;
  CliToolHealth health = CliToolHealth::kUnknown;
  std::optional<std::string> manifest_id;
  std::optional<int64_t> last_checked_at;
  std::vector<std::string> effective_path_preview;
  std::optional<uint64_t> searched_path_entries_count;
  bool is_in_default_detect_catalog = false;
  Json metadata;

  bool operator==(const CliToolRecord&) const = default;

  static constexpr std::string_view record_name = "CliToolRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CliToolRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("executable", &Self::executable),
        field("resolvedPath", &Self::resolved_path),
        field("resolvedFrom", &Self::resolved_from),
        field("environmentId", &Self::environment_id),
        field("source", &Self::source),
        field("installMethod", &Self::install_method),
        field("installSpec", &Self::install_spec),
        field("version", &Self::version),
        field("health", &Self::health),
        field("manifestId", &Self::manifest_id),
        field("lastCheckedAt", &Self::last_checked_at),
        field("effectivePathPreview", &Self::effective_path_preview),
        field("searchedPathEntriesCount", &Self::searched_path_entries_count),
        field("isInDefaultDetectCatalog", &Self::is_in_default_detect_catalog),
        field("metadata", &Self::metadata),
    };
  }
};

struct CliManifestCommand {
  std::string name;
  std::string summary;

  bool operator==(const CliManifestCommand&) const = default;

  static constexpr std::string_view record_name = "CliManifestCommand";
  static constexpr bool record_defaults = true;
  template <class Self = CliManifestCommand>
  static constexpr auto record_fields() {
    return std::tuple{
        field("name", &Self::name),
        field("summary", &Self::summary),
    };
  }
};

struct CliToolManifestRecord {
  std::string id;
  std::string tool_id;
  std::string tool_name;
  std::optional<std::string> version;
  bool supports_json_output = false;
  bool supports_version_flag = false;
  CliOutputParser preferred_parser = CliOutputParser::kText;
  std::vector<CliManifestCommand> commands;
  int64_t generated_at = 0;
  std::optional<std::string> help_excerpt;

  bool operator==(const CliToolManifestRecord&) const = default;

  static constexpr std::string_view record_name = "CliToolManifestRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CliToolManifestRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("toolId", &Self::tool_id),
        field("toolName", &Self::tool_name),
        field("version", &Self::version),
        field("supportsJsonOutput", &Self::supports_json_output),
        field("supportsVersionFlag", &Self::supports_version_flag),
        field("preferredParser", &Self::preferred_parser),
        field("commands", &Self::commands),
        field("generatedAt", &Self::generated_at),
        field("helpExcerpt", &Self::help_excerpt),
    };
  }
};

// The language runtimes an environment's PATH resolves; unset when not found.
struct CliRuntimeInventory {
  std::optional<std::string> node;
  std::optional<std::string> python;
  std::optional<std::string> uv;
  std::optional<std::string> pnpm;
  std::optional<std::string> cargo;
  std::optional<std::string> go;

  bool operator==(const CliRuntimeInventory&) const = default;

  static constexpr std::string_view record_name = "CliRuntimeInventory";
  static constexpr bool record_defaults = true;
  template <class Self = CliRuntimeInventory>
  static constexpr auto record_fields() {
    return std::tuple{
        field("node", &Self::node), field("python", &Self::python), field("uv", &Self::uv),
        field("pnpm", &Self::pnpm), field("cargo", &Self::cargo),   field("go", &Self::go),
    };
  }
};

struct CliEnvironmentRecord {
  std::string id;
  CliEnvironmentScope scope = CliEnvironmentScope::kAppGlobal;
  std::string root_path;
  std::optional<std::string> workspace_root;
  std::vector<std::string> path_entries;
  CliRuntimeInventory runtimes;
  std::vector<std::string> installed_tool_ids;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  Json metadata;

  bool operator==(const CliEnvironmentRecord&) const = default;

  static constexpr std::string_view record_name = "CliEnvironmentRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CliEnvironmentRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("scope", &Self::scope),
        field("rootPath", &Self::root_path),
        field("workspaceRoot", &Self::workspace_root),
        field("pathEntries", &Self::path_entries),
        field("runtimes", &Self::runtimes),
        field("installedToolIds", &Self::installed_tool_ids),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("metadata", &Self::metadata),
    };
  }
};

// ---------------------------------------------------------------------------
// Executions and escalations.

struct CliExecutionRecord {
  std::string id;
  std::string session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_id;
  std::string environment_id;
  std::optional<std::string> tool_id;
  std::vector<std::string> command;
  std::string cwd;
  CliExecutionStatus status = CliExecutionStatus::kPending;
  std::optional<int32_t> exit_code;
  std::optional<std::string> stdout_path;
  std::optional<std::string> stderr_path;
  std::vector<std::string> artifact_paths;
  CliVerificationStatus verification_status = CliVerificationStatus::kUnknown;
  std::optional<int64_t> started_at;
  std::optional<int64_t> finished_at;
  Json metadata;

  bool operator==(const CliExecutionRecord&) const = default;

  static constexpr std::string_view record_name = "CliExecutionRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CliExecutionRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sessionId", &Self::session_id),
        field("taskId", &Self::task_id),
        field("runtimeId", &Self::runtime_id),
        field("environmentId", &Self::environment_id),
        field("toolId", &Self::tool_id),
        field("command", &Self::command),
        field("cwd", &Self::cwd),
        field("status", &Self::status),
        field("exitCode", &Self::exit_code),
        field("stdoutPath", &Self::stdout_path),
        field("stderrPath", &Self::stderr_path),
        field("artifactPaths", &Self::artifact_paths),
        field("verificationStatus", &Self::verification_status),
        field("startedAt", &Self::started_at),
        field("finishedAt", &Self::finished_at),
        field("metadata", &Self::metadata),
    };
  }
};

struct CliPermissionGrantSet {
  bool network = false;
  bool write_outside_workspace = false;
  bool sensitive_paths = false;
  bool global_install = false;
  bool elevated_privilege = false;
  std::vector<std::string> paths;

  bool operator==(const CliPermissionGrantSet&) const = default;

  static constexpr std::string_view record_name = "CliPermissionGrantSet";
  static constexpr bool record_defaults = true;
  template <class Self = CliPermissionGrantSet>
  static constexpr auto record_fields() {
    return std::tuple{
        field("network", &Self::network),
        field("writeOutsideWorkspace", &Self::write_outside_workspace),
        field("sensitivePaths", &Self::sensitive_paths),
        field("globalInstall", &Self::global_install),
        field("elevatedPrivilege", &Self::elevated_privilege),
        field("paths", &Self::paths),
    };
  }
};

struct CliEscalationRequestRecord {
  std::string id;
  std::string execution_id;
  std::string session_id;
  std::optional<std::string> task_id;
  CliEscalationReason reason = CliEscalationReason::kDangerousCommand;
  CliPermissionGrantSet requested_permissions;
  CliEscalationStatus status = CliEscalationStatus::kPending;
  int64_t created_at = 0;
  std::optional<int64_t> resolved_at;
  Json metadata;

  bool operator==(const CliEscalationRequestRecord&) const = default;

  static constexpr std::string_view record_name = "CliEscalationRequestRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CliEscalationRequestRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("executionId", &Self::execution_id),
        field("sessionId", &Self::session_id),
        field("taskId", &Self::task_id),
        field("reason", &Self::reason),
        field("requestedPermissions", &Self::requested_permissions),
        field("status", &Self::status),
        field("createdAt", &Self::created_at),
        field("resolvedAt", &Self::resolved_at),
        field("metadata", &Self::metadata),
    };
  }
};

// ---------------------------------------------------------------------------
// Verification.

struct CliVerificationRecord {
  std::string id;
  std::string execution_id;
  CliVerifierKind verifier = CliVerifierKind::kExitCode;
  CliVerificationStatus status = CliVerificationStatus::kUnknown;
  std::string summary;
  Json detail;
  int64_t created_at = 0;

  bool operator==(const CliVerificationRecord&) const = default;

  static constexpr std::string_view record_name = "CliVerificationRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CliVerificationRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("executionId", &Self::execution_id),
        field("verifier", &Self::verifier),
        field("status", &Self::status),
        field("summary", &Self::summary),
        field("detail", &Self::detail),
        field("createdAt", &Self::created_at),
    };
  }
};

// The rules of a verification arrive with requests and are never stored. Each
// alternative's keys are snake_case; an optional field may be left out of the
// object form but needs its place (null) in the array form.
struct CliVerifyExitCode {
  std::optional<int32_t> expected;

  bool operator==(const CliVerifyExitCode&) const = default;

  static constexpr std::string_view record_name = "ExitCode";
  static constexpr std::string_view record_variant_of = "CliVerifyRule";
  static constexpr std::string_view variant_tag = "exit_code";
  template <class Self = CliVerifyExitCode>
  static constexpr auto record_fields() {
    return std::tuple{field("expected", &Self::expected)};
  }
};

struct CliVerifyFileExists {
  std::string path;

  bool operator==(const CliVerifyFileExists&) const = default;

  static constexpr std::string_view record_name = "FileExists";
  static constexpr std::string_view record_variant_of = "CliVerifyRule";
  static constexpr std::string_view variant_tag = "file_exists";
  template <class Self = CliVerifyFileExists>
  static constexpr auto record_fields() {
    return std::tuple{field("path", &Self::path)};
  }
};

struct CliVerifyOutputContains {
  std::optional<std::string> stream;
  std::string text;

  bool operator==(const CliVerifyOutputContains&) const = default;

  static constexpr std::string_view record_name = "OutputContains";
  static constexpr std::string_view record_variant_of = "CliVerifyRule";
  static constexpr std::string_view variant_tag = "output_contains";
  template <class Self = CliVerifyOutputContains>
  static constexpr auto record_fields() {
    return std::tuple{
        field("stream", &Self::stream),
        field("text", &Self::text),
    };
  }
};

struct CliVerifyJsonSchema {
  std::optional<std::string> stream;
  std::vector<std::string> required_keys;

  bool operator==(const CliVerifyJsonSchema&) const = default;

  static constexpr std::string_view record_name = "JsonSchema";
  static constexpr std::string_view record_variant_of = "CliVerifyRule";
  static constexpr std::string_view variant_tag = "json_schema";
  template <class Self = CliVerifyJsonSchema>
  static constexpr auto record_fields() {
    return std::tuple{
        field("stream", &Self::stream),
        field("required_keys", &Self::required_keys),
    };
  }
};

struct CliVerifyCustomCommand {
  std::vector<std::string> argv;
  std::optional<std::string> cwd;

  bool operator==(const CliVerifyCustomCommand&) const = default;

  static constexpr std::string_view record_name = "CustomCommand";
  static constexpr std::string_view record_variant_of = "CliVerifyRule";
  static constexpr std::string_view variant_tag = "custom_command";
  template <class Self = CliVerifyCustomCommand>
  static constexpr auto record_fields() {
    return std::tuple{
        field("argv", &Self::argv),
        field("cwd", &Self::cwd),
    };
  }
};

// One check of a finished execution; the alternatives are in the order of
// `CliVerifierKind`.
struct CliVerifyRule {
  std::variant<CliVerifyExitCode, CliVerifyFileExists, CliVerifyOutputContains, CliVerifyJsonSchema,
               CliVerifyCustomCommand>
      body;

  bool operator==(const CliVerifyRule&) const = default;

  static constexpr std::string_view union_name = "CliVerifyRule";
  static constexpr std::string_view union_tag_key = "type";
};

inline CliVerifierKind cli_verify_rule_kind(const CliVerifyRule& rule) {
  return static_cast<CliVerifierKind>(rule.body.index());
}

// Compiled once, in the .cpp beside this header.
extern template struct Codec<CliToolRecord>;
extern template struct Codec<CliToolManifestRecord>;
extern template struct Codec<CliEnvironmentRecord>;
extern template struct Codec<CliExecutionRecord>;
extern template struct Codec<CliEscalationRequestRecord>;
extern template struct Codec<CliVerificationRecord>;

}  // namespace zarvo
