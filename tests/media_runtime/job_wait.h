// Waiting for a media job to reach the state a test checks: the job's view is
// read from its database until the test's condition holds or half a minute
// has gone, and the last view read is returned for the test's assertions.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app_state/app_state.h"
#include "json/json_write.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo::testing {

inline Json wait_for_media_job(AppState& state, const std::string& id, const std::function<bool(const Json&)>& done) {
  Json view;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    view = load_media_job_view(*open_media_jobs_db(state).value(), id).value();
    if (done(view)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return view;
}

// Completed, or an attempt that met an error: what most job tests wait for.
inline bool media_job_completed_or_erred(const Json& view) {
  return view["status"] == "completed" || !view["attempt"]["lastError"].is_null();
}

}  // namespace zarvo::testing
