// The "app:check-update" channel body.
#include "commands/system/app_check_update.h"

#include "commands/system/update_check.h"
#include "helpers/request_payload.h"

namespace zarvo {

namespace {

// "force": a JSON boolean; anything else leaves the check throttled.
struct AppCheckUpdateRequest {
  bool force = false;
  static constexpr std::string_view record_name = "AppCheckUpdateRequest";
  static constexpr auto record_fields() { return std::tuple{field("force", &AppCheckUpdateRequest::force)}; }
};

}  // namespace

Result<Json> app_check_update(AppState& state, const Json& payload) {
  return check_app_update(state, read_lenient_payload<AppCheckUpdateRequest>(payload).force);
}

}  // namespace zarvo
