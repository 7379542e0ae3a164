// The account's records as the official service reports them, in the one
// form the settings cache and the front end show: the usage (call) records,
// newest first, and the points record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

inline constexpr size_t kCallRecordLimit = 30;

// GET "/users/me/ai-usage-logs?limit=30&page=1" through the authorized
// request; never an empty list ("官方调用记录接口返回了无法识别的数据结构").
Result<std::vector<Json>> fetch_official_call_records(AppState& state, Json& settings,
                                                      std::optional<uint64_t> expected_generation);
// Appends the entries found in an answer of any known shape, in order.
void extract_call_record_items(const Json& value, std::vector<Json>& items);
// One record from one entry; `position` names an entry without an id.
Json normalize_call_record(const Json& entry, size_t position);
// At most 30 records, distinct ids (first wins), newest first.
std::vector<Json> normalize_call_records(const std::vector<Json>& entries);

// A JSON number, or a text that spells a decimal number when trimmed (an
// optional sign, digits, fraction and exponent; infinity and not-a-number
// words in any case); none for anything else.
std::optional<double> json_decimal_number(const Json& value);

// The points record of any value that carries the account's points; none
// for a value that carries none or reports an expired login.
std::optional<Json> normalize_points_record(const Json& value);

}  // namespace zarvo
