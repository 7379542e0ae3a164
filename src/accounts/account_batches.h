// The posts, media and comments batches of an import: one JSON file per post
// and per media item, one comments file per post, the account's counts in
// the catalog, and for posts the import state and the learning step.
#pragma once

#include <string>

#include "accounts/account_records.h"
#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

inline constexpr size_t kAccountBatchLimit = 64;

Result<Json> import_posts_batch(AppState& state, const std::string& account_id, const AccountPostBatchRequest& request);
Result<Json> import_media_batch(AppState& state, const std::string& account_id,
                                const AccountMediaBatchRequest& request);
Result<Json> import_comments_batch(AppState& state, const std::string& account_id,
                                   const AccountCommentBatchRequest& request);

// The post of comments that name none: "unknown".
std::string default_comment_post_id();

}  // namespace zarvo
