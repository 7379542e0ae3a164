// The accounts' change event.
#include "accounts/account_events.h"

#include "events/event_sink.h"

namespace zarvo {

void announce_account_change(const std::string& account_id, const std::string& stage) {
  emit_event("accounts:changed", Json{{"accountId", account_id}, {"stage", stage}});
}

}  // namespace zarvo
