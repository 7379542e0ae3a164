// Collaboration tasks: creating, updating and listing them, and what every
// task-changing operation shares: the task defaults, the status change and its
// transition table, a member's executor capacity, the dependency links and
// their release, and the member task plan kept in a member's metadata. The
// caller holds the store lock; nothing here locks, saves or emits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppStore;

// Who moves a task. While a pending review docket holds a task waiting for
// review, only that docket's decision moves it on.
enum class TaskMover { kAnyone, kReviewDecision };

Result<CollabTaskRecord> collab_create_task(AppStore& store, const Json& payload);
// Every check (members, reviewer, dependencies, capacity and the status
// change) comes before any field is written.
Result<CollabTaskRecord> collab_update_task(AppStore& store, const Json& payload, TaskMover mover);
Result<CollabTaskRecord> collab_update_task(AppStore& store, const Json& payload);
// The session's tasks with their defaults filled, by priority (highest
// first), then creation (oldest first).
std::vector<CollabTaskRecord> collab_list_session_tasks(const AppStore& store, std::string_view session_id);
// The same tasks where the store holds them, in that order, their defaults
// not filled.
std::vector<const CollabTaskRecord*> collab_session_task_order(const AppStore& store, std::string_view session_id);

void fill_task_defaults(CollabTaskRecord& task);
// Whether `fill_task_defaults` would change the task.
bool task_lacks_defaults(const CollabTaskRecord& task);
void set_collab_task_status(CollabTaskRecord& task, const std::string& status, int64_t now);
bool is_allowed_task_transition(std::string_view from, std::string_view to);
// Whether the task waits for review with a pending docket of its own.
bool task_held_for_review(const AppStore& store, const CollabTaskRecord& task);
// The transition table's answer, and for a task a pending docket holds
// under review, the same transition error for every mover but the docket's
// decision. `task` has its defaults filled.
Status check_task_transition(const AppStore& store, const CollabTaskRecord& task, std::string_view to, TaskMover mover);
bool is_active_task_status(std::string_view status);
std::string task_transition_error(std::string_view from, std::string_view to);
Status check_member_executor_capacity(const AppStore& store, std::string_view session_id, std::string_view member_id,
                                      std::string_view target_status, std::optional<std::string_view> left_out_task_id);
void sync_task_blocks(std::vector<CollabTaskRecord>& tasks, std::string_view session_id);
void release_ready_tasks(std::vector<CollabTaskRecord>& tasks, std::string_view session_id, int64_t now);
void update_member_task_plan(CollabMemberRecord& member, const CollabTaskRecord& task,
                             const CollabProgressReportRecord* report, int64_t now);
void remove_task_from_member_plan(std::vector<CollabMemberRecord>& members, std::string_view session_id,
                                  std::string_view member_id, std::string_view task_id);
// Refreshes the task's entry in its member's plan and drops it from the plan
// of a member that no longer holds it.
void follow_task_in_member_plans(AppStore& store, const CollabTaskRecord& task,
                                 const std::optional<std::string>& old_member_id, int64_t now);

// The task to change in place (the store writer is told it changed); read
// through the const store to leave it untold.
CollabTaskRecord* find_collab_task(AppStore& store, std::string_view task_id);
const CollabTaskRecord* find_collab_task(const AppStore& store, std::string_view task_id);
CollabTaskRecord* find_session_task(AppStore& store, std::string_view session_id, std::string_view task_id);

inline constexpr std::string_view kTaskMissing = "协作任务不存在";
inline constexpr std::string_view kTaskNotInSession = "协作任务不存在或不属于该会话";

}  // namespace zarvo
