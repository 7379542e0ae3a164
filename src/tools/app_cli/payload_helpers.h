// Readers and a merge the command tool's namespaces share: options laid
// under a structured payload, and yes/no values read from a payload or from
// parsed options.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"

namespace zarvo {

// A copy of `base` with each member of an object `overlay` laid over it
// (the overlay wins); a non-object overlay adds nothing.
Json merge_json_objects(const Json& base, const Json& overlay);

// The first key of an object that decides a flag: a boolean by its value; a
// number (an integer other than 0 is true; 0, a fraction and an unsigned
// integer beyond the signed range are false); a text, trimmed and ASCII case
// ignored, "1"/"true"/"yes"/"on" or "0"/"false"/"no"/"off". Anything else
// leaves the key undecided and the next is tried.
std::optional<bool> first_flag_field(const Json& value, const std::vector<std::string_view>& keys);

// The same reading over parsed options.
std::optional<bool> first_flag_option(const ParsedCliOptions& options, const std::vector<std::string_view>& names);

}  // namespace zarvo
