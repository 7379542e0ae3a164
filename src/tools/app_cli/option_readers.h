// Readers of a command's values: parsed options as a JSON object, the first
// option (or payload member) giving a text or an integer, the limit rule and
// the lookup of an item by its id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"

namespace zarvo {

Json options_object(const ParsedCliOptions& parsed);

// The first key holding a text (unchanged), a number (its decimal text) or
// a boolean ("true"/"false"); null, arrays and objects are skipped.
std::optional<std::string> first_scalar_field_as_text(const Json& object, const std::vector<std::string_view>& keys);

// The first key holding a signed 64-bit integer, or a text reading as one
// after trimming (optional sign, digits only).
std::optional<int64_t> first_i64_field(const Json& object, const std::vector<std::string_view>& keys);

// The object's member as a JSON integer in the signed 64-bit range.
std::optional<int64_t> i64_member(const Json& object, const char* key);

// The option "limit", else the payload's "limit" when a JSON integer in the
// signed range, else `fallback`; then raised to 1 and cut to `most`.
int64_t command_limit(const Json& options, const Json& payload, int64_t fallback, int64_t most);

// The first element of an array whose "id" is a text equal to `id`.
const Json* find_item_by_id(const Json& items, const std::string& id);

}  // namespace zarvo
