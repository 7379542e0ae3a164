#include "collab/team_tool_descriptors.h"

namespace zarvo {

std::vector<TeamToolDescriptor> team_tool_descriptors() {
  return {
      {"team.session.create", "Create a Vuvadizar collaboration project for internal runtime members.", true},
      {"team.session.get", "Read one collaboration session snapshot.", false},
      {"team.session.list", "List collaboration sessions.", false},
      {"team.members.list", "List members in one collaboration session.", false},
      {"team.member.spawn", "Register a new internal runtime collaboration member.", true},
      {"team.member.match", "Rank internal runtime collaboration members for a task.", false},
      {"team.member.rename", "Rename or retitle one internal runtime collaboration member.", true},
      {"team.member.shutdown", "Mark one internal runtime collaboration member offline or suspended.", true},
      {"team.message.send", "Send a durable mailbox message.", true},
      {"team.task.create", "Create a structured team task.", true},
      {"team.task.update", "Update a structured team task.", true},
      {"team.task.list", "List team tasks for one collaboration session.", false},
      {"team.report.submit", "Submit a member progress report.", true},
      {"team.report.request", "Request a progress report through mailbox.", true},
      {"team.artifact.attach", "Attach artifact metadata to a team task.", true},
      {"team.blocker.raise", "Raise a blocker report for a team task.", true},
  };
}

Json team_tool_descriptors_value() {
  Json out = Json::array();
  for (const auto& descriptor : team_tool_descriptors()) out.push_back(record_to_value(descriptor));
  return out;
}

}  // namespace zarvo
