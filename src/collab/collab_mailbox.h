// The mailbox of a collaboration session: posting messages, selecting and
// reading them (a message is unread exactly while its readAt is unset),
// removing old read ones, and asking a member for a progress report. The
// caller holds the store lock; nothing here locks, saves or emits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppStore;

Result<CollabMailboxMessageRecord> collab_send_message(AppStore& store, const Json& payload);
std::vector<CollabMailboxMessageRecord> collab_query_mailbox(const AppStore& store, std::string_view session_id,
                                                             const std::optional<std::string>& member_id,
                                                             const std::optional<std::string>& task_id,
                                                             bool unread_only, std::optional<int64_t> limit);
// The selected messages as they were before this read marked them read.
Result<std::vector<CollabMailboxMessageRecord>> collab_read_mailbox(AppStore& store, const Json& payload);
// Removes the session's messages read more than seven days ago, keeping the
// newest `keep_latest_read` read ones (0 counts as 1); the number removed.
size_t collab_cleanup_mailbox(AppStore& store, std::string_view session_id, size_t keep_latest_read);
Result<CollabMailboxMessageRecord> collab_request_report(AppStore& store, const Json& payload);

inline constexpr std::string_view kReportRequestBody = "请提交当前任务进度、阻塞点、下一步和可用产物。";

}  // namespace zarvo
