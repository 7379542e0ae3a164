// The fixed catalog behind every orchestration plan: the fifteen agents, the
// thirty-three skills with their profiles and instructions, and the seven
// memory scopes. Constants of the application; every call gives equal values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "torvane/orchestration_plan.h"

namespace zarvo {

std::vector<TorvaneAgentSpec> torvane_agent_specs();
std::vector<TorvaneSkillProfile> torvane_skill_profiles();
std::string torvane_skill_instruction(std::string_view skill_id);
std::vector<std::string> torvane_memory_scopes();

// {agents, memoryScopes, skills, success}.
Json torvane_orchestration_registry();

}  // namespace zarvo
