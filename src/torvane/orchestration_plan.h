// The vocabulary of a torvane orchestration plan: the plan of one run, its
// task graph of steps and dependencies, the description of an agent and
// the profile of a skill. Values are built in memory and leave only as JSON;
// nothing reads them back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

enum class TorvaneAgentId {
  Research,
  Insight,
  Topic,
  NoteArchitect,
  Script,
  Copy,
  Storyboard,
  VisualDirector,
  Media,
  Image,
  Layout,
  Editor,
  Publish,
  Compliance,
  Review,
};
constexpr std::array<std::string_view, 15> variant_names(TorvaneAgentId) {
  return {"research_agent", "insight_agent",    "topic_agent",           "note_architect_agent", "script_agent",
          "copy_agent",     "storyboard_agent", "visual_director_agent", "media_agent",          "image_agent",
          "layout_agent",   "editor_agent",     "publish_agent",         "compliance_agent",     "review_agent"};
}

enum class TorvaneTaskNodeStatus { Pending, Running, Succeeded, Failed, Skipped };
constexpr std::array<std::string_view, 5> variant_names(TorvaneTaskNodeStatus) {
  return {"pending", "running", "succeeded", "failed", "skipped"};
}

enum class TorvaneTaskDependencyType { RequiresOutput, RequiresReview, OptionalContext };
constexpr std::array<std::string_view, 3> variant_names(TorvaneTaskDependencyType) {
  return {"requires_output", "requires_review", "optional_context"};
}

template <class E>
std::string variant_text(E value) {
  return std::string(variant_names(value)[static_cast<size_t>(value)]);
}

struct TorvaneTaskNode {
  std::string id;
  std::string title;
  TorvaneAgentId agent_id = TorvaneAgentId::Research;
  std::vector<std::string> skill_ids;
  std::vector<std::string> required_artifacts;
  std::string output_schema;
  TorvaneTaskNodeStatus status = TorvaneTaskNodeStatus::Pending;
};

struct TorvaneTaskEdge {
  std::string from;
  std::string to;
  TorvaneTaskDependencyType dependency_type = TorvaneTaskDependencyType::RequiresOutput;
};

struct TorvaneTaskGraph {
  std::string id;
  std::string goal;
  std::optional<std::string> platform;
  std::optional<std::string> content_format;
  std::vector<TorvaneTaskNode> nodes;
  std::vector<TorvaneTaskEdge> edges;
  std::string created_at;
};

struct TorvaneAgentSpec {
  TorvaneAgentId id = TorvaneAgentId::Research;
  std::string mission;
  std::vector<std::string> responsibilities;
  std::vector<std::string> allowed_skills;
  std::vector<std::string> allowed_tools;
  std::vector<std::string> readable_memory_scopes;
  std::string output_schema;
};

struct TorvaneSkillProfile {
  std::string id;
  std::string domain;
  std::string version;
  std::string input_schema;
  std::string output_schema;
  std::string instruction;
  Json input_contract;
  Json output_contract;
  std::vector<std::string> evaluation_dimensions;
};

struct TorvaneOrchestrationPlan {
  bool success = true;
  std::string run_id;
  std::string mode;
  TorvaneTaskGraph graph;
  std::vector<TorvaneAgentSpec> agent_specs;
  std::vector<TorvaneSkillProfile> skill_profiles;
  std::vector<std::string> memory_scopes;
  std::string release_policy;
};

Json to_json_value(const TorvaneTaskNode& node);
Json to_json_value(const TorvaneTaskEdge& edge);
Json to_json_value(const TorvaneTaskGraph& graph);
Json to_json_value(const TorvaneAgentSpec& spec);
Json to_json_value(const TorvaneSkillProfile& profile);
Json to_json_value(const TorvaneOrchestrationPlan& plan);

}  // namespace zarvo
