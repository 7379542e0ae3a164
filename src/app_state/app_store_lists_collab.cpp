// The record lists of collaboration: collab sessions, members, tasks, mailbox
// messages, progress reports, review dockets and decisions.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<CollabSessionRecord>>;
template struct Codec<std::vector<CollabMemberRecord>>;
template struct Codec<std::vector<CollabTaskRecord>>;
template struct Codec<std::vector<CollabMailboxMessageRecord>>;
template struct Codec<std::vector<CollabProgressReportRecord>>;
template struct Codec<std::vector<ReviewDocketRecord>>;
template struct Codec<std::vector<ReviewDecisionRecord>>;

template size_t deepest_json_member(const std::vector<CollabSessionRecord>&);
template size_t deepest_json_member(const std::vector<CollabMemberRecord>&);
template size_t deepest_json_member(const std::vector<CollabTaskRecord>&);
template size_t deepest_json_member(const std::vector<CollabMailboxMessageRecord>&);
template size_t deepest_json_member(const std::vector<CollabProgressReportRecord>&);
template size_t deepest_json_member(const std::vector<ReviewDocketRecord>&);
template size_t deepest_json_member(const std::vector<ReviewDecisionRecord>&);

}  // namespace zarvo
