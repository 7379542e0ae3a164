// The sample posts filed under archive profiles, as the channels list, create,
// update and delete them, with the excerpt derived from a sample's content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/archive_records.h"

namespace zarvo {

// The first 160 characters of the content, trimmed; none when that leaves nothing.
std::optional<std::string> archive_excerpt(std::string_view content);

// The samples of one profile, the latest `createdAt` first (equal times in list order).
Result<Json> list_archive_samples(const AppState& state, const std::string& profile_id);
// Always adds a sample; whether its profile exists plays no part.
Result<ArchiveSampleRecord> create_archive_sample(AppState& state, const Json& payload);
// Replaces title, content, tags, platform, date and the featured mark (a text
// the payload lacks becomes null); moves the sample only when a `profileId`
// is given; never changes `images` or `sourceUrl`.
// {"success": true, "sample": ...} or {"success": false, "error": "样本不存在"}.
Result<Json> update_archive_sample(AppState& state, const std::string& id, const Json& payload);
Result<Json> delete_archive_sample(AppState& state, const std::string& id);

}  // namespace zarvo
