// The runtime tasks a chat session owns, in their stored JSON form.
#pragma once

#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

// Every task whose ownerSessionId equals `session_id`, in store order.
Json session_owned_tasks_json(const std::vector<RuntimeTask>& tasks, const std::string& session_id);

}  // namespace zarvo
