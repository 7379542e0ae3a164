// The JSON files of a creator account's folder, read and written beneath the
// account folder held open: a link in place of the folder or of one of its
// files is refused, never followed.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// Whether something (a link included) stands at `inner`.
bool account_entry_exists(const HeldFolder& folder, const std::filesystem::path& inner);

// The value in the JSON file form (two-space pretty layout, no final line
// feed), replacing the file whole; the folders on the way are made.
Status write_account_json(const HeldFolder& folder, const std::filesystem::path& inner, const Json& value);

// A file that does not read moved aside as "<name>.corrupt-<millis>" beside
// it, so that nothing writes over it.
Status move_account_file_aside(const HeldFolder& folder, const std::filesystem::path& inner);

}  // namespace zarvo
