// A store with collaboration lists for the collaboration runtime's tests, and
// a clock fixed for the test's thread.
#pragma once

#include <string>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "json/json_write.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"

namespace zarvo::test {

inline constexpr int64_t kCollabTime = 1'700'000'000'000;

struct CollabFixture {
  AppStore store;
  ScopedCollabClock clock{kCollabTime};

  std::string session(Json payload = Json::object()) { return collab_create_session(store, payload).id; }
  std::string member(const std::string& session_id, Json payload = Json::object()) {
    payload["sessionId"] = session_id;
    auto added = collab_add_member(store, payload);
    return added.ok() ? added->id : "";
  }
};

}  // namespace zarvo::test
