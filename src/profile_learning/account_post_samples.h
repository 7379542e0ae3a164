// The posts of a creator account as the profile learner reads them: the JSON
// files of the account folder's "posts" folder turned into samples, most
// liked first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

// At most `limit` samples, taken in name order of the post files before they
// are sorted (likes, then collects descending, then title bytes), read
// beneath the account folder held open. Never fails: what cannot be read (a
// link in place of "posts" or of a post file) is left out.
std::vector<AccountPostSample> read_account_post_samples(const HeldFolder& account_folder, size_t limit);

// One sample from one parsed post file (any JSON value).
AccountPostSample account_post_sample_from_value(const Json& post);

// One engagement count of a post's "stats" object; 0 for whatever does not
// read as a whole signed 64-bit number.
int64_t read_post_stat_number(const Json& stats, std::string_view key);

// "collects", "comments", "likes", "shares", "views".
Json write_post_stats_json(const PostStats& stats);

// Title and body together hold at least 12 characters.
bool sample_is_complete(const AccountPostSample& sample);

}  // namespace zarvo
