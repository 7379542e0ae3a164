// The ids of the media job database's rows: "<prefix>-<millis>", made from
// the clock. Another process may write the same database (a second home
// whose workspace folder is this one), and its clock hands out the same
// ids; an insert whose id is taken is therefore run again under the next
// id, never answered with the database's raw refusal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// Runs `insert` with `id` (made with timestamped_id(prefix)), and while the
// database answers that the id in `key` ("<table>.<column>") is taken,
// again with a new one; `id` ends as the one stored.
Status insert_under_free_id(std::string_view prefix, std::string_view key, std::string& id,
                            const std::function<Status(const std::string&)>& insert);

}  // namespace zarvo
