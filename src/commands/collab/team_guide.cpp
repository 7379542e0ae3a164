#include "commands/collab/team_guide.h"

#include <map>

#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

void copy_present_field(Json& input, const Json& source, const char* key) {
  const Json* value = collab_member(source, key);
  if (value && !value->is_null()) input[key] = *value;
}

Json object_or_empty(const Json& source, const char* key) {
  return collab_object(source, key).value_or(Json::object());
}

bool plan_confirmed(const Json& payload) {
  if (collab_flag(payload, "userConfirmedTeamPlan") == true) return true;
  auto metadata = collab_object(payload, "metadata");
  return metadata && collab_flag(*metadata, "userConfirmedTeamPlan") == true;
}

Json list_or_empty(const Json& payload, const char* key) {
  const Json* value = collab_member(payload, key);
  return value && value->is_array() ? *value : Json::array();
}

Result<CollabChange> build_in_store(AppStore& store, const Json& plan) {
  std::string objective = collab_text_or(plan, {"summary", "objective", "goal"}, "协作任务");
  std::string title = collab_text(plan, {"name", "title"}).value_or(collab_title_from(objective, 48));
  Json metadata = object_or_empty(plan, "metadata");
  metadata["surface"] = "team";
  metadata["autoOpen"] = collab_flag(plan, "autoOpen").value_or(true);
  metadata["source"] = "team_guide";
  metadata["userConfirmedTeamPlan"] = true;
  Json session_input = {{"title", title},
                        {"objective", objective},
                        {"runtimeMode", "team"},
                        {"source", "team-guide"},
                        {"metadata", metadata}};
  copy_present_field(session_input, plan, "ownerSessionId");
  copy_present_field(session_input, plan, "workspaceRoot");
  CollabSessionRecord created = collab_create_session(store, session_input);
  ZARVO_TRY_ASSIGN(CollabCoordinator coordinator, collab_ensure_coordinator(store, created.id));
  const CollabSessionRecord& session = coordinator.session;

  std::vector<CollabEvent> member_events;
  std::vector<CollabEvent> task_events;
  if (coordinator.created) {
    member_events.push_back(
        collab_record_event("runtime:collab-member-changed", "member", coordinator.coordinator, session.id));
  }
  std::map<std::string, std::string> role_index;
  int64_t member_count = 0;
  Json members = list_or_empty(plan, "members");
  for (size_t i = 0; i < members.size(); ++i) {
    const Json& planned = members[i];
    auto name = collab_text(planned, {"displayName", "name"});
    if (!name) continue;
    Json member_metadata = object_or_empty(planned, "metadata");
    if (auto responsibility = collab_text(planned, {"responsibility"}))
      member_metadata["responsibility"] = *responsibility;
    member_metadata["source"] = "team_guide";
    Json input = {{"sessionId", session.id},
                  {"displayName", *name},
                  {"roleId", collab_text(planned, {"roleId"}).value_or("member-" + std::to_string(i + 1))},
                  {"metadata", member_metadata},
                  {"sourceKind", "team_guide"},
                  {"backend", "zarvo-runtime"},
                  {"adapterKind", "internal"},
                  {"status", "idle"}};
    const Json* capabilities = collab_member(planned, "capabilities");
    input["capabilities"] = capabilities ? *capabilities : Json::array();
    ZARVO_TRY_ASSIGN(CollabMemberRecord member, collab_add_member(store, input));
    role_index[member.role_id] = member.id;
    role_index[member.display_name] = member.id;
    member_events.push_back(collab_record_event("runtime:collab-member-changed", "member", member, session.id));
    ++member_count;
  }

  int64_t unassigned = 0;
  Json tasks = list_or_empty(plan, "tasks");
  for (const Json& planned : tasks) {
    auto task_title = collab_text(planned, {"title"});
    std::string task_objective =
        collab_text(planned, {"objective", "description"}).value_or(task_title.value_or("执行协作任务"));
    std::optional<std::string> member_id = collab_text(planned, {"memberId"});
    if (!member_id) {
      if (auto key = collab_text(planned, {"memberRoleId", "roleId", "memberName"})) {
        if (auto it = role_index.find(*key); it != role_index.end()) member_id = it->second;
      }
    }
    Json task_metadata = object_or_empty(planned, "metadata");
    task_metadata["source"] = "team_guide";
    Json input = {{"sessionId", session.id}, {"objective", task_objective}, {"metadata", task_metadata}};
    if (task_title) input["title"] = *task_title;
    for (const char* key : {"description", "priority", "dependsOnTaskIds"}) copy_present_field(input, planned, key);
    if (member_id) {
      input["memberId"] = *member_id;
    } else {
      ++unassigned;
    }
    ZARVO_TRY_ASSIGN(CollabTaskRecord task, collab_create_task(store, input));
    task_events.push_back(collab_record_event("runtime:collab-task-changed", "task", task, session.id));
  }

  // The session as it stands now, with its coordinator linked.
  const CollabSessionRecord* stored = find_collab_session(store, session.id);
  CollabChange change;
  change.events = std::move(member_events);
  for (auto& event : task_events) change.events.push_back(std::move(event));
  change.events.push_back(collab_record_event("runtime:collab-session-changed", "session", *stored, stored->id));
  change.reply =
      Json{{"sessionId", stored->id},
           {"name", stored->title},
           {"memberCount", member_count},
           {"taskCount", static_cast<int64_t>(task_events.size())},
           {"unassignedTaskCount", unassigned},
           {"route", Json{{"view", "torvane"}, {"torvaneAction", "open-team"}, {"teamSessionId", stored->id}}},
           {"nextStep", "Team room opened automatically. End your turn now."}};
  return change;
}

}  // namespace

Result<CollabChange> build_team_from_plan(AppStore& store, const Json& plan) {
  // Everything the plan makes belongs to its new session and is appended, so
  // cutting the three lists back undoes a plan that fails midway.
  size_t sessions = store_list<CollabSessionRecord>(store).size();
  size_t members = store_list<CollabMemberRecord>(store).size();
  size_t tasks = store_list<CollabTaskRecord>(store).size();
  auto built = build_in_store(store, plan);
  if (!built.ok()) {
    store_list<CollabSessionRecord>(store).resize(sessions);
    store_list<CollabMemberRecord>(store).resize(members);
    store_list<CollabTaskRecord>(store).resize(tasks);
  }
  return built;
}

Result<Json> team_runtime_guide_create(AppState& state, const Json& payload) {
  if (!plan_confirmed(payload)) return make_error(std::string(kTeamPlanConfirmationRequired));
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(CollabChange built, build_team_from_plan(store, payload));
    // The team the plan made, taken back whole when its write fails.
    built.undo = take_back_made_session(json_text(built.reply, "sessionId"));
    return built;
  });
}

}  // namespace zarvo
