// Reading a subagent's reply and checking its artifact against contracts.
#include "subagents/output_contract.h"

#include <utility>

#include "helpers/json_members.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

std::vector<Json> array_elements(const Json* value) {
  if (!value || !value->is_array()) return {};
  return std::vector<Json>(value->begin(), value->end());
}

Json contract_issue(const char* code, const char* message) { return Json{{"code", code}, {"message", message}}; }

// Whether the value is of the named kind; none for names that check nothing.
std::optional<bool> matches_type(const Json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "string") return value.is_string();
  if (type == "number") return value.is_number();
  if (type == "integer") return value.is_number_integer();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  return std::nullopt;
}

std::vector<Json> contract_issues(const std::optional<std::string>& artifact, const std::vector<Json>& contracts) {
  std::vector<Json> issues;
  if (contracts.empty()) return issues;
  if (!artifact) {
    issues.push_back(contract_issue("artifact_missing", kArtifactMissingMessage));
    return issues;
  }
  std::optional<Json> value = extract_json_from_text(*artifact);
  if (!value) {
    issues.push_back(contract_issue("artifact_not_json", kArtifactNotJsonMessage));
    return issues;
  }
  for (const Json& contract : contracts) {
    std::vector<std::string> errors;
    validate_output_contract(*value, contract, "artifact", errors);
    if (errors.empty()) continue;
    Json issue = contract_issue("artifact_contract_violation", kArtifactContractViolationMessage);
    issue["errors"] = errors;
    issues.push_back(std::move(issue));
  }
  return issues;
}

}  // namespace

bool strict_json_equal(const Json& a, const Json& b) {
  const bool a_int = a.is_number_integer();
  const bool b_int = b.is_number_integer();
  if (a.is_number() && b.is_number()) {
    if (a_int != b_int) return false;
    if (!a_int) return a.get<double>() == b.get<double>();
    // Signed and unsigned integers of one value are one number.
    if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
    const Json& signed_one = a.is_number_unsigned() ? b : a;
    const Json& unsigned_one = a.is_number_unsigned() ? a : b;
    const auto s = signed_one.get<int64_t>();
    return s >= 0 && static_cast<uint64_t>(s) == unsigned_one.get<uint64_t>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!strict_json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !strict_json_equal(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

void validate_output_contract(const Json& value, const Json& contract, const std::string& path,
                              std::vector<std::string>& errors) {
  if (!contract.is_object()) return;
  if (const Json* type = find_member(contract, "type"); type && type->is_string()) {
    const std::string name = type->get<std::string>();
    if (matches_type(value, name) == false) {
      errors.push_back(path + " expected " + name);
      return;
    }
  }
  if (const Json* allowed = find_member(contract, "enum"); allowed && allowed->is_array() && !allowed->empty()) {
    bool found = false;
    for (const Json& option : *allowed) found = found || strict_json_equal(value, option);
    if (!found) errors.push_back(path + " is not one of the allowed enum values");
  }
  if (const Json* required = find_member(contract, "required"); required && required->is_array()) {
    for (const Json& name : *required) {
      if (!name.is_string()) continue;
      const std::string key = name.get<std::string>();
      if (!value.is_object() || !value.contains(key)) errors.push_back(path + "." + key + " is required");
    }
  }
  if (const Json* properties = find_member(contract, "properties");
      properties && properties->is_object() && value.is_object()) {
    for (auto it = properties->begin(); it != properties->end(); ++it) {
      auto member = value.find(it.key());
      if (member != value.end()) validate_output_contract(*member, it.value(), path + "." + it.key(), errors);
    }
  }
  if (const Json* items = find_member(contract, "items"); items && value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i)
      validate_output_contract(value[i], *items, path + "[" + std::to_string(i) + "]", errors);
  }
}

std::vector<Json> collect_output_contracts(const std::optional<Json>& task_context) {
  std::vector<Json> contracts;
  if (!task_context) return contracts;
  std::string schema;
  if (const Json* node = find_member(*task_context, "node"); node && node->is_object())
    if (const Json* name = find_member(*node, "outputSchema"); name && name->is_string())
      schema = name->get<std::string>();
  const Json* profiles = find_member(*task_context, "skillProfiles");
  if (!profiles || !profiles->is_array()) return contracts;
  for (const Json& profile : *profiles) {
    if (!schema.empty()) {
      const Json* own = find_member(profile, "outputSchema");
      if (!own || !own->is_string() || own->get<std::string>() != schema) continue;
    }
    if (const Json* contract = find_member(profile, "outputContract")) contracts.push_back(*contract);
  }
  return contracts;
}

SubagentOutput parse_subagent_reply(const std::string& reply, const std::string& role_id,
                                    const std::string& child_task_id, const std::string& child_session_id,
                                    const std::optional<Json>& task_context) {
  Json parsed = extract_json_from_text(reply).value_or(Json{{"summary", reply},
                                                            {"artifact", ""},
                                                            {"handoff", ""},
                                                            {"risks", Json::array()},
                                                            {"issues", Json::array()},
                                                            {"approved", true}});
  SubagentOutput output;
  output.role_id = role_id;
  output.artifact = json_non_empty_string(parsed, "artifact");
  output.handoff = json_non_empty_string(parsed, "handoff");
  output.summary = json_non_empty_string(parsed, "summary").value_or(reply);
  output.risks = array_elements(find_member(parsed, "risks"));
  output.issues = array_elements(find_member(parsed, "issues"));
  if (const Json* learnings = find_member(parsed, "learningCandidates"))
    output.learning_candidates = array_elements(learnings);
  else output.learning_candidates = array_elements(find_member(parsed, "learning_candidates"));
  const Json* approval = find_member(parsed, "approved");
  const bool model_approved = !(approval && approval->is_boolean() && !approval->get<bool>());
  std::vector<Json> issues = contract_issues(output.artifact, collect_output_contracts(task_context));
  output.approved = model_approved && issues.empty();
  for (Json& issue : issues) output.issues.push_back(std::move(issue));
  output.child_task_id = child_task_id;
  output.child_session_id = child_session_id;
  output.status = "completed";
  return output;
}

}  // namespace zarvo
