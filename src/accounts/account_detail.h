// Everything known of one account in one reply ("accounts:get"): its catalog
// entry, "profile.json", its posts, media and comments in short summaries
// (newest first), the learning results and state, the memory candidates and
// the paths of the account's files. Only reads, each beneath the account
// folder held open: what was left out (a link, a pipe, a file past its
// bound) is listed in "leftOut" with its reason.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// The payload's "accountId" (its "id" only when it has no "accountId").
Result<Json> get_account_detail(AppState& state, const Json& payload);

// The summaries of one stored item each.
Json account_post_summary(const Json& post, const std::string& file_stem);
Json account_media_summary(const Json& media, const std::string& file_stem);
Json account_comment_summary(const Json& comment, const std::string& file_post_id, const std::string& file_platform);

}  // namespace zarvo
