// The typed payloads of the agent runtime's events and of the tool-approval
// exchange. Each has one fixed JSON form: fields marked kOmitUnset are left
// out when absent, the other optional fields are written as null.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct RuntimeToolCallPayload {
  std::string call_id;
  std::string name;
  Json input;
  std::string description;

  static constexpr std::string_view record_name = "RuntimeToolCallPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("callId", &RuntimeToolCallPayload::call_id),
        field("name", &RuntimeToolCallPayload::name),
        field("input", &RuntimeToolCallPayload::input),
        field("description", &RuntimeToolCallPayload::description),
    };
  }
};

struct RuntimeToolOutputPayload {
  bool success = false;
  std::string content;
  std::optional<bool> partial;

  static constexpr std::string_view record_name = "RuntimeToolOutputPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("success", &RuntimeToolOutputPayload::success),
        field("content", &RuntimeToolOutputPayload::content),
        field("partial", &RuntimeToolOutputPayload::partial, kOmitUnset),
    };
  }
};

struct RuntimeToolResultPayload {
  std::string call_id;
  std::string name;
  RuntimeToolOutputPayload output;

  static constexpr std::string_view record_name = "RuntimeToolResultPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("callId", &RuntimeToolResultPayload::call_id),
        field("name", &RuntimeToolResultPayload::name),
        field("output", &RuntimeToolResultPayload::output),
    };
  }
};

struct RuntimeCheckpointPayload {
  std::string checkpoint_type;
  std::string summary;
  std::optional<Json> payload;

  static constexpr std::string_view record_name = "RuntimeCheckpointPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("checkpointType", &RuntimeCheckpointPayload::checkpoint_type),
        field("summary", &RuntimeCheckpointPayload::summary),
        field("payload", &RuntimeCheckpointPayload::payload),
    };
  }
};

struct RuntimeSubagentEventPayload {
  std::string role_id;
  std::string runtime_mode;
  std::optional<std::string> child_runtime_id;
  std::optional<std::string> child_task_id;
  std::optional<std::string> child_session_id;
  std::optional<std::string> parent_task_id;
  std::optional<std::string> status;
  std::optional<std::string> summary;
  std::optional<std::string> error;

  static constexpr std::string_view record_name = "RuntimeSubagentEventPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("roleId", &RuntimeSubagentEventPayload::role_id),
        field("runtimeMode", &RuntimeSubagentEventPayload::runtime_mode),
        field("childRuntimeId", &RuntimeSubagentEventPayload::child_runtime_id),
        field("childTaskId", &RuntimeSubagentEventPayload::child_task_id),
        field("childSessionId", &RuntimeSubagentEventPayload::child_session_id),
        field("parentTaskId", &RuntimeSubagentEventPayload::parent_task_id),
        field("status", &RuntimeSubagentEventPayload::status),
        field("summary", &RuntimeSubagentEventPayload::summary),
        field("error", &RuntimeSubagentEventPayload::error),
    };
  }
};

struct RuntimeTaskNodeChangedPayload {
  std::string node_id;
  std::string status;
  std::optional<std::string> summary;
  std::optional<std::string> error;

  static constexpr std::string_view record_name = "RuntimeTaskNodeChangedPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("nodeId", &RuntimeTaskNodeChangedPayload::node_id),
        field("status", &RuntimeTaskNodeChangedPayload::status),
        field("summary", &RuntimeTaskNodeChangedPayload::summary),
        field("error", &RuntimeTaskNodeChangedPayload::error),
    };
  }
};

struct RuntimeApprovalDetails {
  std::string type;
  std::string title;
  std::string description;
  std::optional<std::string> impact;

  bool operator==(const RuntimeApprovalDetails&) const = default;

  static constexpr std::string_view record_name = "RuntimeApprovalDetails";
  static constexpr auto record_fields() {
    return std::tuple{
        field("type", &RuntimeApprovalDetails::type),
        field("title", &RuntimeApprovalDetails::title),
        field("description", &RuntimeApprovalDetails::description),
        field("impact", &RuntimeApprovalDetails::impact, kOmitUnset),
    };
  }
};

struct RuntimeApprovalRequestPayload {
  std::string call_id;
  std::string name;
  RuntimeApprovalDetails details;

  static constexpr std::string_view record_name = "RuntimeApprovalRequestPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("callId", &RuntimeApprovalRequestPayload::call_id),
        field("name", &RuntimeApprovalRequestPayload::name),
        field("details", &RuntimeApprovalRequestPayload::details),
    };
  }
};

struct RuntimeApprovalResolutionPayload {
  std::string call_id;
  bool confirmed = false;

  static constexpr std::string_view record_name = "RuntimeApprovalResolutionPayload";
  static constexpr auto record_fields() {
    return std::tuple{
        field("callId", &RuntimeApprovalResolutionPayload::call_id),
        field("confirmed", &RuntimeApprovalResolutionPayload::confirmed),
    };
  }
};

// One executed tool call of a turn iteration, as the repeated-call guard
// compares it.
struct InteractiveToolOutcomeDigest {
  std::string name;
  Json arguments;
  bool success = false;
  std::string summary;

  static constexpr std::string_view record_name = "InteractiveToolOutcomeDigest";
  static constexpr auto record_fields() {
    return std::tuple{
        field("name", &InteractiveToolOutcomeDigest::name),
        field("arguments", &InteractiveToolOutcomeDigest::arguments),
        field("success", &InteractiveToolOutcomeDigest::success),
        field("summary", &InteractiveToolOutcomeDigest::summary),
    };
  }
};

// A digest of one call: the summary is the result on one line, trimmed and
// cut to 240 characters. Object members of the arguments are already sorted
// by the JSON value type.
InteractiveToolOutcomeDigest make_tool_outcome_digest(std::string name, Json arguments, bool success,
                                                      std::string_view result_text);

RuntimeToolCallPayload make_tool_call_payload(std::string call_id, std::string name, Json input,
                                              std::optional<std::string> description);
RuntimeToolResultPayload make_tool_result_payload(std::string call_id, std::string name,
                                                  RuntimeToolOutputPayload output);
RuntimeCheckpointPayload make_checkpoint_payload(std::string checkpoint_type, std::string summary,
                                                 std::optional<Json> payload);
RuntimeSubagentEventPayload make_subagent_event_payload(std::string role_id, std::string runtime_mode,
                                                        std::optional<std::string> child_runtime_id,
                                                        std::optional<std::string> child_task_id,
                                                        std::optional<std::string> child_session_id,
                                                        std::optional<std::string> parent_task_id);
// The finished form: sets status and the optional summary and error.
RuntimeSubagentEventPayload subagent_event_finished(RuntimeSubagentEventPayload payload, std::string status,
                                                    std::optional<std::string> summary,
                                                    std::optional<std::string> error);
RuntimeTaskNodeChangedPayload make_task_node_changed_payload(std::string node_id, std::string status,
                                                             std::optional<std::string> summary,
                                                             std::optional<std::string> error);

}  // namespace zarvo
