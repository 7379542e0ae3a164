// The built-in team roles: the catalogue that turns a role id into the five
// texts telling other agents what the role does and instructing the model
// that plays it. Constant data behind pure functions, safe from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo {

// The five texts of one role. `role_id` is the catalogue id that was found
// ("ops-coordinator" for the fallback).
struct RuntimeSubagentRoleSpec {
  std::string role_id;
  std::string purpose;
  std::string handoff_contract;
  std::string output_schema;
  std::string system_prompt;

  bool operator==(const RuntimeSubagentRoleSpec&) const = default;

  static constexpr std::string_view record_name = "RuntimeSubagentRoleSpec";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeSubagentRoleSpec>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("roleId", &R::role_id),
        field("purpose", &R::purpose),
        field("handoffContract", &R::handoff_contract),
        field("outputSchema", &R::output_schema),
        field("systemPrompt", &R::system_prompt),
    };
  }
};

// The role whose id equals `role_id` byte for byte (no trimming, no case
// folding, no aliases); any other id yields the "ops-coordinator" role.
RuntimeSubagentRoleSpec builtin_role_definition(std::string_view role_id);

// The system prompt of a note team role: the team's shared frame around the
// role's label, boundary, contract name and four rules.
std::string compose_role_system_prompt(std::string_view label, std::string_view boundary, std::string_view contract,
                                       const std::array<std::string_view, 4>& rules);

}  // namespace zarvo
