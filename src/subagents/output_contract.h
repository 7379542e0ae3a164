// A subagent child's final reply as its output record, and the check of its
// artifact against the output contracts of the torvane node it serves (a
// small subset of JSON Schema). An unmet contract never fails the child: it
// adds issues to the record and withholds its approval.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct SubagentOutput {
  std::string role_id;
  std::string summary;
  std::optional<std::string> artifact;
  std::optional<std::string> handoff;
  std::vector<Json> risks;
  std::vector<Json> issues;
  std::vector<Json> learning_candidates;
  bool approved = false;
  std::optional<std::string> child_task_id;
  std::optional<std::string> child_session_id;
  std::string status;

  bool operator==(const SubagentOutput&) const = default;

  static constexpr std::string_view record_name = "SubagentOutput";
  static constexpr bool record_defaults = true;
  template <class Self = SubagentOutput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("roleId", &Self::role_id),
        field("summary", &Self::summary),
        field("artifact", &Self::artifact),
        field("handoff", &Self::handoff),
        field("risks", &Self::risks),
        field("issues", &Self::issues),
        field("learningCandidates", &Self::learning_candidates),
        field("approved", &Self::approved),
        field("childTaskId", &Self::child_task_id),
        field("childSessionId", &Self::child_session_id),
        field("status", &Self::status),
    };
  }
};

inline constexpr const char* kArtifactMissingMessage = "artifact is required for this Torvane node output contract";
inline constexpr const char* kArtifactNotJsonMessage =
    "artifact must be a JSON string matching the Torvane output contract";
inline constexpr const char* kArtifactContractViolationMessage = "artifact does not match the Torvane output contract";

// The record of a reply: its JSON (fenced or among prose) when it has one,
// else the whole reply as the summary; the contract issues follow the
// reply's own issues, and any of them withholds the approval. Never fails.
SubagentOutput parse_subagent_reply(const std::string& reply, const std::string& role_id,
                                    const std::string& child_task_id, const std::string& child_session_id,
                                    const std::optional<Json>& task_context);

// The "outputContract" values of the task context's skill profiles whose
// "outputSchema" is the node's (all of them when the node names none).
std::vector<Json> collect_output_contracts(const std::optional<Json>& task_context);

// Appends to `errors` every way the value fails the contract at `path`.
void validate_output_contract(const Json& value, const Json& contract, const std::string& path,
                              std::vector<std::string>& errors);

// Equality of JSON values that keeps integers and fractions apart (1 is not
// 1.0), as the contracts' "enum" compares.
bool strict_json_equal(const Json& a, const Json& b);

}  // namespace zarvo
