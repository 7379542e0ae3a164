// Orderings of JSON records by their id or time fields, for stable sorts:
// each answers whether `a` sorts before `b`.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// "id" text ascending by bytes (not a string: the empty text).
bool compare_by_id_ascending(const Json& a, const Json& b);
// "createdAt" read by parse_datetime_text, newest first (unreadable: 0);
// ties by the trimmed "id", descending.
bool compare_by_created_at_time_desc(const Json& a, const Json& b);
// "updatedAt" (or "createdAt" when "updatedAt" is missing, not when null) as
// a signed integer or a digit string, largest first; anything else 0.
bool compare_by_updated_at_desc(const Json& a, const Json& b);
// "createdAt" text descending by bytes.
bool compare_by_created_at_text_desc(const Json& a, const Json& b);
// The first non-blank of "updatedAt", "capturedAt", "publishedAt",
// "createdAt", trimmed, descending; ties by the trimmed "id", descending.
bool compare_by_activity_time_desc(const Json& a, const Json& b);

}  // namespace zarvo
